#include "console/music.h"

namespace tolvo {

MusicSettings& musicSettings() {
  static MusicSettings settings;
  return settings;
}

void musicReset() { musicSettings() = MusicSettings{}; }

// Stand-in until the player lands.
void playMusic(std::string_view) {}

}  // namespace tolvo
