/*
 * Runs the sysop's chat, hotChat, on a fake screen, keyboard, serial port and clock, and checks
 * both what the caller is sent and what the local screen shows. A test first queues keys and
 * caller bytes with their arrival times, with an ESC to end the chat, then calls hotChat, which
 * works through them on the fake clock. The chat text is gone from the screen when it returns, so
 * tests that need it sample the screen from a flush hook.
 */
#include <string>
#include <vector>

#include "door/chat.h"
#include "door/hotkeys.h"
#include "door/output.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

class ChatTest : public DoorTest {
 protected:
  ChatTest() { startedDoor(); }
  // Separate from the constructor so that a test with several chats can start each one from the
  // same state.
  void startedDoor() {
    resetAllState();
    remoteAnsiCaller();
    caller().timeLeft = 60;
    runtime().startMs = 0;  // the fake clock's start
    fake.screen.setWindow(1, 24);
    bindHotKeys();
  }
  // The window's rows as they stand at every pause and wait, so the chat
  // text can be read before chat puts the screen back.
  void watchScreen() {
    fake.clock.addFlushHook([this] {
      seen.clear();
      for (int row = 1; row <= 24; ++row) seen.push_back(screenRow(fake.screen, row));
    });
  }
  std::vector<std::string> seen;
};

const char kPreamble[] = "\r\n\x1b[40m\x1b[1;31mChat mode enabled. ESC exits.\r\n\x1b[1;34m";

TEST_F(ChatTest, EachSideTypesInItsOwnColourOnBothScreens) {
  std::vector<uint8_t> attrs;
  fake.clock.addFlushHook([&] {
    attrs.clear();
    // The preamble's two line breaks put the first typed character on row 3.
    for (int col = 1; col <= 4; ++col) attrs.push_back(fake.screen.cell(col, 3).attr);
  });
  fake.keyboard.type("yo");
  port.receive("hi", 1000);
  fake.keyboard.type("\x1b", 2000);
  hotChat();
  // A colour code goes out when the typing side changes, not per character: 1;34 shows as
  // attribute 0x09 and 1;33 as 0x0E.
  EXPECT_EQ(port.sent, std::string(kPreamble) +
                           "yo\x1b[1;33mhi\x1b[1;34m\x1b\x1b[0;37;40m");
  EXPECT_EQ(attrs, (std::vector<uint8_t>{0x09, 0x09, 0x0E, 0x0E}));
}

TEST_F(ChatTest, TheLocalScreenIsPutBackAfterwards) {
  fake.screen.write("the game's screen");
  fake.screen.gotoXY(4, 2);
  std::vector<std::string> before;
  for (int row = 1; row <= 24; ++row) before.push_back(screenRow(fake.screen, row));
  fake.keyboard.type("some chat\r\x1b");
  hotChat();
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(screenRow(fake.screen, row), before[row - 1]);
  EXPECT_EQ(fake.screen.whereX(), 4);
  EXPECT_EQ(fake.screen.whereY(), 2);
}

TEST_F(ChatTest, WordWrapAndBackspace) {
  const std::string a70(70, 'a');
  const std::string blank(80, ' ');
  auto row = [&](const std::string& text) { return text + blank.substr(text.size()); };
  // In the first case 70 letters and a blank fill columns 1 to 71 and b to e take 72 to 75, so f,
  // due in column 76, carries the word down.
  struct Case {
    const char* name;
    std::string keys;  // the sysop's, before the closing ESC
    std::string row3, row4;
  } cases[] = {
      {"a word running past column 75 moves to the next line", a70 + " bcdefgh", a70 + " ",
       "bcdefgh"},
      {"with no blank typed a new line simply starts", std::string(76, 'a'),
       std::string(75, 'a'), "a"},
      {"backspace erases and shortens the word", a70 + " bcX\bdef", a70 + " ", "bcdef"},
      {"Enter starts a new line", "ab\rcd", "ab", "cd"},
      {"backspace at the start of the word only erases", "x \b\by", "y", ""},
  };
  for (const Case& c : cases) {
    startedDoor();
    watchScreen();
    fake.keyboard.type(c.keys + "\x1b");
    hotChat();
    // Each pass adds a hook, so the old one has to go before the next.
    fake.clock.clearFlushHooks();
    ASSERT_EQ(seen.size(), 24u) << c.name;
    EXPECT_EQ(seen[2], row(c.row3)) << c.name;
    EXPECT_EQ(seen[3], row(c.row4)) << c.name;
    port.takeSent();
  }
}

TEST_F(ChatTest, TheCallerSeesTheWordMove) {
  fake.keyboard.type(std::string(70, 'a') + " bcdefgh\x1b");
  hotChat();
  // b to e are already out when f overflows, hence four erasures before the line break and the
  // word sent again.
  EXPECT_EQ(port.sent, std::string(kPreamble) + std::string(70, 'a') + " bcde" +
                           "\b \b\b \b\b \b\b \b" + "\r\n" + "bcde" + "fgh" + "\x1b" +
                           "\x1b[0;37;40m");
}

// The closing ESC is echoed, but the screen it began a sequence on is gone:
// the game's next line must not lose its first byte to it.
TEST_F(ChatTest, TheEchoedEscLeavesNoSequenceOpenOnTheLocalScreen) {
  runtime().localAnsi = true;
  fake.screen.gotoXY(1, 5);
  fake.keyboard.type("hi\x1b");
  hotChat();
  doorWriteLn("");
  doorWrite("Next");
  EXPECT_EQ(screenRow(fake.screen, 6).substr(0, 6), "Next  ");
  EXPECT_EQ(screenRow(fake.screen, 5).substr(0, 6), std::string(6, ' '));
}

TEST_F(ChatTest, HotKeysWorkInsideChat) {
  fake.keyboard.pressExtended(scan::altLetter('A'));
  fake.keyboard.type("\x1b");
  hotChat();
  EXPECT_EQ(runtime().timeAdjust, 2);
}

}  // namespace
}  // namespace tolvo
