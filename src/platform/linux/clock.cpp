/*
 * Reads the system clocks, runs the waits and draws random numbers. Both waits flush output first,
 * then sleep in poll() on the keyboard and the signal pipe. A delay polls repeatedly until its
 * deadline, while a wait for input polls at most once and then passes the result to the keyboard,
 * the watchers and the hooks.
 */
#include "platform/linux/clock.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "platform/linux/keyboard.h"
#include "platform/linux/signals.h"

namespace tolvo {

int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {
// The nanoseconds, if asked for, come from the same reading as the fields, so they belong to that
// second.
tm localNow(long* nanoseconds) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  if (nanoseconds) *nanoseconds = ts.tv_nsec;
  return local;
}
}  // namespace

TimeOfDay LinuxClock::timeOfDay() {
  long ns = 0;
  tm t = localNow(&ns);
  // tm_sec can be 60 in a leap second, so it is held to 59. Hundredths are cut, not rounded:
  // 987,654,321 ns gives 98.
  return TimeOfDay{t.tm_hour, t.tm_min, std::min(t.tm_sec, 59), static_cast<int>(ns / 10'000'000)};
}

Date LinuxClock::today() {
  tm t = localNow(nullptr);
  return Date{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

bool LinuxWaiter::delay(int ms) {
  flushOutput();
  // The steady clock keeps a change of the system time from stretching or cutting the pause. A
  // negative ms counts as 0: output is flushed and the result is true.
  int64_t deadline = steadyMs() + std::max(ms, 0);
  for (int64_t left = deadline - steadyMs(); left > 0; left = deadline - steadyMs()) {
    if (stopRequested()) return false;
    // A key only interrupts the sleep, not the pause; a signal wakes it to
    // ask the stop check again.
    pollfd p[2] = {{keyboard_ ? keyboard_->fd() : -1, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}};
    // Sleeps are cut to kStopCheckMs, so a stop request is noticed even when no descriptor wakes
    // the poll.
    if (poll(p, 2, static_cast<int>(std::min<int64_t>(left, kStopCheckMs))) > 0) {
      if (p[0].revents && keyboard_) keyboard_->pump();
      if (p[1].revents) drainSignalWake();
    }
  }
  return true;
}

void LinuxWaiter::waitForInput(int timeoutMs) {
  flushOutput();
  int timeout = std::max(timeoutMs, 0);
  int keyboardFd = -1;
  if (keyboard_) {
    // With keys already queued there is no poll, and no watcher or hook runs.
    if (keyboard_->hasKeys()) return;
    // With a timeout of 500 and 20 ms left to the keyboard's expiry, the poll lasts at most 20.
    if (auto left = keyboard_->msUntilExpiry()) timeout = std::min(timeout, *left);
    keyboardFd = keyboard_->fd();
  }
  // The keyboard and the signal pipe first; poll() passes over a -1.
  std::vector<pollfd> fds = {{keyboardFd, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}};
  // Watched inputs start at index 2, which the callback loop below relies on. Output descriptors
  // go last; they can end the wait, but their results are not looked at.
  for (const Watch& w : watched_) fds.push_back({w.fd, POLLIN, 0});
  for (int fd : watchedOutput_) fds.push_back({fd, POLLOUT, 0});
  // After an interrupted poll nothing is known: everything is looked at.
  bool known = poll(fds.data(), fds.size(), timeout) >= 0;
  // Any event counts, so a hang-up or error also reports as readable.
  auto readable = [&](size_t i) { return !known || fds[i].revents != 0; };
  if (keyboard_) keyboard_->seen(readable(0));
  for (size_t i = 0; known && i < watched_.size(); ++i)
    if (watched_[i].seen) watched_[i].seen(readable(i + 2));
  for (auto& hook : wakeHooks_) hook();
  if (readable(1)) drainSignalWake();
}

void LinuxWaiter::watchInput(int fd) { watchReadiness(fd, nullptr); }

bool LinuxWaiter::watchReadiness(int fd, std::function<void(bool readable)> seen) {
  if (fd < 0) return false;
  // Dropping the old entry keeps one per descriptor, and the latest callback wins.
  unwatchInput(fd);
  watched_.push_back({fd, std::move(seen)});
  return true;
}

void LinuxWaiter::unwatchInput(int fd) {
  std::erase_if(watched_, [fd](const Watch& w) { return w.fd == fd; });
}

void LinuxWaiter::watchOutput(int fd) {
  if (fd >= 0 && std::find(watchedOutput_.begin(), watchedOutput_.end(), fd) == watchedOutput_.end())
    watchedOutput_.push_back(fd);
}

void LinuxWaiter::unwatchOutput(int fd) { std::erase(watchedOutput_, fd); }

void LinuxRandom::seedFromClock() {
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  std::seed_seq seq{static_cast<uint64_t>(wall.tv_sec), static_cast<uint64_t>(wall.tv_nsec),
                    static_cast<uint64_t>(steadyMs())};
  engine_.seed(seq);
}

int LinuxRandom::uniform(int lo, int hi) {
  // Both bounds are included and may come in either order: (6, 1) draws from 1 to 6. The
  // distribution itself requires lo <= hi.
  if (hi < lo) std::swap(lo, hi);
  return std::uniform_int_distribution<int>(lo, hi)(engine_);
}

}  // namespace tolvo
