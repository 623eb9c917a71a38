#include "platform/line/charset.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/pc/cp437.h"

namespace tolvo {

namespace {

constexpr uint8_t kNul = 0, kBel = 7, kBs = 8, kTab = 9, kLf = 10, kFormFeed = 12, kCr = 13,
                  kMusicEnd = 14, kEsc = 27;

constexpr std::string_view kClearScreen = "\x1b[2J\x1b[H";

void append(std::vector<uint8_t>& out, std::string_view bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// What a byte outside a sequence becomes: its UTF-8 bytes, stored as four so
// that one fixed-size copy writes it.  Size 0 marks ESC and form feed.
struct Glyph {
  uint8_t bytes[3];
  uint8_t size;
};
static_assert(sizeof(Glyph) == 4);

std::array<Glyph, 256> makeGlyphs() {
  std::array<Glyph, 256> table{};
  for (int b = 0; b < 256; ++b) {
    std::string utf8;
    appendUtf8(utf8, cp437ToUnicode(static_cast<uint8_t>(b)));
    Glyph& g = table[b];
    g.size = static_cast<uint8_t>(utf8.size());  // at most 3: CP437 is all in the BMP
    std::memcpy(g.bytes, utf8.data(), g.size);
  }
  for (uint8_t b : {kNul, kBel, kBs, kTab, kLf, kCr}) table[b] = Glyph{{b, 0, 0}, 1};
  table[kEsc].size = table[kFormFeed].size = 0;
  return table;
}

const std::array<Glyph, 256>& glyphs() {
  static const std::array<Glyph, 256> table = makeGlyphs();
  return table;
}

bool isFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool isParameter(uint8_t b) { return b >= 0x20 && b <= 0x3F; }  // intermediates too

}  // namespace

// ---- Utf8Encoder

void Utf8Encoder::encode(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < in.size()) {
    if (state_ != State::Ground) {
      sequenceByte(in[i++], out);
      continue;
    }
    i += ground(in.subspan(i), out);
    if (i == in.size()) break;
    if (in[i] == kFormFeed) {
      append(out, kClearScreen);
      ++i;
    } else if (size_t n = wholeSequence(in.subspan(i))) {
      out.insert(out.end(), in.begin() + i, in.begin() + i + n);
      i += n;
    } else {
      startEscape();
      ++i;
    }
  }
}

// Most sequences lie whole in one write, plain: ESC [, parameters, a final
// byte that is not the M of a tune.  Gives the length of one at in's start,
// or 0 to leave it to the byte-at-a-time path.
size_t Utf8Encoder::wholeSequence(std::span<const uint8_t> in) {
  if (in.size() < 3 || in[1] != '[' || in[2] == 'M') return 0;
  const size_t end = std::min(in.size(), 1 + kMaxSequence);
  size_t i = 2;
  while (i < end && isParameter(in[i])) ++i;
  return i < end && isFinal(in[i]) ? i + 1 : 0;
}

// Glyphs and plain controls up to the next ESC or form feed, through a
// buffer on the stack a block at a time; gives how many bytes of in it took.
size_t Utf8Encoder::ground(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  constexpr size_t kBlock = 64;
  const std::array<Glyph, 256>& table = glyphs();
  uint8_t buffer[3 * kBlock + 1];  // one spare: each glyph is copied as four bytes
  size_t i = 0;
  while (i < in.size()) {
    const size_t end = std::min(in.size(), i + kBlock);
    uint8_t* p = buffer;
    for (; i < end && table[in[i]].size != 0; ++i) {
      std::memcpy(p, &table[in[i]], sizeof(Glyph));
      p += table[in[i]].size;
    }
    out.insert(out.end(), buffer, p);
    if (i < end) break;
  }
  return i;
}

void Utf8Encoder::startEscape() {
  state_ = State::Escape;
  heldBytes_[0] = kEsc;
  held_ = 1;
  length_ = 0;
}

void Utf8Encoder::sequenceByte(uint8_t b, std::vector<uint8_t>& out) {
  // As on the emulator's screen: these act wherever they come.
  if (b == kFormFeed) {
    append(out, kClearScreen);
  } else if (b == kTab) {
    out.push_back(b);
  } else if (b == kEsc) {
    startEscape();  // what was held is dropped
  } else if (state_ == State::Escape) {
    escapeByte(b, out);
  } else if (b == kCr) {
    state_ = State::Ground;  // the sequence and the CR are dropped
  } else {
    afterBracket(b, out);
  }
}

void Utf8Encoder::afterBracket(uint8_t b, std::vector<uint8_t>& out) {
  ++length_;
  if (state_ == State::Bracket) {
    if (b == 'M') {
      state_ = State::Music;
      return;
    }
    state_ = State::Csi;
  }
  if (state_ == State::Csi)
    csiByte(b, out);
  else if (b == kMusicEnd)
    state_ = State::Ground;  // the tune is over
  // At the bound an unfinished sequence is dropped; what follows is text.
  if (state_ != State::Ground && length_ == kMaxSequence) state_ = State::Ground;
}

void Utf8Encoder::escapeByte(uint8_t b, std::vector<uint8_t>& out) {
  if (b == '[') {
    heldBytes_[held_++] = b;
    length_ = 1;
    state_ = State::Bracket;
    return;
  }
  static const std::string escGlyph = [] {
    std::string s;
    appendUtf8(s, cp437ToUnicode(kEsc));
    return s;
  }();
  append(out, escGlyph);
  state_ = State::Ground;  // the byte after the ESC is swallowed
}

void Utf8Encoder::csiByte(uint8_t b, std::vector<uint8_t>& out) {
  if (isFinal(b)) {
    out.insert(out.end(), heldBytes_, heldBytes_ + held_);
    out.push_back(b);
    state_ = State::Ground;
  } else if (isParameter(b)) {
    heldBytes_[held_++] = b;
  } else if (b == kMusicEnd) {
    state_ = State::Ground;  // ended as a tune: never sent
  }
  // Other controls and bytes from 0x7F up are left out: the emulator shows
  // nothing for them either, and they must not reach the terminal raw.
}

// ---- Utf8Decoder

void Utf8Decoder::decode(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  for (uint8_t b : in) {
    if (state_ == State::Ground) {
      ground(b, out);
      continue;
    }
    if (b < low_ || b > high_) {
      state_ = State::Ground;  // broken: dropped, and b read afresh
      ground(b, out);
      continue;
    }
    codePoint_ = (codePoint_ << 6) | (b & 0x3F);
    low_ = 0x80;
    high_ = 0xBF;
    if (--left_ > 0) continue;
    state_ = State::Ground;
    if (std::optional<uint8_t> ch = unicodeToCp437(codePoint_)) out.push_back(*ch);
  }
}

// The ranges of the first continuation byte rule out overlong forms,
// surrogates and code points past U+10FFFF.
void Utf8Decoder::ground(uint8_t b, std::vector<uint8_t>& out) {
  if (b < 0x80) {
    out.push_back(b);
    return;
  }
  low_ = 0x80;
  high_ = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    left_ = 1;
    codePoint_ = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    left_ = 2;
    codePoint_ = b & 0x0F;
    if (b == 0xE0) low_ = 0xA0;
    if (b == 0xED) high_ = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    left_ = 3;
    codePoint_ = b & 0x07;
    if (b == 0xF0) low_ = 0x90;
    if (b == 0xF4) high_ = 0x8F;
  } else {
    return;  // a continuation byte alone, or no lead byte at all: dropped
  }
  state_ = State::Tail;
}

// ---- CharsetProbe

std::string_view CharsetProbe::question() { return "\f\x1b[6n\r\xE2\x95\x90\x1b[6n"; }

// Seven blanks: the three glyphs a code page 437 terminal drew, and room for
// a terminal that printed the request as text too.
std::string_view CharsetProbe::erase() { return "\r       \r"; }

void CharsetProbe::feed(std::span<const uint8_t> in, std::vector<uint8_t>& passOn) {
  for (uint8_t b : in) {
    const bool digit = b >= '0' && b <= '9';
    switch (state_) {
      case State::Ground:
        ground(b, passOn);
        break;
      case State::Escape:
        if (b == '[') {
          heldBytes_[held_++] = b;
          state_ = State::Bracket;
        } else {
          giveBack(b, passOn);
        }
        break;
      case State::Bracket:
      case State::Row:
        if (b == ';' && state_ == State::Row) {
          state_ = State::Column;
          column_ = 0;
          digits_ = 0;
        } else if (!digit || digits_ == kMaxDigits) {
          giveBack(b, passOn);
          break;
        } else {
          if (state_ == State::Bracket) rowRead_ = 0;
          state_ = State::Row;
          rowRead_ = 10 * rowRead_ + (b - '0');
          ++digits_;
        }
        heldBytes_[held_++] = b;
        break;
      case State::Column:
        if (b == 'R' && digits_ > 0) {
          replied();
          held_ = 0;  // the reply goes no further
          state_ = State::Ground;
        } else if (!digit || digits_ == kMaxDigits) {
          giveBack(b, passOn);
        } else {
          column_ = 10 * column_ + (b - '0');
          ++digits_;
          heldBytes_[held_++] = b;
        }
        break;
    }
  }
}

// The replies come in the order of the questions: the form feed's, then the
// character's; any later one answers nothing.
void CharsetProbe::replied() {
  if (replies_ == 2) return;  // counted no further: the filter of late ones sees them all
  ++replies_;
  if (replies_ == 1) {
    row_ = rowRead_;
  } else if (replies_ == 2) {
    result_ = column_ == 2 ? Charset::Utf8 : Charset::Cp437;
    answered_ = column_;
  }
}

void CharsetProbe::flush(std::vector<uint8_t>& passOn) {
  passOn.insert(passOn.end(), heldBytes_, heldBytes_ + held_);
  held_ = 0;
  state_ = State::Ground;
}

void CharsetProbe::ground(uint8_t b, std::vector<uint8_t>& passOn) {
  if (b != kEsc) {
    passOn.push_back(b);
    return;
  }
  heldBytes_[0] = b;
  held_ = 1;
  digits_ = 0;
  state_ = State::Escape;
}

// Not a reply after all: what was held goes on as typed, and b is read afresh
// (it may be the ESC of the reply).
void CharsetProbe::giveBack(uint8_t b, std::vector<uint8_t>& passOn) {
  flush(passOn);
  ground(b, passOn);
}

}  // namespace tolvo
