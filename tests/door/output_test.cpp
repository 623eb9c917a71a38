/*
 * Pins down the bytes the door's output calls send to the caller and their effect on the local
 * screen. Each test starts as a remote caller with ANSI, changes the state it is about, makes the
 * calls, and reads the recording port and the fake screen. Colour sequences depend on the calls
 * before them through runtime().lastFore and the blink state, so the order of calls is part of
 * what is tested. The last tests follow the line count to the pause prompt.
 */
#include "door/output.h"

#include <functional>
#include <vector>

#include "support/doortest.h"

namespace tolvo {
namespace {

class OutputTest : public DoorTest {
 protected:
  OutputTest() { remoteAnsiCaller(); }
};

struct ColourCase {
  const char* name;
  std::function<void()> before;  // sets the state; its bytes are discarded
  std::function<void()> call;
  const char* sent;
};

// Colour numbers follow the PC order and the sequences the ANSI order, so red and blue trade
// places: background 1 is sent as 44 and background 4 as 41. A foreground of 8 to 15 is sent as
// bold, and adding 100 asks for blink: 114 is 100 + 14, so it becomes 1;5;33. Which form doorColor
// picks depends on the colour before it.
TEST_F(OutputTest, ColourSequences) {
  const std::vector<ColourCase> cases = {
      {"bright after normal sends the bold form", [] { doorColor(7); }, [] { doorColor(14); },
       "\x1b[1;33m"},
      {"dark after bright resets and repeats the background",
       [] { doorColor(7); doorColor(14); }, [] { doorColor(2); }, "\x1b[0;32;40m"},
      {"dark after dark sends the short form", [] { doorColor(7); doorColor(14); doorColor(2); },
       [] { doorColor(3); }, "\x1b[0;36m"},
      {"first dark colour after a clear screen sends the three-part form", [] { doorClrScr(); },
       [] { doorColor(4); }, "\x1b[0;31;40m"},
      {"bright colour on black", [] {}, [] { doorColors(12, 0); }, "\x1b[0;1;31;40m"},
      {"blinking dark colour", [] {}, [] { doorColors(104, 1); }, "\x1b[0;5;31;44m"},
      {"blinking bright colour", [] {}, [] { doorColors(114, 0); }, "\x1b[1;5;33;40m"},
      {"steady dark colour", [] {}, [] { doorColors(7, 4); }, "\x1b[0;37;41m"},
      {"after a blinking colour doorColor sends the steady full form",
       [] { doorColors(114, 1); }, [] { doorColor(3); }, "\x1b[0;36;44m"},
      {"background above 7 loses 8", [] {}, [] { doorBackground(12); }, "\x1b[41m"},
      {"doorColors background above 7 loses 8", [] {}, [] { doorColors(2, 9); },
       "\x1b[0;32;44m"},
      {"start-up normal colours", [] { runtime().lastFore = 99; },
       [] { doorColor(7); doorBackground(0); }, "\x1b[0;37;40m\x1b[40m"},
  };
  for (const auto& c : cases) {
    // A colour left by the case before would change which form is sent, so each case starts from
    // the reset state and needs the remote caller set up again.
    resetAllState();
    remoteAnsiCaller();
    c.before();
    port.takeSent();
    c.call();
    EXPECT_EQ(port.takeSent(), c.sent) << c.name;
  }
}

TEST_F(OutputTest, ColourChangesTheLocalAttribute) {
  doorColors(114, 4);
  // The attribute packs blink in bit 7, the background in bits 4 to 6 and the foreground below:
  // 128 + 64 + 14 = 206. The calls that follow show that doorColor drops the blink but keeps the
  // background, and that doorBackground keeps the foreground.
  EXPECT_EQ(fake.screen.textAttr(), 0x80 | (4 << 4) | 14);
  doorColor(2);
  EXPECT_EQ(fake.screen.textAttr(), (4 << 4) | 2);
  doorBackground(1);
  EXPECT_EQ(fake.screen.textAttr(), (1 << 4) | 2);
}

TEST_F(OutputTest, MonoLeavesTheLocalScreenButNotTheCaller) {
  // Mono concerns the sysop's display only, so the caller's bytes stay the same as in colour.
  doorConfig().color = false;
  uint8_t before = fake.screen.textAttr();
  doorColors(12, 4);
  EXPECT_EQ(fake.screen.textAttr(), before);
  EXPECT_EQ(port.takeSent(), "\x1b[0;1;31;41m");
}

TEST_F(OutputTest, WithoutAnsiColourChangesNothingButCursorAndClearStillWork) {
  caller().ansi = false;
  caller().graphics = 1;
  uint8_t before = fake.screen.textAttr();
  doorColor(14);
  doorColors(12, 4);
  doorBackground(2);
  EXPECT_EQ(fake.screen.textAttr(), before);
  // 99 is the value that stands for no colour sent yet. A colour call that is ignored must not
  // record its colour either.
  EXPECT_EQ(runtime().lastFore, 99);
  EXPECT_EQ(port.takeSent(), "");
  doorClrScr();
  doorClrEol();
  doorGotoXY(10, 5);
  EXPECT_EQ(port.takeSent(), "\f\x1b[K");  // level 1: no cursor sequence
  EXPECT_EQ(fake.screen.whereX(), 10);
  EXPECT_EQ(fake.screen.whereY(), 5);
}

TEST_F(OutputTest, LocalModeSendsNothingButShowsEverything) {
  caller().local = true;
  doorColors(14, 4);
  doorGotoXY(3, 2);
  doorWrite("Hi");
  doorWriteLn("!");
  doorClrEol();
  EXPECT_EQ(port.sent, "");
  EXPECT_EQ(fake.screen.cell(3, 2).ch, 'H');
  EXPECT_EQ(fake.screen.cell(3, 2).attr, (4 << 4) | 14);
  // The text began on row 2 and doorWriteLn ended that line, so the cursor is on row 3.
  EXPECT_EQ(fake.screen.whereY(), 3);
}

// doorGotoXY takes the column first, but the ANSI sequence puts the row first, so (10, 5) is sent
// as 5;10. The graphics level is read at each call: level 5 gets the RIP command and level 4 gets
// nothing.
TEST_F(OutputTest, GotoSendsRowFirstForAnsiAndRipForLevelFive) {
  doorGotoXY(10, 5);
  EXPECT_EQ(port.takeSent(), "\x1b[5;10f");
  caller().graphics = 5;
  doorGotoXY(2, 3);
  EXPECT_EQ(port.takeSent(), "!|G280S\r\n");
  caller().graphics = 4;
  doorGotoXY(2, 3);
  EXPECT_EQ(port.takeSent(), "");
}

// Column 81 is past the right edge and row 25 is below the 24-row window. Both moves are ignored
// locally, not clipped, so the cursor stays where the first call put it.
TEST_F(OutputTest, GotoOutsideTheWindowLeavesTheLocalCursor) {
  fake.screen.setWindow(1, 24);
  doorGotoXY(5, 6);
  doorGotoXY(81, 1);
  doorGotoXY(1, 25);
  EXPECT_EQ(fake.screen.whereX(), 5);
  EXPECT_EQ(fake.screen.whereY(), 6);
}

TEST_F(OutputTest, ClearScreenSendsFormFeedAndResetsCounters) {
  runtime().lineCount = 7;
  runtime().lastFore = 3;
  fake.screen.write("junk");
  doorClrScr();
  EXPECT_EQ(port.takeSent(), "\f");
  EXPECT_EQ(runtime().lineCount, 1);
  // Forgetting the last colour makes the next dark colour go out in its full form with the
  // background.
  EXPECT_EQ(runtime().lastFore, 99);
  EXPECT_EQ(fake.screen.cell(1, 1).ch, ' ');
  EXPECT_EQ(fake.screen.whereX(), 1);
}

TEST_F(OutputTest, QuietKeepsTheBellForTheCallerOnly) {
  doorConfig().quiet = true;
  doorWrite("a\ab");
  EXPECT_EQ(port.takeSent(), "a\ab");
  EXPECT_EQ(fake.screen.bells(), 0u);
  // The silenced bell takes up no cell, so a and b stand next to each other.
  EXPECT_EQ(screenRow(fake.screen, 1).substr(0, 2), "ab");
  doorConfig().quiet = false;
  doorWrite("\a");
  EXPECT_EQ(fake.screen.bells(), 1u);
}

TEST_F(OutputTest, EmptyLineSendsOnlyCrLfAndCounts) {
  doorWriteLn("");
  EXPECT_EQ(port.takeSent(), "\r\n");
  EXPECT_EQ(runtime().lineCount, 2);
}

// The count starts at 1, so 22 lines bring it to 23 without a prompt and the next line sets off
// the pause. The queued Enter answers it, and the count starts again at 1.
TEST_F(OutputTest, TheTwentyThirdLineAfterAKeyReadPauses) {
  runtime().pauseEnabled = true;
  doorConfig().statusOn = false;  // the caller has no time left to tick
  fake.keyboard.type("\r");
  for (int i = 0; i < 22; ++i) doorWriteLn("x");
  EXPECT_EQ(port.sent.find("<Press ENTER>"), std::string::npos);
  doorWriteLn("x");
  EXPECT_NE(port.sent.find("<Press ENTER>"), std::string::npos);
  EXPECT_EQ(runtime().lineCount, 1);
}

TEST_F(OutputTest, NoPauseBeforeStartUpEnablesIt) {
  // Thirty lines are well past the pause point, so it is only the disabled flag that holds the
  // prompt back.
  for (int i = 0; i < 30; ++i) doorWriteLn("x");
  EXPECT_EQ(port.sent.find("<Press ENTER>"), std::string::npos);
}

}  // namespace
}  // namespace tolvo
