// What an idle door costs: the processor time of a key wait (and of the ball
// loop's wait) over a few seconds of wall time, on the real Linux clock,
// beside a bare poll loop with the door's tick over the same time in the
// same run.  The goal is at most 0.1% of one core.  With a terminal the
// status line is drawn on it, as in a real visit.
//
//   bench_idle [benchmark flags]
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <iostream>

#include "comm/commport.h"
#include "common/doorconfig.h"
#include "door/input.h"
#include "door/runtime.h"
#include "common/callerrecord.h"
#include "platform/linux/linux.h"
#include "platform/platform.h"
#include "anchors.h"
#include "cputime.h"
#include "idlecaller.h"

namespace {

using namespace tolvo::bench;

using namespace tolvo;

constexpr int kIdleMs = 3000;



// A caller who keeps the line up and types one key once the idle time is over.
class IdleCallerPort : public NullPort {
 public:
  explicit IdleCallerPort(int64_t keyAtMs) : keyAt_(keyAtMs) {}
  bool charWaiting() override { return !taken_ && wallMs() >= keyAt_; }
  uint8_t receiveChar() override {
    if (!charWaiting()) return 0;
    taken_ = true;
    return 'x';
  }
  bool carrier() override { return true; }

 private:
  int64_t keyAt_;
  bool taken_ = false;
};

void report(benchmark::State& state, const char* what, double cpu, int64_t wall) {
  double share = 100.0 * cpu / (static_cast<double>(wall) / 1000.0);
  state.counters["cpu_ms"] = cpu * 1000.0;
  state.counters["wall_ms"] = static_cast<double>(wall);
  state.counters["cpu_pct_of_core"] = share;
  printAnchored(std::string(what) + ", idle, share of a core", share,
                "a bare poll loop with the same tick", bareLoopPercent(static_cast<double>(wall) / 1000.0),
                "%", figureAtMost(0.1, "% of a core"));
}

void BM_IdleKeyWait(benchmark::State& state) {
  LinuxPlatform onLinux(0, nullptr);
  // The sysop's terminal, when the benchmark runs in one, as a local run has it.
  platform().console->attach({ConsoleChoice::Where::DoorTerminal, "", std::nullopt});
  for (auto _ : state) {
    remoteCallerWithTime();
    IdleCallerPort port(wallMs() + kIdleMs);
    ScopedPort installedPort(&port);
    double cpu0 = processCpuSeconds();
    int64_t wall0 = wallMs();
    benchmark::DoNotOptimize(doorGetKey());
    double cpu = processCpuSeconds() - cpu0;
    int64_t wall = wallMs() - wall0;
    report(state, "key wait", cpu, wall);
  }
}
BENCHMARK(BM_IdleKeyWait)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleBallWait(benchmark::State& state) {
  LinuxPlatform onLinux(0, nullptr);
  // The sysop's terminal, when the benchmark runs in one, as a local run has it.
  platform().console->attach({ConsoleChoice::Where::DoorTerminal, "", std::nullopt});
  for (auto _ : state) {
    remoteCallerWithTime();
    IdleCallerPort port(wallMs() + 10 * kIdleMs);  // no key within the ball's time
    ScopedPort installedPort(&port);
    double cpu0 = processCpuSeconds();
    int64_t wall0 = wallMs();
    benchmark::DoNotOptimize(doorAwaitKey(kIdleMs));
    double cpu = processCpuSeconds() - cpu0;
    int64_t wall = wallMs() - wall0;
    report(state, "ball wait", cpu, wall);
  }
}
BENCHMARK(BM_IdleBallWait)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runAnchored(argc, argv); }
