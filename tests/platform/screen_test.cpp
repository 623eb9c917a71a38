#include "platform/screen.h"

#include <gtest/gtest.h>

#include "platform/fakes.h"

namespace tolvo {
namespace {

TEST(TextScreen, LastColumnWrapsAtOnce) {
  TextScreen s;
  s.gotoXY(80, 1);
  s.writeChar('x');
  EXPECT_EQ(s.cell(80, 1).ch, 'x');
  EXPECT_EQ(s.whereX(), 1);
  EXPECT_EQ(s.whereY(), 2);
}

TEST(TextScreen, ScrollsInsideTheWindowOnly) {
  TextScreen s;
  s.setCell(1, 25, Cell{'S', 0x70});
  s.setWindow(1, 24);
  s.write("top");
  s.gotoXY(1, 24);
  s.write("bottom\r\n");
  EXPECT_EQ(screenRow(s, 23).substr(0, 6), "bottom");
  EXPECT_EQ(screenRow(s, 24).substr(0, 6), "      ");
  EXPECT_EQ(s.cell(1, 25).ch, 'S');  // the status row stays
  EXPECT_EQ(s.whereY(), 24);
}

TEST(TextScreen, ControlCharacters) {
  TextScreen s;
  s.write("ab\bc\rd\a");
  EXPECT_EQ(screenRow(s, 1).substr(0, 3), "dc ");
  EXPECT_EQ(s.bells(), 1u);
  s.gotoXY(1, 3);
  s.write("\b");
  EXPECT_EQ(s.whereX(), 1);
  s.write("x\ny");
  EXPECT_EQ(s.cell(2, 4).ch, 'y');  // LF keeps the column
}

TEST(TextScreen, WindowRelativeCursorAndClears) {
  TextScreen s(50);
  s.setWindow(1, 49);
  s.gotoXY(5, 49);
  EXPECT_EQ(s.cursorRow(), 49);
  s.gotoXY(5, 50);  // outside: ignored
  EXPECT_EQ(s.whereY(), 49);
  s.setTextAttr(0x1E);
  s.write("abc");
  s.gotoXY(6, 49);
  s.clrEol();
  EXPECT_EQ(s.cell(5, 49).ch, 'a');
  EXPECT_EQ(s.cell(6, 49), (Cell{' ', 0x1E}));
  EXPECT_EQ(s.cell(80, 49), (Cell{' ', 0x1E}));
  s.setWindow(50, 50);
  s.write("status");
  s.setWindow(1, 49);
  s.clrScr();
  EXPECT_EQ(s.cell(1, 50).ch, 's');
  EXPECT_EQ(s.cell(5, 49).ch, ' ');
}

TEST(TextScreen, ColourAndBlink) {
  TextScreen s;
  s.setTextBackground(4);
  s.setTextColor(14);
  EXPECT_EQ(s.textAttr(), 0x4E);
  s.setTextColor(16 + 2);
  EXPECT_EQ(s.textAttr(), 0xC2);
  s.setTextColor(3);
  EXPECT_EQ(s.textAttr(), 0x43);
  s.setTextBackground(9);
  EXPECT_EQ(s.textAttr(), 0x13);
}

}  // namespace
}  // namespace tolvo
