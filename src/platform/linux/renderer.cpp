/*
 * Builds each frame by comparing the screen's cells with shown_, the copy of what was last drawn.
 * The cursor position and attribute are tracked too, so a run of neighbouring changed cells in one
 * colour costs only its glyphs. This holds only while the returned bytes reach the terminal
 * complete and in order, with nothing else writing there; after anything else, valid_ must be
 * cleared so that the next frame starts from an erased screen.
 */
#include "platform/linux/renderer.h"

#include <algorithm>

#include "common/colors.h"
#include "platform/pc/cp437.h"

namespace tolvo {

namespace {
// A bright colour is drawn as one of the terminal's bright colours (90-97),
// not as bold, which some terminals show as a heavier font instead.
void appendSgr(std::string& out, uint8_t attr) {
  int fore = attr & 0x0F;
  int foreCode = fore < 8 ? sgrFore(fore) : sgrFore(fore) + 60;
  // The leading 0 resets everything, so blink from an earlier cell does not carry over.
  out += "\x1b[0;" + std::to_string(foreCode) + ";" + std::to_string(sgrBack(attr >> 4));
  if (attr & 0x80) out += ";5";
  out += 'm';
}
}  // namespace

void TerminalRenderer::setTerminalSize(int columns, int rows) {
  columns = std::clamp(columns, 1, TextScreen::kColumns);
  rows = std::clamp(rows, 1, TextScreen::kMaxRows);
  // An unchanged size keeps the shadow, so measuring again costs no redraw.
  if (columns == termCols_ && rows == termRows_) return;
  termCols_ = columns;
  termRows_ = rows;
  valid_ = false;
}

void TerminalRenderer::moveTo(std::string& out, int col, int row) {
  if (col == col_ && row == row_) return;
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
  col_ = col;
  row_ = row;
}

void TerminalRenderer::fullRedrawStart(std::string& out, const TextScreen& screen) {
  out += "\x1b[0m\x1b[2J";
  attr_ = -1;
  // No cell is at 0, so the next moveTo must send a position.
  col_ = row_ = 0;
  shownRows_ = screen.rows();
}

void TerminalRenderer::drawCell(std::string& out, int col, int row, const Cell& cell) {
  moveTo(out, col, row);
  if (cell.attr != attr_) {
    appendSgr(out, cell.attr);
    attr_ = cell.attr;
  }
  appendUtf8(out, cp437ToUnicode(cell.ch));
  // After the last column the terminal's cursor waits to wrap: unknown.
  col_ = col < termCols_ ? col + 1 : 0;
}

void TerminalRenderer::placeCursor(std::string& out, const TextScreen& screen) {
  if (screen.cursorVisible()) {
    moveTo(out, std::min(screen.whereX(), termCols_), std::min(screen.cursorRow(), termRows_));
    if (cursorShown_ != 1) out += "\x1b[?25h";
    cursorShown_ = 1;
  } else {
    if (cursorShown_ != 0) out += "\x1b[?25l";
    cursorShown_ = 0;
  }
}

std::string TerminalRenderer::frame(const TextScreen& screen) {
  std::string out;
  bool full = !valid_ || shownRows_ != screen.rows();
  if (full) fullRedrawStart(out, screen);
  int rows = std::min(screen.rows(), termRows_);
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= termCols_; ++col) {
      // The stride stays kColumns even on a narrower terminal.
      Cell& shown = shown_[(row - 1) * TextScreen::kColumns + (col - 1)];
      const Cell& cell = screen.cell(col, row);
      if (!full && shown == cell) continue;
      drawCell(out, col, row, cell);
      shown = cell;
    }
  }
  valid_ = true;
  placeCursor(out, screen);
  // Rings over the limit are dropped, not postponed: 7 new ones sound 4, and bells_ still advances
  // by 7.
  unsigned rings = screen.bells() - bells_;
  out.append(std::min(rings, kMaxBells), '\a');
  bells_ = screen.bells();
  return out;
}

std::string TerminalRenderer::handOver(int row) {
  std::string out = "\x1b[0m\x1b[?25h\x1b[" + std::to_string(std::clamp(row, 1, termRows_)) + ";1H";
  valid_ = false;
  attr_ = -1;
  // The bytes above show the cursor, so a later frame knows to hide it again.
  cursorShown_ = 1;
  col_ = row_ = 0;
  return out;
}

}  // namespace tolvo
