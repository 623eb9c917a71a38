/*
 * Drives the in-memory text screen with cursor moves, writes and clears, then reads back cells,
 * attributes and cursor position. Columns and rows count from 1, and the window limits where text
 * scrolls and what clrScr wipes, which is how a status row outside it survives. write acts on
 * control characters, while writeGlyphs stores the same bytes as visible cells.
 */
#include "platform/pc/screen.h"

#include <gtest/gtest.h>

#include "support/fakes/fakes.h"

namespace tolvo {
namespace {

TEST(TextScreen, LastColumnWrapsAtOnce) {
  TextScreen s;
  s.gotoXY(80, 1);
  s.writeChar('x');
  EXPECT_EQ(s.cell(80, 1).ch, 'x');
  // The cursor moves on as column 80 is filled, without waiting for another character.
  EXPECT_EQ(s.whereX(), 1);
  EXPECT_EQ(s.whereY(), 2);
}

TEST(TextScreen, ScrollsInsideTheWindowOnly) {
  TextScreen s;
  s.setCell(1, 25, Cell{'S', 0x70});
  s.setWindow(1, 24);
  s.write("top");
  s.gotoXY(1, 24);
  // The LF on the window's last row scrolls it, taking "bottom" from row 24 to 23.
  s.write("bottom\r\n");
  EXPECT_EQ(screenRow(s, 23).substr(0, 6), "bottom");
  EXPECT_EQ(screenRow(s, 24).substr(0, 6), "      ");
  EXPECT_EQ(s.cell(1, 25).ch, 'S');  // the status row stays
  EXPECT_EQ(s.whereY(), 24);
}

TEST(TextScreen, ControlCharacters) {
  TextScreen s;
  // BS steps back so c replaces b, CR returns so d replaces a, and BEL leaves no cell.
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
  // Clears from the cursor to column 80 in the current attribute: b and c go, a at column 5 stays.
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
  // Adding 16 sets the blink bit and keeps the background: 0x80 + 0x40 + 2 is 0xC2. A later colour
  // below 16 takes blink off again.
  s.setTextColor(16 + 2);
  EXPECT_EQ(s.textAttr(), 0xC2);
  s.setTextColor(3);
  EXPECT_EQ(s.textAttr(), 0x43);
  // Three bits of the background count, so 9 becomes 1.
  s.setTextBackground(9);
  EXPECT_EQ(s.textAttr(), 0x13);
}

TEST(TextScreen, GlyphRunsMatchCharacterWrites) {
  // 200 glyphs from column 70 of the window's last row but one: wraps, and
  // scrolls the window twice without touching the status row.
  std::string run;
  // No control bytes come up here, otherwise the two ways of writing would rightly differ.
  for (int i = 0; i < 200; ++i) run += static_cast<char>(i % 2 ? 'A' + i % 26 : 0xB0 + i % 4);
  TextScreen bulk, single;
  for (TextScreen* s : {&bulk, &single}) {
    s->setCell(1, 25, Cell{'S', 0x70});
    s->setWindow(3, 24);
    s->setTextAttr(0x1E);
    // Row 21 of a window starting at row 3 is screen row 23. It takes 11 glyphs, row 24 takes 80,
    // and after a scroll another 80; a second scroll leaves 29 for the last row.
    s->gotoXY(70, 21);
  }
  bulk.writeGlyphs(run);
  single.write(run);
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(screenRow(bulk, row), screenRow(single, row)) << "row " << row;
  EXPECT_EQ(bulk.cell(70, 22).attr, 0x1E);
  EXPECT_EQ(bulk.whereX(), single.whereX());
  EXPECT_EQ(bulk.whereY(), single.whereY());
  EXPECT_EQ(bulk.cell(1, 25).ch, 'S');
}

TEST(TextScreen, GlyphRunsShowControlBytes) {
  TextScreen s;
  s.gotoXY(79, 1);
  s.writeGlyphs(std::string("\r\n\a", 3));
  EXPECT_EQ(s.cell(79, 1).ch, '\r');
  EXPECT_EQ(s.cell(80, 1).ch, '\n');
  EXPECT_EQ(s.cell(1, 2).ch, '\a');
  // A BEL written as a glyph does not ring.
  EXPECT_EQ(s.bells(), 0u);
  EXPECT_EQ(s.whereX(), 2);
  s.writeGlyphs("");
  EXPECT_EQ(s.whereX(), 2);
}

}  // namespace
}  // namespace tolvo
