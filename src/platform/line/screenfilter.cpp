#include "platform/line/screenfilter.h"

#include <algorithm>
#include <array>

#include "platform/pc/cp437.h"

namespace tolvo {

namespace {

constexpr uint8_t kBel = 0x07, kEsc = 0x1B, kCan = 0x18, kSub = 0x1A;

// CAN and SUB end any sequence, as terminals take them.
bool cancels(uint8_t b) { return b == kCan || b == kSub; }
bool isFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The code points the renderer draws cells with: the 256 of code page 437.
bool drawnGlyph(char32_t cp) {
  static const std::array<char32_t, 256> glyphs = [] {
    std::array<char32_t, 256> all{};
    for (int b = 0; b < 256; ++b) all[static_cast<size_t>(b)] = cp437ToUnicode(static_cast<uint8_t>(b));
    std::sort(all.begin(), all.end());
    return all;
  }();
  return std::binary_search(glyphs.begin(), glyphs.end(), cp);
}

// The code point of a whole sequence of two to four bytes, or 0 for an
// overlong one (which no encoder makes).
char32_t decoded(const std::string& seq) {
  char32_t cp = static_cast<uint8_t>(seq[0]) & (0x7F >> seq.size());
  for (size_t i = 1; i < seq.size(); ++i) cp = (cp << 6) | (static_cast<uint8_t>(seq[i]) & 0x3F);
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  return cp < kLeast[seq.size()] ? 0 : cp;
}

}  // namespace

void ScreenFilter::feed(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    switch (state_) {
      case State::Ground: ground(b, out); break;
      case State::Utf8: utf8(b, out); break;
      case State::Escape: escape(b, out); break;
      case State::EscapeSkip:
        if (b == kEsc)
          state_ = State::Escape;
        else if ((b >= 0x30 && b <= 0x7E) || cancels(b))
          state_ = State::Ground;
        break;
      case State::Csi: csi(b, out); break;
      case State::CsiSkip:
        if (b == kEsc)
          state_ = State::Escape;
        else if (isFinal(b) || cancels(b))
          state_ = State::Ground;
        break;
      case State::String:
        if (b == kEsc)
          state_ = State::StringEscape;
        else if (b == kBel || cancels(b))
          state_ = State::Ground;
        break;
      case State::StringEscape:
        // ESC \ ends the string; ESC and anything else begins a new escape.
        state_ = State::Escape;
        if (b == '\\')
          state_ = State::Ground;
        else
          escape(b, out);
        break;
    }
  }
}

void ScreenFilter::ground(uint8_t b, std::string& out) {
  if ((b >= 0x20 && b < 0x7F) || b == kBel) {
    out += static_cast<char>(b);
  } else if (b == kEsc) {
    state_ = State::Escape;
  } else if (b >= 0xC2 && b <= 0xF4) {
    held_.assign(1, static_cast<char>(b));
    utf8Left_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    state_ = State::Utf8;
  }
  // Every other byte, a control or no lead of a character, is dropped.
}

void ScreenFilter::utf8(uint8_t b, std::string& out) {
  if ((b & 0xC0) != 0x80) {  // a character cut short is dropped
    state_ = State::Ground;
    ground(b, out);
    return;
  }
  held_ += static_cast<char>(b);
  if (--utf8Left_ > 0) return;
  state_ = State::Ground;
  if (drawnGlyph(decoded(held_))) out += held_;
}

void ScreenFilter::escape(uint8_t b, std::string& out) {
  if (b == '[') {
    held_ = "\x1b[";
    state_ = State::Csi;
  } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
    state_ = State::String;
  } else if (b >= 0x20 && b <= 0x2F) {
    state_ = State::EscapeSkip;
  } else if ((b >= 0x30 && b <= 0x7E) || cancels(b)) {
    state_ = State::Ground;  // a two-byte escape: dropped
  } else if (b >= 0x80) {
    state_ = State::Ground;
    ground(b, out);
  }
  // ESC again starts afresh; another control byte is dropped, the escape
  // goes on.
}

void ScreenFilter::csi(uint8_t b, std::string& out) {
  if (isFinal(b)) {
    if (allowedCsi(b)) {
      out += held_;
      out += static_cast<char>(b);
    }
    state_ = State::Ground;
  } else if (b == kEsc) {
    state_ = State::Escape;
  } else if (cancels(b)) {
    state_ = State::Ground;
  } else if (b >= 0x20 && b <= 0x3F) {
    if (held_.size() >= kMaxSequence)
      state_ = State::CsiSkip;
    else
      held_ += static_cast<char>(b);
  } else if (b >= 0x80) {
    state_ = State::CsiSkip;
  }
  // Other control bytes and DEL are dropped; the sequence goes on.
}

bool ScreenFilter::allowedCsi(uint8_t final) const {
  std::string_view params = std::string_view(held_).substr(2);
  if (final == 'h' || final == 'l') return params == "?25";
  if (final != 'm' && final != 'H' && final != 'J' && final != 'K') return false;
  return std::all_of(params.begin(), params.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

}  // namespace tolvo
