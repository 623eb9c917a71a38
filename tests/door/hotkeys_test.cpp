/*
 * Checks the sysop's Alt-letter keys: which letters are bound, how a key code reaches its
 * function, and what a key does to the time left, the status line on row 25, the local screen and
 * the visit. Keys queued on the fake keyboard take effect inside doorGetKey, so the tests press
 * them first and then wait for a caller's key. Many of them also check that nothing was sent to
 * the caller.
 */
#include "door/hotkeys.h"

#include <string>
#include <vector>

#include "door/input.h"
#include "door/output.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

class HotKeyTest : public DoorTest {
 protected:
  HotKeyTest() {
    remoteAnsiCaller();
    caller().firstName = "JOHN";
    caller().lastName = "DOE";
    caller().timeLeft = 30;
    runtime().startMs = 0;  // the fake clock's start
    fake.screen.setWindow(1, 24);
    bindHotKeys();
  }
  void pressAlt(char letter) { fake.keyboard.pressExtended(scan::altLetter(letter)); }
  // The sysop's keys so far, then a caller's key after the next status tick.
  uint8_t waitWithKeys() {
    // 300 ms lies past the 250 ms status tick, so the status line is redrawn after the queued
    // keys, yet the wait stays well under a second of the countdown.
    port.receive("q", fake.clock.monotonicMs() + 300);
    return doorGetKey();
  }
  std::string timeField() const { return screenRow(fake.screen, 25).substr(71, 6); }
};

TEST_F(HotKeyTest, SevenKeysAreBound) {
  const std::string bound = "ASICDHB";
  // Starting from a full table shows that bindHotKeys also empties the 19 letters it does not
  // bind; an empty one would hide a leftover.
  runtime().hotKeys.fill(hotBootUser);
  bindHotKeys();
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    EXPECT_EQ(runtime().hotKeys[letter - 'A'] != nullptr, bound.find(letter) != std::string::npos)
        << letter;
}

int timesRun = 0;
void countRun() { ++timesRun; }

TEST_F(HotKeyTest, OnlyAltLettersWithAFunctionAreHandled) {
  runtime().hotKeys.fill(nullptr);
  runtime().hotKeys['Q' - 'A'] = countRun;
  runtime().hotKeys['M' - 'A'] = countRun;
  timesRun = 0;
  EXPECT_TRUE(dispatchHotKey(16));  // Alt-Q, the lowest Alt-letter code
  EXPECT_TRUE(dispatchHotKey(50));  // Alt-M, the highest
  EXPECT_EQ(timesRun, 2);
  // The loop also meets the codes of the other Alt letters, whose entries are null, so an unknown
  // code and an unbound letter must both give false.
  for (int code = 0; code <= 255; ++code) {
    if (code == 16 || code == 50) continue;
    EXPECT_FALSE(dispatchHotKey(static_cast<uint8_t>(code))) << code;
  }
  EXPECT_EQ(timesRun, 2);
}

TEST_F(HotKeyTest, TimeKeys) {
  struct Case {
    const char* name;
    std::string letters;
    int16_t adjust;
    const char* field;
  } cases[] = {
      {"Alt-A then Alt-S leaves the time", "AS", 0, "29:60 "},
      {"Alt-A twice adds four minutes", "AA", 4, "33:60 "},
      {"Alt-S takes two", "S", -2, "27:60 "},
  };
  for (const Case& c : cases) {
    runtime().timeAdjust = 0;
    runtime().statusRedraw = true;
    for (char letter : c.letters) pressAlt(letter);
    EXPECT_EQ(waitWithKeys(), 'q') << c.name;
    EXPECT_EQ(runtime().timeAdjust, c.adjust) << c.name;
    EXPECT_EQ(timeField(), c.field) << c.name;
    // Back to zero, since the expected fields all show the first second, 60, and time already used
    // would carry into the next case.
    fake.clock.advance(-fake.clock.monotonicMs());
  }
  EXPECT_EQ(port.sent, "");
}

TEST_F(HotKeyTest, AltSBelowOneMinuteEndsTheVisitAtTheNextTick) {
  // Two minutes less the two that Alt-S takes leaves 0, under the one-minute limit.
  caller().timeLeft = 2;
  pressAlt('S');
  EXPECT_EQ(runProgramMain([this] { waitWithKeys(); }), 0);
  EXPECT_EQ(port.sent, "(*** Time limit exceeded ***)\r\n\r\n");
}

TEST_F(HotKeyTest, AltBEndsTheVisitSilently) {
  bool shutdownRan = false;
  registerShutdownHandler([&] { shutdownRan = true; });
  pressAlt('B');
  EXPECT_EQ(runProgramMain([this] { waitWithKeys(); }), 0);
  EXPECT_TRUE(shutdownRan);
  EXPECT_EQ(port.sent, "");
}

TEST_F(HotKeyTest, UnboundAndOtherExtendedKeysDoNothing) {
  // Drawn before the copy is taken, or its first appearance would count as a change. The two waits
  // together stay inside the countdown's first second, so row 25 can be compared too.
  waitWithKeys();  // the status line is drawn
  std::vector<std::string> before;
  for (int row = 1; row <= 25; ++row) before.push_back(screenRow(fake.screen, row));
  pressAlt('F');
  pressAlt('X');
  fake.keyboard.pressExtended(59);  // F1
  EXPECT_EQ(waitWithKeys(), 'q');
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(screenRow(fake.screen, row), before[row - 1]);
  EXPECT_EQ(runtime().timeAdjust, 0);
  EXPECT_EQ(port.sent, "");
}

TEST_F(HotKeyTest, TheCallerCannotReachTheHotKeys) {
  // A NUL and an Alt scan code from the line are two ordinary bytes.
  port.receive(std::string("\0\x1e\0\x20", 4));
  // The explicit length 4 keeps the NULs, the first of which would otherwise end the string. 0x1e
  // and 0x20 are the codes of Alt-A and Alt-D, hence the checks that no time was added and no
  // shell run.
  EXPECT_EQ(doorGetKey(), 0x1e);
  EXPECT_EQ(doorGetKey(), 0x20);
  EXPECT_EQ(runtime().timeAdjust, 0);
  EXPECT_TRUE(fake.process.programsRun.empty());
}

TEST_F(HotKeyTest, AltHTwiceReturnsToTheNormalForm) {
  waitWithKeys();
  const std::string normal = screenRow(fake.screen, 25).substr(0, 71);
  pressAlt('H');
  waitWithKeys();
  EXPECT_EQ(screenRow(fake.screen, 25).substr(0, 9), " ALT-Keys");
  EXPECT_EQ(timeField(), "29:60 ") << "the tick after the key puts the time back";
  pressAlt('H');
  waitWithKeys();
  EXPECT_EQ(screenRow(fake.screen, 25).substr(0, 71), normal);
  EXPECT_EQ(port.sent, "");
}

TEST_F(HotKeyTest, AltIShowsTheInformationInYellowAndPutsTheColoursBack) {
  fake.screen.gotoXY(1, 3);
  setLocalFore(3);
  setLocalBack(1);
  pressAlt('I');
  waitWithKeys();
  const std::string title = "Current System Information";
  bool found = false;
  for (int row = 3; row <= 24 && !found; ++row) {
    size_t col = screenRow(fake.screen, row).find(title);
    if (col == std::string::npos) continue;
    found = true;
    for (size_t i = 0; i < title.size(); ++i)
      EXPECT_EQ(fake.screen.cell(static_cast<int>(col + i) + 1, row).attr, 0x0E) << i;
  }
  EXPECT_TRUE(found);
  // Background 1 in the high four bits and foreground 3 in the low ones make 0x13.
  EXPECT_EQ(fake.screen.textAttr(), 0x13);
  EXPECT_EQ(port.sent, "");
}

TEST_F(HotKeyTest, AWatcherHasEveryKeyButTheShell) {
  fake.keyboard.source = KeySource::Watcher;
  fake.screen.gotoXY(1, 3);
  // Alt-D comes before Alt-A, so the two added minutes also show that a refused shell leaves later
  // keys working.
  pressAlt('D');
  pressAlt('A');
  EXPECT_EQ(waitWithKeys(), 'q');
  EXPECT_TRUE(fake.process.programsRun.empty());
  EXPECT_EQ(port.sent, "") << "the caller hears of no shell";
  EXPECT_EQ(screenRow(fake.screen, 4).substr(0, 67),
            "No shell for a watcher: Alt-D works only at the door's own console.");
  EXPECT_EQ(runtime().timeAdjust, 2);

  // The same key at the door's own console opens the shell.
  fake.keyboard.source = KeySource::Console;
  pressAlt('D');
  waitWithKeys();
  EXPECT_EQ(fake.process.programsRun.size(), 1u);
}

}  // namespace
}  // namespace tolvo
