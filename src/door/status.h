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

}  // namespace tolvo
