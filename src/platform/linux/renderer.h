// Draws the local text screen on a terminal: the cells as UTF-8 glyphs of code
// page 437 with their PC colours and blink, only what changed since the last
// frame.  Pure: it gives bytes and keeps a shadow of what the terminal shows;
// writing them is the caller's business.
#pragma once

#include <array>
#include <string>

#include "platform/pc/screen.h"

namespace tolvo {

class TerminalRenderer {
 public:
  // Bytes that bring the terminal up to the screen: changed cells, the
  // cursor, one BEL per new ring of the bell (at most kMaxBells a frame).
  std::string frame(const TextScreen& screen);
  // The terminal may show anything now: the next frame redraws everything.
  void invalidate() { valid_ = false; }
  // For a terminal that comes later: the rings of the bell up to this count
  // are not sounded on it.
  void skipBells(unsigned rings) { bells_ = rings; }
  // Cells beyond the terminal's size are not drawn; a new size redraws all.
  void setTerminalSize(int columns, int rows);
  // Bytes that leave the terminal to someone else: normal attributes, the
  // cursor shown at column 1 of the given row.  Invalidates the shadow.
  std::string handOver(int row);

  static constexpr unsigned kMaxBells = 4;

 private:
  void fullRedrawStart(std::string& out, const TextScreen& screen);
  void drawCell(std::string& out, int col, int row, const Cell& cell);
  void placeCursor(std::string& out, const TextScreen& screen);
  void moveTo(std::string& out, int col, int row);

  std::array<Cell, TextScreen::kColumns * TextScreen::kMaxRows> shown_{};
  bool valid_ = false;
  int shownRows_ = 0;
  int termCols_ = TextScreen::kColumns;
  int termRows_ = TextScreen::kMaxRows;
  // What the terminal is known to be at; 0 or -1 when unknown.
  int col_ = 0, row_ = 0;
  int attr_ = -1;
  int cursorShown_ = -1;
  unsigned bells_ = 0;
};

}  // namespace tolvo
