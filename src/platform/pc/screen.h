// The sysop's local text screen: a PC-style cell buffer of 80 columns by 25 or
// 50 rows, each cell a code page 437 byte and an attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
//
// Behaves as a PC text screen does, not as a terminal: a character written in
// the last column moves the cursor to the start of the next line at once, and
// scrolling happens only inside the current window.  Positions are 1-based;
// the cursor is window-relative, cells are addressed absolutely.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tolvo {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 2);

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kMaxRows = 50;

  explicit TextScreen(int rows = 25);

  // Changes the row count (25 or 50), clears everything and makes the whole
  // screen the window.
  void setRows(int rows);
  int rows() const { return rows_; }

  // Window rows, absolute and inclusive; the window is always 80 columns wide.
  void setWindow(int top, int bottom);
  int windowTop() const { return top_; }
  int windowBottom() const { return bottom_; }
  int windowHeight() const { return bottom_ - top_ + 1; }

  int whereX() const { return col_; }
  int whereY() const { return row_ - top_ + 1; }
  // Window-relative; a position outside the window leaves the cursor alone.
  void gotoXY(int col, int row);

  uint8_t textAttr() const { return attr_; }
  void setTextAttr(uint8_t attr) { attr_ = attr; }
  // A colour above 15 means blink plus (colour and 15).
  void setTextColor(int color);
  void setTextBackground(int color);

  // CR, LF, BS and BEL are controls; every other byte is a glyph.
  void writeChar(uint8_t ch);
  void write(std::string_view text);
  // Every byte a glyph, controls included: what writeChar does for a
  // non-control byte, for a whole run at once.
  void writeGlyphs(std::string_view glyphs) {
    const char* p = glyphs.data();
    size_t left = glyphs.size();
    const uint8_t attr = attr_;  // a local: the byte stores below could alias attr_
    while (left > 0) {
      size_t run = left < static_cast<size_t>(kColumns - col_ + 1) ? left : kColumns - col_ + 1;
      Cell* out = &cells_[index(col_, row_)];
      for (size_t i = 0; i < run; ++i) out[i] = Cell{static_cast<uint8_t>(p[i]), attr};
      p += run;
      left -= run;
      col_ += static_cast<int>(run);
      if (col_ > kColumns) {
        col_ = 1;
        lineFeed();
      }
    }
  }
  // As writeGlyphs for count glyphs (1 to 8), the first bytes of word as it
  // lies in memory, when 8 cells fit on the row from the cursor: two masked
  // stores of 4 cells each instead of a loop, as most runs between colour
  // changes are short.  False, nothing written, when they do not fit (or the
  // machine is not little-endian).
  bool writeGlyphWord(uint64_t word, size_t count) {
    if (std::endian::native != std::endian::little || col_ > kColumns - 7 || count > 8) return false;
    // The bytes of each four cells that stay as they are, for a count.
    static constexpr std::array<std::array<uint64_t, 2>, 9> kKeep = [] {
      std::array<std::array<uint64_t, 2>, 9> t{};
      for (size_t c = 0; c < 9; ++c)
        for (size_t half = 0; half < 2; ++half) {
          size_t cells = c > 4 * half ? c - 4 * half : 0;
          t[c][half] = cells >= 4 ? 0 : ~uint64_t{0} << (16 * cells);
        }
      return t;
    }();
    const uint64_t attrs = uint64_t{attr_} * 0x0100010001000100;  // the attribute of four cells
    uint8_t* out = reinterpret_cast<uint8_t*>(&cells_[index(col_, row_)]);
    auto spread = [](uint64_t four) {  // one glyph to each cell's low byte
      four = (four | four << 16) & 0x0000FFFF0000FFFF;
      return (four | four << 8) & 0x00FF00FF00FF00FF;
    };
    uint64_t low, high;
    std::memcpy(&low, out, 8);
    std::memcpy(&high, out + 8, 8);
    low = (low & kKeep[count][0]) | ((spread(word & 0xFFFFFFFF) | attrs) & ~kKeep[count][0]);
    high = (high & kKeep[count][1]) | ((spread(word >> 32) | attrs) & ~kKeep[count][1]);
    std::memcpy(out, &low, 8);
    std::memcpy(out + 8, &high, 8);
    col_ += static_cast<int>(count);
    if (col_ > kColumns) {
      col_ = 1;
      lineFeed();
    }
    return true;
  }
  void writeLine(std::string_view text);

  void clrScr();  // the window, cursor home
  void clrEol();  // cursor to the right edge, in the current attribute

  void setCursorVisible(bool visible) { cursorVisible_ = visible; }
  bool cursorVisible() const { return cursorVisible_; }

  const Cell& cell(int col, int row) const { return cells_[index(col, row)]; }
  void setCell(int col, int row, Cell c) { cells_[index(col, row)] = c; }
  // Absolute cursor row, for the renderer.
  int cursorRow() const { return row_; }

  // Rings of the bell so far; the renderer sounds one per new ring.
  unsigned bells() const { return bells_; }

  // How many rows the sysop's display shows, as the back end that draws the
  // screen finds it; kMaxRows when it shows them all or cannot tell.
  void setDisplayRows(int rows) { displayRows_ = rows; }
  int displayRows() const { return displayRows_; }

 private:
  static int index(int col, int row) { return (row - 1) * kColumns + (col - 1); }
  void lineFeed();
  void scrollUp();

  std::array<Cell, kColumns * kMaxRows> cells_{};
  int rows_ = 25;
  int top_ = 1;
  int bottom_ = 25;
  int col_ = 1;
  int row_ = 1;  // absolute
  uint8_t attr_ = 0x07;
  bool cursorVisible_ = true;
  unsigned bells_ = 0;
  int displayRows_ = kMaxRows;
};

}  // namespace tolvo
