// Time, waiting and chance.  Everything above platform/ asks these for the
// time and waits only through them, so a fake clock makes a run deterministic.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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
  // A pause: output is flushed first, then the full time is waited out.
  virtual void delay(int ms) = 0;
  // Blocks until input may be waiting on the keyboard or the port, or until
  // timeoutMs has passed; output is flushed first.  May return early.
  virtual void waitForInput(int timeoutMs) = 0;

  // Run before every wait, in order, so that the sysop's screen and the
  // caller's line show everything written so far.
  void addFlushHook(std::function<void()> hook) { flushHooks_.push_back(std::move(hook)); }
  void clearFlushHooks() { flushHooks_.clear(); }
  void flushOutput() {
    for (auto& hook : flushHooks_) hook();
  }

 private:
  std::vector<std::function<void()>> flushHooks_;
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
