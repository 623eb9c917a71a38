// Time from the system (the local time of day and date, a steady clock for
// intervals) and the event loop, which sleeps in poll() rather than spin.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "platform/clock.h"
#include "platform/waiter.h"

namespace tolvo {

class LinuxKeyboard;

// Milliseconds of the steady clock.
int64_t steadyMs();

class LinuxClock : public Clock {
 public:
  TimeOfDay timeOfDay() override;
  Date today() override;
  int64_t monotonicMs() override { return steadyMs(); }
};

class LinuxWaiter : public Waiter {
 public:
  // keyboard may be null.
  explicit LinuxWaiter(LinuxKeyboard* keyboard) : keyboard_(keyboard) {}

  // Keys typed meanwhile are read as they come, so their timing is kept.
  bool delay(int ms) override;
  // One poll() on the keyboard, the watched descriptors and the signal
  // pipe; afterwards only what it found readable is read.
  void waitForInput(int timeoutMs) override;
  void watchInput(int fd) override;
  void unwatchInput(int fd) override;
  bool watchReadiness(int fd, std::function<void(bool readable)> seen) override;
  void watchOutput(int fd) override;
  void unwatchOutput(int fd) override;
  // Run after every wait for input, so that what woke it on a watched
  // descriptor (a watcher's keys) is taken in before keys are looked for.
  void addWakeHook(std::function<void()> hook) { wakeHooks_.push_back(std::move(hook)); }

 private:
  struct Watch {
    int fd;
    std::function<void(bool)> seen;  // empty: nobody asked
  };

  LinuxKeyboard* keyboard_;
  std::vector<Watch> watched_;
  std::vector<int> watchedOutput_;
  std::vector<std::function<void()>> wakeHooks_;
};

class LinuxRandom : public Random {
 public:
  LinuxRandom() { seedFromClock(); }
  void seedFromClock() override;
  int uniform(int lo, int hi) override;

 private:
  std::mt19937_64 engine_;
};

}  // namespace tolvo
