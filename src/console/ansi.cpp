// The local ANSI emulator.  It shows what the door's own screens send, the
// way a PC BBS terminal of the time did, and departs from ANSI X3.64 on
// purpose:
// - form feed (12) clears the window and homes the cursor, even inside a
//   sequence; tab writes blanks up to the next multiple of 8;
// - bytes 0x80 to 0xFF and every control other than CR, LF, BS and BEL are
//   code page 437 glyphs; writing the last column wraps at once;
// - ESC followed by anything but "[" shows the ESC glyph and swallows that
//   byte; a CR inside a sequence drops the sequence;
// - a parameter is one or two digits, a third digit starts the next one;
// - "J" is the colour command like "m", so "\e[2J" clears through parameter
//   2 and "\e[J" turns the colour bright; "\e[m" and "\e[1m" brighten too;
// - "s" and "u" save and restore the cursor; "B" stops at row 25 whatever
//   the window; moves that would leave the screen do nothing at all;
// - ESC [ M ... Ctrl-N is a tune for the speaker;
// - a sequence is kept to 255 characters; one cut short before its final
//   character is written out as text with a line end.
#include "console/ansi.h"

#include <array>

#include "console/music.h"
#include "platform/platform.h"

namespace tolvo {

AnsiState& ansiState() {
  static AnsiState state;
  return state;
}

namespace {

constexpr size_t kMaxSequence = 255;
constexpr uint8_t kFormFeed = 12, kTab = 9, kEsc = 27, kCr = 13, kMusicEnd = 14;

// PC colour for each ANSI colour number, normal and bright.
constexpr uint8_t ansiToPc[2][8] = {{0, 4, 2, 6, 1, 5, 3, 7}, {8, 12, 10, 14, 9, 13, 11, 15}};

enum ByteClass : uint8_t {
  kGlyph,     // goes straight into a cell
  kScreenCtl, // CR, LF, BS, BEL: the screen handles them
  kSpecial,   // form feed, tab, ESC: handled here, in or out of a sequence
};

constexpr std::array<ByteClass, 256> byteClasses = [] {
  std::array<ByteClass, 256> t{};
  for (uint8_t b : {'\r', '\n', '\b', '\a'}) t[b] = kScreenCtl;
  for (uint8_t b : {kFormFeed, kTab, kEsc}) t[b] = kSpecial;
  return t;
}();

constexpr std::array<bool, 256> finals = [] {
  std::array<bool, 256> t{};
  for (uint8_t b : {'A', 'B', 'C', 'D', 'H', 'J', 'K', 'f', 'k', 'm', 's', 'u'}) t[b] = true;
  t[kMusicEnd] = true;
  return t;
}();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One or two digits at pos, stepping past them; `none` when no digit is there.
int readParameter(std::string_view s, size_t& pos, int none) {
  if (pos >= s.size() || !isDigit(s[pos])) return none;
  int v = s[pos++] - '0';
  if (pos < s.size() && isDigit(s[pos])) v = 10 * v + (s[pos++] - '0');
  return v;
}

void setFore(int pcColour, bool blink) { localScreen().setTextColor(blink ? pcColour + 128 : pcColour); }

void applyParameter(AnsiState& a, int v) {
  TextScreen& screen = localScreen();
  if (v == 0) {
    a.anyAttribute = a.resetSeen = true;
    a.blinkOn = a.bold = false;
  } else if (v == 1) {
    a.bold = true;
  } else if (v == 2) {
    screen.clrScr();
    a.anyAttribute = true;
  } else if (v == 5) {
    a.blinkOn = a.anyAttribute = true;
  } else if (v >= 30 && v <= 37) {
    a.anyAttribute = a.foreSet = true;
    a.lastAnsiFore = static_cast<uint16_t>(v - 30);
    setFore(ansiToPc[a.bold][a.lastAnsiFore], a.blinkOn);
  } else if (v >= 40 && v <= 47) {
    a.anyAttribute = a.backSet = true;
    screen.setTextBackground(ansiToPc[0][v - 40]);
  }
}

// Bold or blink given without a colour act on the last colour set; a reset
// without one goes back to light grey on black.
void finishColour(AnsiState& a) {
  TextScreen& screen = localScreen();
  const uint8_t* normal = ansiToPc[0];
  const uint8_t* bright = ansiToPc[1];
  if (a.resetSeen && !a.foreSet && !a.backSet) {
    screen.setTextColor(7);
    screen.setTextBackground(0);
    a.lastAnsiFore = 7;
  }
  if (a.resetSeen && a.backSet && !a.foreSet) {
    screen.setTextColor(7);
    a.lastAnsiFore = 7;
  }
  if (a.resetSeen && a.bold && !a.foreSet) setFore(bright[a.lastAnsiFore], false);
  if (a.resetSeen && a.blinkOn && !a.foreSet) setFore(normal[a.lastAnsiFore], true);
  if (a.resetSeen && a.blinkOn && a.bold && !a.foreSet) setFore(bright[a.lastAnsiFore], true);
  if (a.resetSeen && a.foreSet && !a.backSet) screen.setTextBackground(0);
  if (!a.anyAttribute) setFore(bright[a.lastAnsiFore], false);
  if (a.bold && !a.foreSet) setFore(bright[a.lastAnsiFore], false);
  a.resetSeen = a.anyAttribute = a.foreSet = a.backSet = false;
}

void colourCommand(AnsiState& a, std::string_view s) {
  std::string_view params = s.substr(0, s.size() - 1);
  size_t pos = 1;
  while (pos < params.size()) {
    if (isDigit(params[pos]))
      applyParameter(a, readParameter(params, pos, 0));
    else
      ++pos;
  }
  finishColour(a);
}

void cursorCommand(AnsiState& a, std::string_view s) {
  TextScreen& screen = localScreen();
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

void positionCommand(std::string_view s) {
  size_t command = s.size() - 1;
  size_t pos = 1;
  int row = readParameter(s, pos, 1);
  ++pos;  // one separator
  int col = pos < command ? readParameter(s, pos, 1) : 1;
  localScreen().gotoXY(col, row);
}

// s is everything after the ESC: "[", the parameters and the command.
void executeSequence(AnsiState& a, std::string_view s) {
  switch (s.back()) {
    case 'k':
    case 'K':
      localScreen().clrEol();
      break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 's':
    case 'u':
      cursorCommand(a, s);
      break;
    case 'H':
    case 'f':
      positionCommand(s);
      break;
    case 'm':
    case 'J':
      colourCommand(a, s);
      break;
    case kMusicEnd:
      playMusic(s.size() > 3 ? s.substr(2, s.size() - 3) : std::string_view{});
      break;
    default:  // cut short at the limit: shown as it came
      localScreen().write(s);
      localScreen().write("\r\n");
  }
}

void writeTab(TextScreen& screen) {
  do screen.writeChar(' ');
  while (screen.whereX() % 8 != 0);
}

void abandonSequence(AnsiState& a) {
  a.blinkOn = a.bold = false;
  a.inEscape = a.justEscaped = false;
  a.sequence.clear();
}

// One byte, the general way; every state change of the emulator is here.
void step(AnsiState& a, TextScreen& screen, uint8_t b) {
  if (b == kFormFeed) {
    screen.clrScr();
  } else if (b == kTab) {
    writeTab(screen);
  } else if (b == kEsc) {
    a.inEscape = a.justEscaped = true;
  } else if (!a.inEscape) {
    screen.writeChar(b);
  } else if (a.justEscaped && b != '[') {
    abandonSequence(a);
    screen.writeChar(kEsc);  // not a control of the screen: its glyph
  } else {
    a.justEscaped = false;
    if (a.sequence.size() < kMaxSequence) a.sequence += static_cast<char>(b);  // the rest is dropped
    if (b == kCr) {
      a.inEscape = false;
      a.sequence.clear();
    } else if (finals[b]) {
      a.inEscape = false;
      executeSequence(a, a.sequence);
      a.sequence.clear();
    }
  }
}

// At an ESC with nothing collected: when the whole sequence up to its final
// character lies in text with none of form feed, tab, ESC or CR inside and
// within the limit, run it from the text and give the position after it.
size_t wholeSequence(AnsiState& a, std::string_view text, size_t esc) {
  size_t start = esc + 1;
  if (start >= text.size() || text[start] != '[') return 0;
  size_t end = std::min(text.size(), start + kMaxSequence);
  for (size_t i = start + 1; i < end; ++i) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (finals[b]) {
      a.inEscape = a.justEscaped = false;
      executeSequence(a, text.substr(start, i + 1 - start));
      return i + 1;
    }
    if (byteClasses[b] == kSpecial || b == kCr) return 0;
  }
  return 0;
}

}  // namespace

void ansiWrite(std::string_view text) {
  AnsiState& a = ansiState();
  TextScreen& screen = localScreen();
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    if (!a.inEscape) {
      size_t run = i;
      while (run < n && byteClasses[static_cast<uint8_t>(text[run])] == kGlyph) ++run;
      if (run > i) {
        screen.writeGlyphs(text.substr(i, run - i));
        i = run;
        continue;
      }
    }
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (b == kEsc && a.sequence.empty()) {
      if (size_t next = wholeSequence(a, text, i)) {
        i = next;
        continue;
      }
    }
    step(a, screen, b);
    ++i;
  }
}

void ansiReset() {
  AnsiState& s = ansiState();
  s.inEscape = false;
  s.justEscaped = false;
  s.sequence.clear();
  s.blinkOn = false;
  s.bold = false;
  musicReset();
}

}  // namespace tolvo
