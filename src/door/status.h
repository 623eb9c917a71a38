// The caller's time limit and the sysop's status line.
#pragma once

#include <cstdint>

namespace tolvo {

struct Elapsed {
  int32_t hours = 0, minutes = 0, seconds = 0;
};

// A span of the steady clock in whole hours, minutes and seconds.
Elapsed elapsedOf(int64_t ms);
int16_t minutesLeft();
void statusTick();
void statusToggleHelp();
// Blanks the status line once the door is done, so that the last screen it
// leaves on the terminal does not look like a door still running.  While a
// status frame is open (the time-up lines are written from the status row
// on) the row holds text of the visit's end, and is left as it is.
void clearStatusLine();

}  // namespace tolvo
