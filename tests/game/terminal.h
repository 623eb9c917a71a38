// A small model of the caller's ANSI terminal, fed with the bytes the port
// recorded: form feed clears, CR, LF, ESC[r;cf, ESC[nC, ESC[K, ESC[2J and SGR
// 0, 1, 5, 30-37, 40-47.  Colours are kept as PC colour numbers.  As an
// xterm-class terminal (Kind::Xterm) it reads UTF-8 (each character kept as
// its code page 437 byte, '?' for one with none), takes a form feed for a
// line feed and scrolls at the last row.  A cursor position request is
// answered in replies.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <string_view>

#include "platform/pc/cp437.h"

namespace tolvo {

class Terminal {
 public:
  struct Cell {
    char ch = ' ';
    int fore = 7, back = 0;
  };
  static constexpr int kCols = 80, kRows = 25;
  enum class Kind { AnsiBbs, Xterm };

  Terminal() = default;
  explicit Terminal(Kind kind) : kind_(kind) {}

  // A sequence or character cut off at the end of bytes waits for the next
  // feed, as a terminal reading its line a piece at a time.
  void feed(std::string_view piece) {
    held_ += piece;
    const std::string data = std::exchange(held_, {});
    std::string_view bytes = data;
    for (size_t i = 0; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c == '\x1b' && i + 1 == bytes.size()) {
        held_ = bytes.substr(i);
      } else if (c == '\x1b' && bytes[i + 1] == '[') {
        size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) ++end;
        if (end == bytes.size()) {
          held_ = bytes.substr(i);
          return;
        }
        csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end;
      } else if (kind_ == Kind::Xterm && static_cast<unsigned char>(c) >= 0xC0 &&
                 bytes.size() - i < utf8Length(c)) {
        held_ = bytes.substr(i);
        return;
      } else if (c == '\f' && kind_ == Kind::AnsiBbs) {
        clear();
      } else if (c == '\r') {
        col_ = 1;
      } else if (c == '\n' || c == '\f') {
        ++lineEnds;
        lineFeed();
      } else if (kind_ == Kind::Xterm && static_cast<unsigned char>(c) >= 0x80) {
        i += utf8(bytes.substr(i)) - 1;
      } else if (c == '\a') {
        ++bells;
      } else {
        put(c);
      }
    }
  }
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
  std::string replies;    // answers to cursor position requests, to be sent back

 private:
  void clear() {
    cells_ = {};
    col_ = row_ = 1;
    lineEnds = 0;
  }
  void lineFeed() {
    if (row_ < kRows) {
      ++row_;
    } else if (kind_ == Kind::Xterm) {
      for (int r = 1; r < kRows; ++r) cells_[r - 1] = cells_[r];
      cells_[kRows - 1] = {};
    }
  }
  void put(char ch) {
    if (col_ > kCols) {
      overflow = true;
      return;
    }
    cells_[row_ - 1][col_ - 1] = {ch, fore(), back_};
    ++col_;
  }
  static size_t utf8Length(char lead) {
    auto b = static_cast<unsigned char>(lead);
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  }
  // One UTF-8 character at the start of s, drawn; the bytes it took.
  size_t utf8(std::string_view s) {
    auto b = static_cast<unsigned char>(s[0]);
    size_t n = std::min(utf8Length(s[0]), s.size());
    char32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    auto ch = unicodeToCp437(cp);
    put(ch ? static_cast<char>(*ch) : '?');
    return n;
  }
  int fore() const { return base_ + (bold_ ? 8 : 0); }
  static int pc(int ansi) { return std::array<int, 8>{0, 4, 2, 6, 1, 5, 3, 7}[ansi]; }
  void csi(std::string_view params, char final) {
    std::array<int, 8> n{};
    int count = 0;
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
        for (int c = col_; c <= kCols; ++c) cells_[row_ - 1][c - 1] = {' ', fore(), back_};
        break;
      case 'J':
        if (count > 0 && n[0] == 2) {
          int row = row_, col = col_;  // ESC[2J leaves the cursor where it is
          clear();
          row_ = row;
          col_ = col;
        }
        break;
      case 'n':
        if (count > 0 && n[0] == 6)
          replies += "\x1b[" + std::to_string(row_) + ";" + std::to_string(std::min(col_, kCols)) + "R";
        break;
      case 'm':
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
  Kind kind_ = Kind::AnsiBbs;
  std::string held_;
};

}  // namespace tolvo
