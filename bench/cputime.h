// Processor and wall time for the idle benchmarks.
#pragma once

#include <poll.h>
#include <time.h>

#include <chrono>
#include <cstdint>

namespace tolvo::bench {

// Joins the two fields into one figure: 2 s and 500000000 ns give 2.5.
inline double cpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
inline double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
// Counts the calling thread alone, so both readings of a difference must be taken on the same
// thread.
inline double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// Steady time from an arbitrary start, so only differences mean anything; fractions of a
// millisecond are cut off.
inline int64_t wallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
inline double wallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The anchor of an idle figure: this thread's share of a core, in percent,
// in a bare poll() loop with the door's tick of 250 ms for seconds.
inline double bareLoopPercent(double seconds) {
  double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
  for (double end = wall0 + seconds; wallSeconds() < end;) poll(nullptr, 0, 250);
  return 100 * (threadCpuSeconds() - cpu0) / (wallSeconds() - wall0);
}

}  // namespace tolvo::bench
