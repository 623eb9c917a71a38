/*
 * Compares the terminal output that a renderer makes from a text screen, as exact escape sequences
 * and UTF-8 glyphs. A renderer remembers what it last drew, so its first frame paints the whole
 * screen and later ones hold just the changes; the Drawn fixture takes that first frame before a
 * test begins. The code page table behind the glyphs is checked in both directions as well.
 */
#include "platform/linux/renderer.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/pc/cp437.h"

namespace tolvo {
namespace {

// What the frame prints, with the renderer's own sequences taken out.
std::string printed(const std::string& frame) {
  std::string out;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] == '\x1b' && i + 1 < frame.size() && frame[i + 1] == '[') {
      // Steps over ESC and [, then stops on the final byte, 0x40 to 0x7E, which the outer loop's
      // ++i passes. In "\x1b[3;5H█" that is the H, so █ is what remains.
      i += 2;
      while (i < frame.size() && !(frame[i] >= 0x40 && frame[i] <= 0x7E)) ++i;
    } else {
      out += frame[i];
    }
  }
  return out;
}

size_t codePoints(const std::string& utf8) {
  size_t n = 0;
  // UTF-8 continuation bytes have 10 as their top bits. █ takes three bytes, two of them
  // continuations, and so counts once.
  for (char c : utf8) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

// The frame drawn here is thrown away; a test's own first frame then shows the difference from a
// blank screen.
struct Drawn : ::testing::Test {
  TextScreen screen;
  TerminalRenderer renderer;
  Drawn() { renderer.frame(screen); }
};

TEST(Cp437, BoxBlockAndControlGlyphs) {
  struct Case {
    uint8_t byte;
    const char* glyph;
  };
  const Case cases[] = {
      {0xB3, "│"}, {0xC4, "─"}, {0xDA, "┌"}, {0xBF, "┐"}, {0xC0, "└"}, {0xD9, "┘"},
      {0xC3, "├"}, {0xB4, "┤"}, {0xC2, "┬"}, {0xC1, "┴"}, {0xC5, "┼"}, {0xBA, "║"},
      {0xCD, "═"}, {0xC9, "╔"}, {0xBB, "╗"}, {0xC8, "╚"}, {0xBC, "╝"}, {0xCC, "╠"},
      {0xB9, "╣"}, {0xCB, "╦"}, {0xCA, "╩"}, {0xCE, "╬"}, {0xD5, "╒"}, {0xB7, "╖"},
      {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"}, {0xDD, "▌"}, {0xDE, "▐"}, {0xB0, "░"},
      {0xB1, "▒"}, {0xB2, "▓"}, {0xFE, "■"}, {0xF9, "∙"}, {0xFA, "·"}, {0x01, "☺"},
      {0x02, "☻"}, {0x03, "♥"}, {0x10, "►"}, {0x11, "◄"}, {0x1B, "←"}, {0x1A, "→"},
      {0x7F, "⌂"}, {0x00, " "}, {'A', "A"}, {0x84, "ä"}, {0x9C, "£"}, {0xE1, "ß"},
      {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    std::string utf8;
    appendUtf8(utf8, cp437ToUnicode(c.byte));
    EXPECT_EQ(utf8, c.glyph) << "byte " << int(c.byte);
  }
}

TEST(Cp437, EveryByteButNulHasItsOwnGlyphAndTheHighHalfMapsBack) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 is drawn as a space, which would be a duplicate of 0x20.
  for (int b = 1; b < 256; ++b) seen.insert(cp437ToUnicode(static_cast<uint8_t>(b)));
  EXPECT_EQ(seen.size(), 255u);
  for (int b = 0x80; b < 256; ++b)
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(b))), b);
  // U+263A is the glyph of byte 0x01, in the low half, and has no way back.
  EXPECT_EQ(unicodeToCp437(U'\u263A'), std::nullopt);
}

TEST(Renderer, FirstFrameDrawsEveryCellOfTheScreen) {
  TextScreen screen;
  screen.write("\xC9\xCD\xBB");
  TerminalRenderer renderer;
  std::string frame = renderer.frame(screen);
  // rfind with position 0 looks at the start alone, so this means "begins with".
  EXPECT_EQ(frame.rfind("\x1b[0m\x1b[2J", 0), 0u);
  std::string text = printed(frame);
  EXPECT_EQ(codePoints(text), 80u * 25);
  EXPECT_EQ(text.rfind("╔═╗   ", 0), 0u);
}

TEST_F(Drawn, UnchangedScreenDrawsNothing) { EXPECT_EQ(renderer.frame(screen), ""); }

TEST_F(Drawn, OneChangedCellDrawsOneCell) {
  screen.setCell(5, 3, Cell{0xDB, 0x07});
  // setCell takes column then row, the sequence row then column: (5, 3) becomes 3;5. The move at
  // the end puts the terminal's cursor back where the screen's cursor is.
  EXPECT_EQ(renderer.frame(screen), "\x1b[3;5H█\x1b[1;1H");
  EXPECT_EQ(renderer.frame(screen), "");
}

TEST_F(Drawn, NeighbouringCellsNeedNoCursorMoveBetweenThem) {
  screen.gotoXY(10, 2);
  screen.write("ab");
  EXPECT_EQ(renderer.frame(screen), "\x1b[2;10Hab");  // the cursor is already after them
}

TEST_F(Drawn, AttributesAsPcColoursAndBlink) {
  struct Case {
    const char* name;
    uint8_t attr;
    const char* sgr;
  };
  // The low four bits are the foreground, the next three the background, the top bit blink. PC
  // numbering has red and blue the other way round from ANSI: 0x1E is foreground 14, sent as 93,
  // on background 1, sent as 44.
  const Case cases[] = {
      {"light grey on black", 0x07, ""},  // what the terminal already has
      {"white is bright", 0x0F, "\x1b[0;97;40m"},
      {"yellow on blue", 0x1E, "\x1b[0;93;44m"},
      {"light red on red", 0x4C, "\x1b[0;91;41m"},
      {"brown is the dark yellow", 0x06, "\x1b[0;33;40m"},
      {"cyan", 0x03, "\x1b[0;36;40m"},
      {"black on light grey", 0x70, "\x1b[0;30;47m"},
      {"blinking light green", 0x8A, "\x1b[0;92;40;5m"},
  };
  for (const Case& c : cases) {
    TextScreen s;
    TerminalRenderer r;
    s.setCell(1, 1, Cell{'x', 0x07});
    r.frame(s);
    s.setCell(2, 1, Cell{'y', c.attr});
    EXPECT_EQ(r.frame(s), std::string("\x1b[1;2H") + c.sgr + "y\x1b[1;1H") << c.name;
  }
}

TEST_F(Drawn, CursorMovesAndVisibility) {
  screen.gotoXY(40, 12);
  EXPECT_EQ(renderer.frame(screen), "\x1b[12;40H");
  screen.setCursorVisible(false);
  EXPECT_EQ(renderer.frame(screen), "\x1b[?25l");
  screen.setCursorVisible(true);
  EXPECT_EQ(renderer.frame(screen), "\x1b[?25h");
}

TEST_F(Drawn, OneBelPerRingUpToALimit) {
  screen.write("\a\a");
  EXPECT_EQ(renderer.frame(screen), "\a\a");
  // Rings are counted from the last frame, so the two already sent do not come again.
  for (int i = 0; i < 10; ++i) screen.write("\a");
  EXPECT_EQ(renderer.frame(screen), std::string(TerminalRenderer::kMaxBells, '\a'));
}

TEST_F(Drawn, FiftyRowsRedrawEverything) {
  screen.setRows(50);
  screen.setCell(80, 50, Cell{0xB2, 0x07});
  std::string frame = renderer.frame(screen);
  EXPECT_NE(frame.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(frame.find("\x1b[50;1H"), std::string::npos);
  EXPECT_EQ(codePoints(printed(frame)), 80u * 50);
  // The bottom right cell is printed last, and its glyph is three bytes long.
  EXPECT_EQ(printed(frame).substr(printed(frame).size() - 3), "▓");
}

TEST_F(Drawn, CellsBeyondASmallTerminalAreNotDrawn) {
  renderer.setTerminalSize(40, 10);
  // The fixture has already drawn this screen, so a full count here shows that a new size forces a
  // redraw.
  EXPECT_EQ(codePoints(printed(renderer.frame(screen))), 40u * 10);
  screen.setCell(60, 5, Cell{'x', 0x07});
  screen.setCell(5, 20, Cell{'y', 0x07});
  // Column 60 is past the 40 columns and row 20 past the 10 rows.
  EXPECT_EQ(renderer.frame(screen), "");
}

TEST_F(Drawn, AfterHandingOverEverythingIsDrawnAgain) {
  std::string handOver = renderer.handOver(25);
  EXPECT_EQ(handOver, "\x1b[0m\x1b[?25h\x1b[25;1H");
  EXPECT_EQ(codePoints(printed(renderer.frame(screen))), 80u * 25);
  renderer.invalidate();
  EXPECT_EQ(codePoints(printed(renderer.frame(screen))), 80u * 25);
}

TEST_F(Drawn, ACallersEscapeByteIsAGlyph) {
  // The screen keeps ESC as an ordinary character, byte 0x1B, whose glyph is ←. A caller's text
  // thus cannot clear the terminal.
  screen.write("\x1b[2J");
  std::string frame = renderer.frame(screen);
  EXPECT_EQ(frame, "←[2J");  // drawn from where the cursor stood, which is where it ends
}

}  // namespace
}  // namespace tolvo
