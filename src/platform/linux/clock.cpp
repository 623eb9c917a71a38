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
  return TimeOfDay{t.tm_hour, t.tm_min, std::min(t.tm_sec, 59), static_cast<int>(ns / 10'000'000)};
}

Date LinuxClock::today() {
  tm t = localNow(nullptr);
  return Date{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

bool LinuxWaiter::delay(int ms) {
  flushOutput();
  int64_t deadline = steadyMs() + std::max(ms, 0);
  for (int64_t left = deadline - steadyMs(); left > 0; left = deadline - steadyMs()) {
    if (stopRequested()) return false;
    // A key only interrupts the sleep, not the pause; a signal wakes it to
    // ask the stop check again.
    pollfd p[2] = {{keyboard_ ? keyboard_->fd() : -1, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}};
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
  std::vector<pollfd> fds;
  if (keyboard_) {
    if (keyboard_->hasKeys()) return;
    if (auto left = keyboard_->msUntilExpiry()) timeout = std::min(timeout, *left);
    if (keyboard_->fd() >= 0) fds.push_back({keyboard_->fd(), POLLIN, 0});
  }
  for (int fd : watched_) fds.push_back({fd, POLLIN, 0});
  for (int fd : watchedOutput_) fds.push_back({fd, POLLOUT, 0});
  if (signalWakeFd() >= 0) fds.push_back({signalWakeFd(), POLLIN, 0});
  poll(fds.data(), fds.size(), timeout);
  if (keyboard_) keyboard_->pump();
  for (auto& hook : wakeHooks_) hook();
  drainSignalWake();
}

void LinuxWaiter::watchInput(int fd) {
  if (fd >= 0 && std::find(watched_.begin(), watched_.end(), fd) == watched_.end())
    watched_.push_back(fd);
}

void LinuxWaiter::unwatchInput(int fd) { std::erase(watched_, fd); }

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
  if (hi < lo) std::swap(lo, hi);
  return std::uniform_int_distribution<int>(lo, hi)(engine_);
}

}  // namespace tolvo
