// A figure beside its anchor from the same run, and their ratio: the line
// every benchmark here ends with, so that a regression shows as a ratio on
// whatever machine runs it.  For Google Benchmark timings, AnchoredRun
// prints the pairs once all benchmarks have run.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tolvo::bench {

inline void printAnchored(const std::string& figure, double value, const std::string& anchor,
                          double anchorValue, const std::string& unit, const std::string& goal) {
  double ratio = anchorValue != 0 ? value / anchorValue : 0;
  std::printf("%s: %.4g %s | anchor, %s: %.4g %s | ratio %.3g | goal %s\n", figure.c_str(), value,
              unit.c_str(), anchor.c_str(), anchorValue, unit.c_str(), ratio, goal.c_str());
  std::fflush(stdout);
}

// Pairs of benchmark names: the figure's time per iteration beside the
// anchor's, as a ratio.
struct AnchorPair {
  std::string figure, anchor, goal;
};

// The console's table, in colour only on a terminal.
inline benchmark::ConsoleReporter::OutputOptions consoleOptions() {
  return isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                               : benchmark::ConsoleReporter::OO_None;
}

class AnchoredReporter : public benchmark::ConsoleReporter {
 public:
  explicit AnchoredReporter(std::vector<AnchorPair> pairs)
      : ConsoleReporter(consoleOptions()), pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      double perSecond = 1.0;
      switch (run.time_unit) {
        case benchmark::kNanosecond: perSecond = 1e9; break;
        case benchmark::kMicrosecond: perSecond = 1e6; break;
        case benchmark::kMillisecond: perSecond = 1e3; break;
        default: break;
      }
      double us = run.GetAdjustedRealTime() / perSecond * 1e6;
      microseconds_[run.benchmark_name()] = us;
      // A figure timed in turns with its anchor (figureBesideAnchor).
      if (auto a = run.counters.find("anchor_us"); a != run.counters.end())
        interleaved_.push_back({run.benchmark_name(), us, a->second, run.report_label});
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const AnchorPair& p : pairs_) {
      auto figure = microseconds_.find(p.figure), anchor = microseconds_.find(p.anchor);
      if (figure == microseconds_.end() || anchor == microseconds_.end()) continue;
      printAnchored(p.figure, figure->second, p.anchor, anchor->second, "us", p.goal);
    }
    for (const Interleaved& i : interleaved_)
      printAnchored(i.figure + ", in turns with its anchor", i.us, "the anchor in the same iterations",
                    i.anchorUs, "us", i.goal);
  }

 private:
  struct Interleaved {
    std::string figure;
    double us, anchorUs;
    std::string goal;
  };
  std::vector<AnchorPair> pairs_;
  std::vector<Interleaved> interleaved_;
  std::map<std::string, double> microseconds_;
};

// main() of a benchmark whose figures have anchors among its benchmarks.
inline int runAnchored(int argc, char** argv, std::vector<AnchorPair> pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  AnchoredReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace tolvo::bench
