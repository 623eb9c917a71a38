/*
 * Checks that text the door writes reaches the port byte for byte, while the local screen
 * interprets its escapes only with runtime().localAnsi set. Without it the escapes are drawn as
 * glyphs and the colour stays as it was. The last test shows that doorColor works from the same
 * colour state the emulator updates.
 */
#include "console/ansi.h"
#include "door/output.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

class OutputAnsiTest : public DoorTest {
 protected:
  OutputAnsiTest() { remoteAnsiCaller(); }
};

TEST_F(OutputAnsiTest, WithLocalAnsiTheScreenShowsColourAndThePortTheBytes) {
  const std::string text = "\x1b[1;32mOK\x1b[5;1H\x1b[0;44m!";
  runtime().localAnsi = true;
  doorWrite(text);
  EXPECT_EQ(port.takeSent(), text);
  EXPECT_EQ(fake.screen.cell(1, 1), (Cell{'O', 0x0A}));
  EXPECT_EQ(fake.screen.cell(2, 1), (Cell{'K', 0x0A}));
  EXPECT_EQ(fake.screen.cell(3, 1).ch, ' ');
  // 0x17 is background 1, blue, with foreground 7: the 0 in 0;44 drops the bright green before
  // blue is set.
  EXPECT_EQ(fake.screen.cell(1, 5), (Cell{'!', 0x17}));
}

TEST_F(OutputAnsiTest, WithoutLocalAnsiTheEscapeIsAGlyph) {
  doorWrite("\x1b[1;32mOK");
  EXPECT_EQ(port.takeSent(), "\x1b[1;32mOK");
  EXPECT_EQ(screenRow(fake.screen, 1).substr(0, 9), "\x1b[1;32mOK");
  EXPECT_EQ(fake.screen.textAttr(), 0x07);
}

TEST_F(OutputAnsiTest, WriteLnEndsTheLineThroughTheEmulator) {
  runtime().localAnsi = true;
  doorWriteLn("\x1b[31mred");
  doorWrite("next");
  EXPECT_EQ(port.takeSent(), "\x1b[31mred\r\nnext");
  EXPECT_EQ(fake.screen.cell(1, 1), (Cell{'r', 0x04}));
  EXPECT_EQ(fake.screen.cell(1, 2), (Cell{'n', 0x04}));
}

TEST_F(OutputAnsiTest, TheEmulatorsBlinkIsTheOneDoorColorSees) {
  runtime().localAnsi = true;
  doorColor(7);
  doorWrite("\x1b[5m");
  // Empties the record, so the next takeSent holds the bytes of doorColor(3) alone.
  port.takeSent();
  doorColor(3);  // blink seen: the steady full form
  EXPECT_EQ(port.takeSent(), "\x1b[0;36;40m");
  EXPECT_FALSE(ansiState().colours.blinkOn);
}

}  // namespace
}  // namespace tolvo
