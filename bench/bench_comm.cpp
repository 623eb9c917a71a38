// Output through each driver to a pseudo-terminal, in kilobyte bursts from
// doorWrite with a wait after each (as the door hands its output on):
// - bytes per second, beside the wire's own limit at 115200 bps (goal at
//   least 20 MB/s, so output never costs the door a byte-time of processor);
// - system calls per byte sent, counted by the kernel on the door's thread
//   (a ptrace helper, as strace -c counts), beside the write calls per
//   kilobyte of the same run (goals: at most 0.01 per byte, at most 8 writes
//   per kilobyte).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "anchors.h"
#include "common/callerrecord.h"
#include "door/output.h"
#include "game/programstate.h"
#include "ptyline.h"
#include "support/fakes/fakes.h"
#include "syscallcounter.h"

namespace tolvo {
namespace {

using namespace tolvo::bench;

// 115200 bits per second, ten bits a byte on the wire.
constexpr double kWireBytesPerSecond = 115200.0 / 10.0;
constexpr int kCountedKilobytes = 256;

void sendKilobyte() {
  static const std::string kilobyte(1024, 'x');
  doorWrite(kilobyte);
  waiter().waitForInput(0);
}

void outputToPty(benchmark::State& state, bool fossil) {
  PtyReader reader;
  if (!reader.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  FakePlatform fake;
  resetAllState();
  caller().local = false;
  {
    DriverOnPty line(reader.slaveName(), fossil);
    long writesBefore = line.device().writeCalls();
    for (auto _ : state) sendKilobyte();
    state.SetBytesProcessed(state.iterations() * 1024);
    state.counters["writes_per_KB"] =
        static_cast<double>(line.device().writeCalls() - writesBefore) / state.iterations();
  }
  resetAllState();
}

void BM_OutputFossil(benchmark::State& state) { outputToPty(state, true); }
void BM_OutputInternal(benchmark::State& state) { outputToPty(state, false); }
BENCHMARK(BM_OutputFossil);
BENCHMARK(BM_OutputInternal);

// The same bursts, untimed, with every system call of this thread counted.
void countSyscalls(bool fossil) {
  const char* name = fossil ? "FOSSIL" : "internal";
  PtyReader reader;
  if (!reader.ok()) return;
  FakePlatform fake;
  resetAllState();
  caller().local = false;
  {
    DriverOnPty line(reader.slaveName(), fossil);
    sendKilobyte();  // the line is up and its buffers are made
    long empty = SyscallCounter::emptyWindow(gettid());
    long writesBefore = line.device().writeCalls();
    SyscallCounter counter(gettid());
    for (int i = 0; i < kCountedKilobytes; ++i) sendKilobyte();
    long calls = counter.stop();
    long writes = line.device().writeCalls() - writesBefore;
    if (calls < 0) {
      std::printf("%s driver: system calls cannot be counted here (no ptrace)\n", name);
    } else {
      double bytes = kCountedKilobytes * 1024.0;
      double perKb = static_cast<double>(calls - empty) * 1024.0 / bytes;
      double writesPerKb = static_cast<double>(writes) * 1024.0 / bytes;
      std::printf("%s driver: %ld system calls for %.0f bytes sent = %.4f per byte\n", name,
                  calls - empty, bytes, perKb / 1024.0);
      printAnchored(std::string(name) + " driver, system calls per KB sent", perKb,
                    "write calls per KB in the same run", writesPerKb, "per KB",
                    "at most 10 per KB (0.01 per byte), writes at most 8 per KB");
    }
  }
  resetAllState();
}

// The throughput figures beside the wire's limit, once the timings are in.
class WireReporter : public benchmark::ConsoleReporter {
 public:
  WireReporter() : ConsoleReporter(consoleOptions()) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto rate = run.counters.find("bytes_per_second");
      if (run.error_occurred || rate == run.counters.end()) continue;
      lines_.push_back({run.benchmark_name(), rate->second});
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (auto& [name, rate] : lines_)
      printAnchored(name + " throughput", rate / 1e6, "the wire at 115200 bps",
                    kWireBytesPerSecond / 1e6, "MB/s", "at least 20 MB/s");
  }

 private:
  std::vector<std::pair<std::string, double>> lines_;
};

}  // namespace
}  // namespace tolvo

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tolvo::WireReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  tolvo::countSyscalls(true);
  tolvo::countSyscalls(false);
  return 0;
}
