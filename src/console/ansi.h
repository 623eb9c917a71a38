// The local ANSI emulator: interprets the local copy of output on the
// sysop's screen so that it shows what the caller's terminal shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/music.h"
#include "platform/pc/screen.h"

namespace tolvo {

// Where the emulator stands between two bytes: in text, just after an ESC,
// or inside a sequence whose characters it collects.
enum class AnsiParse : uint8_t { Ground, Escape, Sequence };

struct AnsiState {
  AnsiParse parse = AnsiParse::Ground;
  std::string sequence;  // after the ESC, "[" included; at most 255
  uint16_t savedColumn = 0, savedRow = 0;
  bool blinkOn = false;  // shared with the output layer
  bool bold = false;
  bool resetSeen = false;
  bool anyAttribute = false;
  bool foreSet = false;
  bool backSet = false;
  uint16_t lastAnsiFore = 7;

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
