// Time and chance.  Everything above platform/ asks these for the time, so a
// fake clock makes a run deterministic; waiting is the waiter's (waiter.h).
#pragma once

#include <cstdint>

namespace tolvo {

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredth = 0;
};

struct Date {
  int year = 1990, month = 1, day = 1;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay timeOfDay() = 0;
  virtual Date today() = 0;
  // Milliseconds since an arbitrary start; never goes back.
  virtual int64_t monotonicMs() = 0;
};

inline int secondsOfDay(const TimeOfDay& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

class Random {
 public:
  virtual ~Random() = default;
  virtual void seedFromClock() = 0;
  // A uniform whole number from lo to hi, both included.
  virtual int uniform(int lo, int hi) = 0;
};

}  // namespace tolvo
