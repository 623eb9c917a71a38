#include "console/ansi.h"

#include "console/music.h"
#include "platform/platform.h"

namespace tolvo {

AnsiState& ansiState() {
  static AnsiState state;
  return state;
}

// Stand-in until the emulator lands: plain text.
void ansiWrite(std::string_view text) { localScreen().write(text); }

void ansiReset() {
  AnsiState& s = ansiState();
  s.inEscape = false;
  s.sequence.clear();
  s.blinkOn = false;
  s.bold = false;
  musicReset();
}

}  // namespace tolvo
