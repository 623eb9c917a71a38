// The local ANSI emulator.  It shows what the door's own screens send, the
// way a PC BBS terminal of the time did, and departs from ANSI X3.64 on
// purpose:
// - form feed (12) clears the window and homes the cursor, even inside a
//   sequence; tab writes blanks up to the next multiple of 8;
// - bytes 0x80 to 0xFF and every control other than CR, LF, BS and BEL are
//   code page 437 glyphs; writing the last column wraps at once;
// - ESC followed by anything but "[" shows the ESC glyph and swallows that
//   byte; a CR inside a sequence drops the sequence; an ESC inside one
//   starts over without forgetting what was collected;
// - a parameter is one or two digits, a third digit starts the next one;
// - "J" is the colour command like "m", so "\e[2J" clears through parameter
//   2 and "\e[J" turns the colour bright; "\e[m" and "\e[1m" brighten too;
// - "s" and "u" save and restore the cursor; "B" stops at row 25 whatever
//   the window; moves that would leave the screen do nothing at all;
// - ESC [ M ... Ctrl-N is a tune for the speaker;
// - a sequence is kept to 255 characters; one cut short before its final
//   character is written out as text with a line end.
#include "console/ansi.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "common/colors.h"
#include "console/music.h"

namespace tolvo {

namespace {

constexpr size_t kMaxSequence = 255;
constexpr uint8_t kFormFeed = 12, kTab = 9, kEsc = 27, kCr = 13, kMusicEnd = 14;

// PC colour for each ANSI colour number, normal and bright.
constexpr std::array<std::array<uint8_t, 8>, 2> ansiToPc = [] {
  std::array<std::array<uint8_t, 8>, 2> t{};
  for (int i = 0; i < 8; ++i) {
    t[0][i] = static_cast<uint8_t>(pcColorOf(i));
    t[1][i] = static_cast<uint8_t>(pcColorOf(i) + 8);
  }
  return t;
}();

// What a byte means to the emulator, as bits, so that one lookup decides.
enum : uint8_t {
  kNotGlyph = 1,      // outside a sequence: not simply a glyph for a cell
  kFinal = 2,         // ends a sequence
  kBreaksInside = 4,  // form feed, tab, ESC, CR: act inside a sequence too
};

constexpr std::array<uint8_t, 256> byteClass = [] {
  std::array<uint8_t, 256> t{};
  for (uint8_t b : {'\r', '\n', '\b', '\a'}) t[b] |= kNotGlyph;
  for (uint8_t b : {kFormFeed, kTab, kEsc, kCr}) t[b] |= kNotGlyph | kBreaksInside;
  for (uint8_t b : {'A', 'B', 'C', 'D', 'H', 'J', 'K', 'f', 'k', 'm', 's', 'u'}) t[b] |= kFinal;
  t[kMusicEnd] |= kFinal;
  return t;
}();

uint8_t classOf(char c) { return byteClass[static_cast<uint8_t>(c)]; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One or two digits at pos, stepping past them; `none` when no digit is there.
inline int readParameter(std::string_view s, size_t& pos, int none) {
  if (pos >= s.size() || !isDigit(s[pos])) return none;
  int v = s[pos++] - '0';
  if (pos < s.size() && isDigit(s[pos])) v = 10 * v + (s[pos++] - '0');
  return v;
}

// The screen attribute as the colour command builds it up, written back once;
// the same bits as TextScreen::setTextColor and setTextBackground give.
struct Attribute {
  uint8_t bits;
  void fore(int pcColour, bool blink) {
    bits = static_cast<uint8_t>((bits & 0x70) | (blink ? 0x80 : 0) | pcColour);
  }
  void back(int pcColour) { bits = static_cast<uint8_t>((bits & 0x8F) | pcColour << 4); }
};

// Colours first: they are most of what arrives.  True for the clear.
bool applyParameter(AnsiColours& a, TextScreen& screen, Attribute& attr, unsigned v) {
  if (v - 30 < 8) {
    a.anyAttribute = a.foreSet = true;
    a.lastAnsiFore = static_cast<uint16_t>(v - 30);
    attr.fore(ansiToPc[a.bold][a.lastAnsiFore], a.blinkOn);
  } else if (v - 40 < 8) {
    a.anyAttribute = a.backSet = true;
    attr.back(ansiToPc[0][v - 40]);
  } else if (v == 0) {
    a.anyAttribute = a.resetSeen = true;
    a.blinkOn = a.bold = false;
  } else if (v == 1) {
    a.bold = true;
  } else if (v == 2) {
    screen.setTextAttr(attr.bits);  // the clear uses the colour so far
    screen.clrScr();
    a.anyAttribute = true;
    return true;
  } else if (v == 5) {
    a.blinkOn = a.anyAttribute = true;
  }
  return false;
}

// Bold or blink given without a colour act on the last colour set; a reset
// without one goes back to light grey on black.  The first six steps all
// need the reset, hence the one test around them.
void finishColour(AnsiColours& a, Attribute& attr) {
  const uint8_t* normal = ansiToPc[0].data();
  const uint8_t* bright = ansiToPc[1].data();
  if (a.resetSeen) {
    if (!a.foreSet && !a.backSet) {
      attr.fore(7, false);
      attr.back(0);
      a.lastAnsiFore = 7;
    }
    if (a.backSet && !a.foreSet) {
      attr.fore(7, false);
      a.lastAnsiFore = 7;
    }
    if (a.bold && !a.foreSet) attr.fore(bright[a.lastAnsiFore], false);
    if (a.blinkOn && !a.foreSet) attr.fore(normal[a.lastAnsiFore], true);
    if (a.blinkOn && a.bold && !a.foreSet) attr.fore(bright[a.lastAnsiFore], true);
    if (a.foreSet && !a.backSet) attr.back(0);
  }
  if (!a.anyAttribute) attr.fore(bright[a.lastAnsiFore], false);
  if (a.bold && !a.foreSet) attr.fore(bright[a.lastAnsiFore], false);
  a.resetSeen = a.anyAttribute = a.foreSet = a.backSet = false;
}

unsigned digitValue(char c) { return static_cast<unsigned>(c - '0'); }  // above 9: no digit

// Parameters between the "[" and the command: one or two digits each, every
// other character skipped.  True when one of them cleared the screen.
bool colourCommand(AnsiState& state, TextScreen& screen, std::string_view s) {
  bool cleared = false;
  AnsiColours a = state.colours;  // a local copy stays in registers through the loop
  Attribute attr{screen.textAttr()};
  const char* p = s.data() + 1;
  const char* end = s.data() + s.size() - 1;
  while (p < end) {
    unsigned v = digitValue(*p++);
    if (v > 9) continue;
    // *end is the command, never a digit, so these may look one past the
    // parameters; a separator seen here is stepped over at once.
    unsigned next = digitValue(*p);
    if (next <= 9) {
      v = 10 * v + next;
      next = digitValue(*++p);
    }
    if (next > 9) ++p;
    cleared |= applyParameter(a, screen, attr, v);
  }
  finishColour(a, attr);
  state.colours = a;
  screen.setTextAttr(attr.bits);
  return cleared;
}

// The colours as the memo keeps them, one word: the bytes of AnsiColours
// (each flag 0 or 1, the last colour 0 to 7 in the low one of its two) with
// the screen's attribute in the top byte and, when found, the length of the
// parameters in spare bits of the second.  0, and no memo, where the bytes
// lie the other way round or the last colour is none of the eight (never
// the case after a command).
constexpr int kAttrShift = 56, kLengthShift = 9;
constexpr uint64_t kNotColours = uint64_t{0xFF} << kAttrShift | uint64_t{0x1F} << kLengthShift;

uint64_t packedColours(const AnsiColours& c, uint8_t attr, size_t length) {
  if (std::endian::native != std::endian::little || c.lastAnsiFore > 7) return 0;
  return std::bit_cast<uint64_t>(c) | uint64_t{attr} << kAttrShift |
         static_cast<uint64_t>(length + 1) << kLengthShift;
}

void unpackColours(uint64_t made, AnsiColours& c, TextScreen& screen) {
  screen.setTextAttr(static_cast<uint8_t>(made >> kAttrShift));
  c = std::bit_cast<AnsiColours>(made & ~kNotColours);
}

uint64_t load8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// The bytes to keep of each of the two words for a length of 0 to 16.
struct WordMasks {
  uint64_t low, high;
};
constexpr std::array<WordMasks, 17> kWordMasks = [] {
  std::array<WordMasks, 17> t{};
  for (size_t n = 0; n <= 16; ++n) {
    for (size_t b = 0; b < n; ++b) (b < 8 ? t[n].low : t[n].high) |= uint64_t{0xFF} << (8 * (b % 8));
  }
  return t;
}();

// The parameter bytes, zero-padded to 16; at most 16 of them.
void parameterWords(std::string_view text, size_t from, size_t length, uint64_t (&words)[2]) {
  if (std::endian::native == std::endian::little && from + 16 <= text.size()) {
    words[0] = load8(text.data() + from) & kWordMasks[length].low;
    words[1] = load8(text.data() + from + 8) & kWordMasks[length].high;
    return;
  }
  words[0] = words[1] = 0;
  std::memcpy(words, text.data() + from, length);
}

// The colour command sequence ("[" parameters "m"), its parameters as the
// words keep them: looked up when it was seen with this state, else worked
// out (and kept, unless it cleared the screen).  The byte order of the
// words does not matter: they are only compared.
// Worked out, and kept unless it cleared the screen: way[0] then holds it.
[[gnu::noinline]] void memoMiss(AnsiState& a, TextScreen& screen, std::string_view sequence,
                                const uint64_t (&words)[2], uint64_t found, ColourMemo::Entry* way) {
  if (colourCommand(a, screen, sequence)) return;
  way[1] = way[0];
  way[0] = {{words[0], words[1]}, found, packedColours(a.colours, screen.textAttr(), 0)};
}

[[gnu::always_inline]] inline void memoColour(AnsiState& a, TextScreen& screen, std::string_view sequence,
                                              const uint64_t (&words)[2]) {
  uint64_t found = packedColours(a.colours, screen.textAttr(), sequence.size() - 2);
  if (found == 0) {
    colourCommand(a, screen, sequence);
    return;
  }
  uint64_t h = (words[0] + words[1] * 3 + (found ^ found >> 29)) * 0x9E3779B97F4A7C15;
  // Two ways, both looked at without a branch between them; a new entry
  // goes first, the one it displaces second.
  ColourMemo::Entry* way = &a.colourMemo.entries[(h >> (64 - ColourMemo::kBits)) & ~size_t{1}];
  auto matches = [&](const ColourMemo::Entry& e) {
    return ((e.found ^ found) | (e.parameters[0] ^ words[0]) | (e.parameters[1] ^ words[1])) == 0;
  };
  bool first = matches(way[0]), second = matches(way[1]);
  if (first | second)
    unpackColours(first ? way[0].made : way[1].made, a.colours, screen);
  else
    memoMiss(a, screen, sequence, words, found, way);
}

// The same for one found whole at text[start] up to end.
void memoColour(AnsiState& a, TextScreen& screen, std::string_view text, size_t start, size_t end) {
  std::string_view sequence(text.data() + start, end - start);
  size_t length = sequence.size() - 2;
  if (length > 16) {
    colourCommand(a, screen, sequence);
    return;
  }
  uint64_t words[2];
  parameterWords(text, start + 1, length, words);
  memoColour(a, screen, sequence, words);
}

void cursorCommand(AnsiState& a, TextScreen& screen, std::string_view s) {
  int col = screen.whereX(), row = screen.whereY();
  size_t pos = 1;
  int n = readParameter(s, pos, 1);
  switch (s.back()) {
    case 'A':
      if (row - n >= 1) screen.gotoXY(col, row - n);
      break;
    case 'B':
      if (row + n <= 25) screen.gotoXY(col, row + n);
      break;
    case 'C':
      if (col + n <= TextScreen::kColumns) screen.gotoXY(col + n, row);
      break;
    case 'D':
      if (col - n >= 1) screen.gotoXY(col - n, row);
      break;
    case 's':
      a.savedColumn = static_cast<uint16_t>(col);
      a.savedRow = static_cast<uint16_t>(row);
      break;
    case 'u':
      screen.gotoXY(a.savedColumn, a.savedRow);
      break;
  }
}

void positionCommand(TextScreen& screen, std::string_view s) {
  size_t command = s.size() - 1;
  size_t pos = 1;
  int row = readParameter(s, pos, 1);
  ++pos;  // one separator
  int col = pos < command ? readParameter(s, pos, 1) : 1;
  screen.gotoXY(col, row);
}

// s is everything after the ESC: "[", the parameters and the command.
void executeSequence(AnsiState& a, TextScreen& screen, MusicPlayer& music, std::string_view s) {
  switch (s.back()) {
    case 'm':
    case 'J':
      colourCommand(a, screen, s);
      break;
    case 'k':
    case 'K':
      screen.clrEol();
      break;
    case 'H':
    case 'f':
      positionCommand(screen, s);
      break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 's':
    case 'u':
      cursorCommand(a, screen, s);
      break;
    case kMusicEnd:
      music.play(s.size() > 3 ? s.substr(2, s.size() - 3) : std::string_view{});
      break;
    default:  // cut short at the limit: shown as it came
      screen.write(s);
      screen.write("\r\n");
  }
}

void writeTab(TextScreen& screen) {
  do screen.writeChar(' ');
  while (screen.whereX() % 8 != 0);
}

void clearSequence(AnsiState& a) {
  a.parse = AnsiParse::Ground;
  a.sequence.clear();
}

// ESC and anything but "[": no sequence after all, and bold and blink go.
void abandonSequence(AnsiState& a) {
  a.colours.blinkOn = a.colours.bold = false;
  clearSequence(a);
}

// One byte, the general way; every state change of the emulator is here.
void step(AnsiState& a, TextScreen& screen, MusicPlayer& music, uint8_t b) {
  if (b == kFormFeed) {
    screen.clrScr();
  } else if (b == kTab) {
    writeTab(screen);
  } else if (b == kEsc) {
    a.parse = AnsiParse::Escape;  // inside a sequence: what was collected stays
  } else if (a.parse == AnsiParse::Ground) {
    screen.writeChar(b);
  } else if (a.parse == AnsiParse::Escape && b != '[') {
    abandonSequence(a);
    screen.writeChar(kEsc);  // not a control of the screen: its glyph
  } else {
    a.parse = AnsiParse::Sequence;
    if (a.sequence.size() < kMaxSequence) a.sequence += static_cast<char>(b);  // the rest is dropped
    if (b == kCr) {
      clearSequence(a);
    } else if (byteClass[b] & kFinal) {
      a.parse = AnsiParse::Ground;
      executeSequence(a, screen, music, a.sequence);
      a.sequence.clear();
    }
  }
}

// Eight bytes at a time where the byte order allows: the loops below find
// the end of a run with a mask and a bit count instead of a branch per byte.
constexpr bool kWordScan = std::endian::native == std::endian::little;
constexpr uint64_t kEachByte = 0x0101010101010101;

size_t firstFlagged(uint64_t mask) { return static_cast<size_t>(std::countr_zero(mask)) >> 3; }

// The end of the run of glyphs starting at i.  Every byte that is not a
// glyph is below 32, so a word with no byte below 32 is all glyphs (the
// lowest flag of the test is exact: borrows only travel upwards).
size_t glyphRunEnd(std::string_view text, size_t i) {
  const size_t n = text.size();
  if constexpr (kWordScan) {
    while (i + 8 <= n) {
      uint64_t x = load8(text.data() + i);
      uint64_t below32 = (x - 0x20 * kEachByte) & ~x & (0x80 * kEachByte);
      if (below32 == 0) {
        i += 8;
        continue;
      }
      i += firstFlagged(below32);
      if (classOf(text[i]) & kNotGlyph) return i;
      ++i;  // a control that is a glyph here, such as Ctrl-N
    }
  }
  while (i < n && !(classOf(text[i]) & kNotGlyph)) ++i;
  return i;
}

// A run of 1 to 8 glyphs at i that a byte that is no glyph ends, stored at
// once when its cells fit the row; 0 for any other (the general way).
size_t shortGlyphRun(TextScreen& screen, std::string_view text, size_t i) {
  if (!kWordScan || i + 9 > text.size()) return 0;
  uint64_t x = load8(text.data() + i);
  uint64_t below32 = (x - 0x20 * kEachByte) & ~x & (0x80 * kEachByte);
  size_t count = below32 ? firstFlagged(below32) : 8;
  if (count == 0 || !(classOf(text[i + count]) & kNotGlyph)) return 0;
  return screen.writeGlyphWord(x, count) ? count : 0;
}

// The first byte from i before end that is not a parameter character
// (digits, ";" and the rest of 0x30 to 0x3F).
size_t parametersEnd(std::string_view text, size_t i, size_t end) {
  if constexpr (kWordScan) {
    for (; i + 8 <= end; i += 8) {
      uint64_t other = (load8(text.data() + i) ^ 0x30 * kEachByte) & (0xF0 * kEachByte);
      if (other) return i + firstFlagged(other);
    }
  }
  while (i < end && (static_cast<uint8_t>(text[i]) & 0xF0) == 0x30) ++i;
  return i;
}

// At an ESC with nothing collected, the most common of all: a colour command
// of at most 7 parameter bytes, whole in text, done at once from one word;
// 0 for anything else.
size_t shortColourCommand(AnsiState& a, TextScreen& screen, std::string_view text, size_t esc) {
  if (!kWordScan || esc + 10 > text.size() || text[esc + 1] != '[') return 0;
  uint64_t x = load8(text.data() + esc + 2);
  uint64_t other = (x ^ 0x30 * kEachByte) & (0xF0 * kEachByte);  // not a parameter byte
  if (other == 0) return 0;
  size_t length = firstFlagged(other);
  size_t end = esc + 2 + length;
  if (text[end] != 'm') return 0;
  a.parse = AnsiParse::Ground;
  const uint64_t words[2] = {x & kWordMasks[length].low, 0};
  memoColour(a, screen, std::string_view(text.data() + esc + 1, length + 2), words);
  return end + 1;
}

// At an ESC with nothing collected: when the whole sequence up to its final
// character lies in text with none of form feed, tab, ESC or CR inside and
// within the limit, run it from the text and give the position after it.
size_t wholeSequence(AnsiState& a, TextScreen& screen, MusicPlayer& music, std::string_view text,
                     size_t esc) {
  size_t start = esc + 1;
  if (start >= text.size() || text[start] != '[') return 0;
  size_t end = std::min(text.size(), start + kMaxSequence);
  for (size_t i = start + 1; (i = parametersEnd(text, i, end)) < end; ++i) {
    uint8_t c = classOf(text[i]);
    if (c & kFinal) {
      a.parse = AnsiParse::Ground;
      std::string_view sequence(text.data() + start, i + 1 - start);
      if (text[i] == 'm')  // by far the most common: straight to it
        memoColour(a, screen, text, start, i + 1);
      else
        executeSequence(a, screen, music, sequence);
      return i + 1;
    }
    if (c & kBreaksInside) return 0;
  }
  return 0;
}

}  // namespace

void AnsiEmulator::write(std::string_view text) {
  AnsiState& a = state_;
  TextScreen& screen = screen_;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    if (a.parse == AnsiParse::Ground) {
      if (size_t count = shortGlyphRun(screen, text, i)) {
        i += count;  // on a byte that is no glyph
      } else if (size_t run = glyphRunEnd(text, i); run > i) {
        screen.writeGlyphs(std::string_view(text.data() + i, run - i));  // within text
        i = run;
        if (i == n) break;
      }
    }
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (b == kEsc && a.sequence.empty()) {
      if (size_t next = shortColourCommand(a, screen, text, i)) {
        i = next;
        continue;
      }
      if (size_t next = wholeSequence(a, screen, music_, text, i)) {
        i = next;
        continue;
      }
    }
    step(a, screen, music_, b);
    ++i;
  }
}

void AnsiEmulator::reset() {
  clearSequence(state_);
  state_.colours.blinkOn = false;
  state_.colours.bold = false;
  music_.reset();
}

void AnsiEmulator::cancelSequence() { clearSequence(state_); }

namespace {
AnsiState theAnsiState;
}  // namespace

AnsiState& ansiState() { return theAnsiState; }

}  // namespace tolvo
