#include "platform/pc/keydecoder.h"

#include <algorithm>

#include "platform/pc/cp437.h"
#include "platform/keyboard.h"

namespace tolvo {

namespace {
// PC scan codes of the other extended keys a terminal can send.
constexpr uint8_t kHome = 71, kEnd = 79, kPageUp = 73, kPageDown = 81, kInsert = 82,
                  kDelete = 83, kF1 = 59, kF6 = 64, kF11 = 133, kF12 = 134, kShiftTab = 15,
                  kCtrlAt = 3;

void extended(std::string& out, uint8_t scanCode) {
  out += '\0';
  out += static_cast<char>(scanCode);
}

// Final byte of ESC [ ... or ESC O ... that names a key by itself.
uint8_t letterKey(uint8_t final) {
  switch (final) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': case 'Q': case 'R': case 'S': return static_cast<uint8_t>(kF1 + final - 'P');
    case 'Z': return kShiftTab;
    default: return 0;
  }
}

// ESC [ n ~ (VT220 style keys), by n.
uint8_t tildeKey(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4: case 8: return kEnd;
    case 5: return kPageUp;
    case 6: return kPageDown;
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint8_t>(kF1 + n - 11);
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint8_t>(kF6 + n - 17);
    case 23: return kF11;
    case 24: return kF12;
    default: return 0;
  }
}

// The PC's Alt plus a digit: Alt-1 is 120 ... Alt-9 128, Alt-0 129.
uint8_t altDigit(uint8_t d) { return d == '0' ? 129 : static_cast<uint8_t>(120 + d - '1'); }
}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::string& out) {
  escThisRead_ = false;
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    switch (state_) {
      case State::Ground: ground(b, out); break;
      case State::Escape: escape(b, out); break;
      case State::Csi: csi(b, out); break;
      case State::Ss3: ss3(b, out); break;
      case State::LinuxFunction: linuxFunction(b, out); break;
      case State::Utf8: utf8(b, out); break;
    }
  }
}

void KeyDecoder::expire(std::string& out) {
  bool bare = params_.empty() && !paramsOverflow_ && (state_ == State::Csi || state_ == State::Ss3);
  if (state_ == State::Escape) {
    out += '\x1b';
  } else if (bare && escEarlier_) {
    // ESC, then later "[" or "O" and nothing more: two keys typed.
    out += '\x1b';
    out += state_ == State::Csi ? '[' : 'O';
  } else if (bare && state_ == State::Ss3) {
    extended(out, scan::altLetter('O'));
  } else if (state_ == State::Utf8 && !continued_) {
    character(lead_, out);  // a lead byte alone: an 8-bit terminal's character
  }
  state_ = State::Ground;
}

void KeyDecoder::ground(uint8_t b, std::string& out) {
  if (b == 0x1B) {
    state_ = State::Escape;
    escThisRead_ = true;
  } else if (b == 0x7F) {
    out += '\b';
  } else if (b == 0) {
    extended(out, kCtrlAt);
  } else if (b < 0x80) {
    out += static_cast<char>(b);
  } else if (b >= 0xC2 && b <= 0xF4) {
    utf8Left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    codePoint_ = b & (0x3F >> utf8Left_);
    lead_ = b;
    continued_ = false;
    state_ = State::Utf8;
  } else {
    character(b, out);  // begins no UTF-8 character: an 8-bit terminal's
  }
}

void KeyDecoder::escape(uint8_t b, std::string& out) {
  params_.clear();
  paramsOverflow_ = false;
  escEarlier_ = !escThisRead_;
  if (b == '[') {
    state_ = State::Csi;
  } else if (b == 'O') {
    state_ = State::Ss3;
  } else if (!escThisRead_) {
    // The ESC came in an earlier read: it was a key of its own.
    out += '\x1b';
    state_ = State::Ground;
    ground(b, out);
  } else if (b == 0x1B) {
    out += '\x1b';
  } else if (scan::altLetter(static_cast<char>(b)) != 0) {
    extended(out, scan::altLetter(static_cast<char>(b)));
    state_ = State::Ground;
  } else if (b >= '0' && b <= '9') {
    extended(out, altDigit(b));
    state_ = State::Ground;
  } else {
    state_ = State::Ground;  // Alt with anything else: no PC key, dropped
  }
}

void KeyDecoder::csi(uint8_t b, std::string& out) {
  if (b == '[' && params_.empty()) {
    state_ = State::LinuxFunction;
  } else if (b >= 0x30 && b <= 0x3F) {
    if (params_.size() < kMaxParams)
      params_ += static_cast<char>(b);
    else
      paramsOverflow_ = true;
  } else if (b >= 0x20 && b <= 0x2F) {
    // Intermediate bytes name no key we know; the final byte still ends it.
    paramsOverflow_ = true;
  } else if (b >= 0x40 && b <= 0x7E) {
    state_ = State::Ground;
    if (!paramsOverflow_) finishCsi(b, out);
  } else {
    // A control inside a sequence cuts it off and counts as typed.
    state_ = State::Ground;
    ground(b, out);
  }
}

void KeyDecoder::finishCsi(uint8_t final, std::string& out) {
  uint8_t key = 0;
  if (final == '~') {
    int n = 0;
    for (char c : params_) {
      if (c < '0' || c > '9') break;
      // Capped: no key has a number this large, and the sum must not overflow.
      n = std::min(n * 10 + (c - '0'), 1000);
    }
    key = tildeKey(n);
  } else {
    key = letterKey(final);
  }
  if (key != 0) extended(out, key);
}

void KeyDecoder::ss3(uint8_t b, std::string& out) {
  if (b >= 0x30 && b <= 0x3F) {
    if (params_.size() < kMaxParams) params_ += static_cast<char>(b);
  } else if (b >= 0x40 && b <= 0x7E) {
    state_ = State::Ground;
    if (uint8_t key = letterKey(b); key != 0 && b != 'Z') extended(out, key);
  } else {
    state_ = State::Ground;
    ground(b, out);
  }
}

void KeyDecoder::linuxFunction(uint8_t b, std::string& out) {
  // The Linux console's F1 to F5: ESC [ [ A to E.
  state_ = State::Ground;
  if (b >= 'A' && b <= 'E') extended(out, static_cast<uint8_t>(kF1 + b - 'A'));
}

void KeyDecoder::utf8(uint8_t b, std::string& out) {
  if ((b & 0xC0) != 0x80) {
    state_ = State::Ground;
    // A lead byte alone is an 8-bit terminal's character; a character
    // broken after its lead is dropped.
    if (!continued_) character(lead_, out);
    ground(b, out);
    return;
  }
  continued_ = true;
  codePoint_ = (codePoint_ << 6) | (b & 0x3F);
  if (--utf8Left_ > 0) return;
  state_ = State::Ground;
  character(codePoint_, out);
}

void KeyDecoder::character(char32_t codePoint, std::string& out) {
  if (!textEntry_ && codePoint >= 0x80 && codePoint <= 0xFF) {
    auto key = static_cast<uint8_t>(codePoint & 0x7F);
    if (uint8_t scanCode = scan::altLetter(static_cast<char>(key))) return extended(out, scanCode);
    if (key >= '0' && key <= '9') return extended(out, altDigit(key));
  }
  if (auto ch = unicodeToCp437(codePoint); ch && *ch >= 0x80) out += static_cast<char>(*ch);
}

}  // namespace tolvo
