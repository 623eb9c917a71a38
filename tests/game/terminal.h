// A small model of the caller's ANSI terminal, fed with the bytes the port
// recorded: form feed clears, CR, LF, ESC[r;cf, ESC[nC, ESC[K and SGR 0, 1,
// 5, 30-37, 40-47.  Colours are kept as PC colour numbers.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tolvo {

// Keeps cells, cursor and colours from one feed() to the next, but no half-read escape sequence,
// so a sequence must lie whole within one call.
class Terminal {
 public:
  struct Cell {
    char ch = ' ';
    int fore = 7, back = 0;
  };
  static constexpr int kCols = 80, kRows = 25;

  void feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        // Parameters run up to the first byte from '@' to '~', which names the command: ESC[1;31m
        // gives "1;31" and 'm'. A sequence cut off by the end of the input gets '?', which csi()
        // ignores.
        size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) ++end;
        csi(bytes.substr(i + 2, end - i - 2), end < bytes.size() ? bytes[end] : '?');
        i = end;
      } else if (c == '\f') {
        // Blanks the cells to grey on black but keeps the current colours, as well as bells and
        // overflow.
        cells_ = {};
        col_ = row_ = 1;
        lineEnds = 0;
      } else if (c == '\r') {
        col_ = 1;
      } else if (c == '\n') {
        ++lineEnds;
        // There is no scrolling: on row 25 the cursor stays, while lineEnds still counts.
        if (row_ < kRows) ++row_;
      } else if (c == '\a') {
        ++bells;
      } else {
        // Writing in column 80 leaves the cursor at 81 without wrapping, so a full row is fine and
        // only an 81st character is dropped and flagged.
        if (col_ > kCols) {
          overflow = true;
          continue;
        }
        cells_[row_ - 1][col_ - 1] = {c, fore(), back_};
        ++col_;
      }
    }
  }
  // Columns and rows count from 1 and are not range checked.
  const Cell& at(int col, int row) const { return cells_[row - 1][col - 1]; }
  std::string text(int col, int row, size_t n) const {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += at(col + static_cast<int>(i), row).ch;
    return s;
  }
  int col() const { return col_; }
  int row() const { return row_; }

  int lineEnds = 0;  // since the last form feed
  int bells = 0;
  bool overflow = false;  // something written past column 80

 private:
  int fore() const { return base_ + (bold_ ? 8 : 0); }
  // ANSI and PC numbering swap red and blue: 31 becomes 4, and with bold 12.
  static int pc(int ansi) { return std::array<int, 8>{0, 4, 2, 6, 1, 5, 3, 7}[ansi]; }
  void csi(std::string_view params, char final) {
    std::array<int, 8> n{};
    int count = 0;
    // -1 means no digit seen yet, so "5;" yields 5 and 0, while an empty string yields no
    // parameter at all.
    int value = -1;
    for (char c : params) {
      if (c >= '0' && c <= '9') {
        value = (value < 0 ? 0 : value * 10) + (c - '0');
      } else if (c == ';' && count < 8) {
        n[count++] = value < 0 ? 0 : value;
        value = -1;
      }
    }
    if (count < 8 && (value >= 0 || count > 0)) n[count++] = value < 0 ? 0 : value;
    switch (final) {
      case 'f':
      case 'H':
        row_ = count > 0 && n[0] > 0 ? n[0] : 1;
        col_ = count > 1 && n[1] > 0 ? n[1] : 1;
        break;
      case 'C': col_ += count > 0 && n[0] > 0 ? n[0] : 1; break;
      case 'K':
        // Erases in the current colours, so a coloured background reaches column 80. The cursor
        // does not move.
        for (int c = col_; c <= kCols; ++c) cells_[row_ - 1][c - 1] = {' ', fore(), back_};
        break;
      case 'm':
        // A bare ESC[m is a reset, the same as ESC[0m.
        if (count == 0) n[count++] = 0;
        for (int i = 0; i < count; ++i) {
          int v = n[i];
          if (v == 0) {
            base_ = 7;
            back_ = 0;
            bold_ = false;
          } else if (v == 1) {
            bold_ = true;
          } else if (v >= 30 && v <= 37) {
            base_ = pc(v - 30);
          } else if (v >= 40 && v <= 47) {
            back_ = pc(v - 40);
          }
        }
        break;
      default: break;
    }
  }
  std::array<std::array<Cell, kCols>, kRows> cells_{};
  int col_ = 1, row_ = 1;
  int base_ = 7, back_ = 0;
  bool bold_ = false;
};

}  // namespace tolvo
