// ANSI music: the tune between ESC [ M and Ctrl-N, played on the speaker.
#pragma once

#include <string_view>

namespace tolvo {

struct MusicSettings {
  int octave = 4;
  double articulation = 7.0 / 8.0;
  double noteLength = 1.0 / 4.0;
  double beatMs = 500.0;
};

MusicSettings& musicSettings();

void playMusic(std::string_view text);
void musicReset();

}  // namespace tolvo
