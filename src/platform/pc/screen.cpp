/*
 * Keeps window and cursor as absolute rows over one flat cell array, so scrolling and clearing are
 * copies and fills of adjacent cells. The write calls feed writeChar, which stores a glyph in the
 * current attribute and wraps at once; a line feed on the window's bottom row scrolls the window
 * alone. Blanked cells take the attribute current at that moment, so colours must be set before
 * clearing.
 */
#include "platform/pc/screen.h"

#include <algorithm>
#include <cstring>

namespace tolvo {

namespace {

// Cells all alike.  Past a few cells, copying what is already filled onto
// the rest, doubling each time, is much quicker than a cell at a time.
void fillCells(Cell* first, Cell* last, Cell c) {
  const size_t n = static_cast<size_t>(last - first);
  size_t done = std::min<size_t>(n, 16);
  std::fill(first, first + done, c);
  while (done < n) {
    // The smaller count keeps source and target from overlapping, as memcpy requires: 80 cells
    // fill up as 16, 32, 64, 80.
    size_t more = std::min(done, n - done);
    std::memcpy(first + done, first, more * sizeof(Cell));
    done += more;
  }
}

}  // namespace

TextScreen::TextScreen(int rows) { setRows(rows); }

void TextScreen::setRows(int rows) {
  rows_ = std::clamp(rows, 1, kMaxRows);
  cells_.fill(Cell{' ', attr_});
  top_ = 1;
  bottom_ = rows_;
  col_ = 1;
  row_ = 1;
}

void TextScreen::setWindow(int top, int bottom) {
  // A refused window leaves the cursor where it was too.
  if (top < 1 || bottom > rows_ || top > bottom) return;
  top_ = top;
  bottom_ = bottom;
  col_ = 1;
  row_ = top_;
}

void TextScreen::gotoXY(int col, int row) {
  if (col < 1 || col > kColumns || row < 1 || row > windowHeight()) return;
  col_ = col;
  row_ = top_ + row - 1;
}

void TextScreen::setTextColor(int color) {
  // Colour 20 on attribute 17h gives 94h: blink set, background 1 kept, foreground 4.
  if (color > 15)
    attr_ = static_cast<uint8_t>((attr_ & 0x70) | 0x80 | (color & 0x0F));
  else
    attr_ = static_cast<uint8_t>((attr_ & 0x70) | (color & 0x0F));
}

void TextScreen::setTextBackground(int color) {
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

void TextScreen::writeChar(uint8_t ch) {
  switch (ch) {
    case '\r':
      col_ = 1;
      return;
    case '\n':
      lineFeed();
      return;
    case '\b':
      if (col_ > 1) --col_;
      return;
    case '\a':
      ++bells_;
      return;
    default:
      cells_[index(col_, row_)] = Cell{ch, attr_};
      if (++col_ > kColumns) {
        col_ = 1;
        lineFeed();
      }
  }
}

void TextScreen::write(std::string_view text) {
  for (char c : text) writeChar(static_cast<uint8_t>(c));
}

void TextScreen::writeLine(std::string_view text) {
  write(text);
  writeChar('\r');
  writeChar('\n');
}

void TextScreen::lineFeed() {
  if (row_ < bottom_)
    ++row_;
  else
    scrollUp();
}

void TextScreen::scrollUp() {
  Cell* first = cells_.data() + index(1, top_);
  Cell* last = cells_.data() + index(1, bottom_ + 1);
  // Copying upwards in order is sound because the target starts before the source; a one-row
  // window copies nothing and is just blanked.
  std::copy(first + kColumns, last, first);
  fillCells(last - kColumns, last, Cell{' ', attr_});
}

void TextScreen::clrScr() {
  fillCells(cells_.data() + index(1, top_), cells_.data() + index(1, bottom_ + 1), Cell{' ', attr_});
  col_ = 1;
  row_ = top_;
}

void TextScreen::clrEol() {
  fillCells(cells_.data() + index(col_, row_), cells_.data() + index(1, row_ + 1), Cell{' ', attr_});
}

}  // namespace tolvo
