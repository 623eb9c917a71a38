// The caller's time limit and the sysop's status line.
#pragma once

#include <cstdint>

namespace tolvo {

struct Elapsed {
  int32_t hours = 0, minutes = 0, seconds = 0;
};

Elapsed elapsedSince(int hour, int minute, int second, int startHour, int startMinute,
                     int startSecond);
int16_t minutesLeft();
void statusTick();
void statusToggleHelp();

}  // namespace tolvo
