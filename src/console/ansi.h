// The local ANSI emulator: interprets the local copy of output on the
// sysop's screen so that it shows what the caller's terminal shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/music.h"
#include "platform/pc/screen.h"

namespace tolvo {

// Where the emulator stands between two bytes: in text, just after an ESC,
// or inside a sequence whose characters it collects.
enum class AnsiParse : uint8_t { Ground, Escape, Sequence };

// What the colour command keeps between commands, in one word (8 bytes),
// so that it is taken and put back whole.
struct AnsiColours {
  bool blinkOn = false;  // shared with the output layer
  bool bold = false;
  bool resetSeen = false;
  bool anyAttribute = false;
  bool foreSet = false;
  bool backSet = false;
  uint16_t lastAnsiFore = 7;
};
static_assert(sizeof(AnsiColours) == 8);

// The colour commands seen lately, each with the colours and the screen
// attribute it found and those it made: the door's screens and ANSI art use
// a few over and over, so most are looked up instead of worked out again.
// A cache of what a command does, no part of the emulator's meaning.
struct ColourMemo {
  struct Entry {
    uint64_t parameters[2] = {0, 0};  // the bytes between "[" and "m", zero-padded
    uint64_t found = 0;               // the colours, attribute and length found; 0: empty
    uint64_t made = 0;                // the colours and attribute made
  };
  static constexpr int kBits = 9;  // two ways in each of 256 sets
  static constexpr size_t kEntries = size_t{1} << kBits;
  std::array<Entry, kEntries> entries{};
};

struct AnsiState {
  AnsiParse parse = AnsiParse::Ground;
  std::string sequence;  // after the ESC, "[" included; at most 255
  uint16_t savedColumn = 0, savedRow = 0;
  AnsiColours colours;
  ColourMemo colourMemo;

  bool inEscape() const { return parse != AnsiParse::Ground; }
};

// The one instance, for the whole run.
AnsiState& ansiState();

// Interprets text on the screen it is given, in the state it is given, which
// carries over from call to call, so a sequence may be split across them;
// the tunes in it go to its music player.
class AnsiEmulator {
 public:
  AnsiEmulator(AnsiState& state, TextScreen& screen, MusicPlayer music)
      : state_(state), screen_(screen), music_(music) {}
  void write(std::string_view text);
  // No sequence, no blink or bold, the music settings back to their defaults.
  void reset();
  // A sequence begun and not finished is dropped: the next byte is text again.
  void cancelSequence();

 private:
  AnsiState& state_;
  TextScreen& screen_;
  MusicPlayer music_;
};

}  // namespace tolvo
