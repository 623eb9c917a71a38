// ANSI music: the tune between ESC [ M and Ctrl-N, played on the speaker.
#pragma once

#include <cstdint>
#include <string_view>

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

void playMusic(std::string_view text);
void musicReset();

}  // namespace tolvo
