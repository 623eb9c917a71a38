// ANSI music: the tune between ESC [ M and Ctrl-N, played on the speaker.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/speaker.h"
#include "platform/waiter.h"

namespace tolvo {

// Exact, so that durations cut to whole milliseconds come out as computed by
// hand (an eighth at tempo 60 is 500 ms, never 499).
struct Fraction {
  int64_t num = 0;
  int64_t den = 1;
};

struct MusicSettings {
  int octave = 4;                    // 0..6
  Fraction articulation{7, 8};       // part of a note that sounds
  Fraction noteLength{1, 4};         // of a whole note
  Fraction beatMs{60000, 120};       // per quarter note: 60000 / tempo
};

// The one instance, for the whole run.
MusicSettings& musicSettings();

// Plays tunes on the speaker it is given, keeping time with the waiter's
// pauses, in the settings it is given (which carry over from tune to tune).
class MusicPlayer {
 public:
  MusicPlayer(MusicSettings& settings, Speaker& speaker, Waiter& waiter)
      : settings_(settings), speaker_(speaker), waiter_(waiter) {}
  // The tune's text, without ESC [ M and Ctrl-N; the speaker is off after.
  void play(std::string_view text);
  // The settings back to their defaults.
  void reset() { settings_ = MusicSettings{}; }

 private:
  MusicSettings& settings_;
  Speaker& speaker_;
  Waiter& waiter_;
};

}  // namespace tolvo
