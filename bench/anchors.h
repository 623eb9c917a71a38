// A figure beside its anchor from the same run, their ratio and the goal,
// met or missed: the line every benchmark here prints, so that a regression
// shows as a ratio on whatever machine runs it.  A measurement that could
// not be made is said so and makes the benchmark's exit code 1; a goal
// missed is only said (make bench counts them).  For Google Benchmark
// timings, AnchoredReporter prints the lines once all benchmarks have run.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tolvo::bench {

// What a figure is to meet: itself, or its ratio to the anchor, at most or
// at least a limit.
struct Goal {
  enum class On : int { Ratio, Figure };
  enum class Side : int { AtMost, AtLeast, None };  // None: a figure only shown
  On on = On::Ratio;
  Side side = Side::AtMost;
  double limit = 0;
  std::string text;

  bool met(double figure, double anchor) const {
    double v = on == On::Ratio ? (anchor != 0 ? figure / anchor : -1) : figure;
    if (side == Side::None) return true;
    if (v < 0) return false;
    return side == Side::AtMost ? v <= limit : v >= limit;
  }
};

inline std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}
inline Goal ratioAtMost(double limit) {
  return {Goal::On::Ratio, Goal::Side::AtMost, limit, "at most " + number(limit) + " times the anchor"};
}
inline Goal ratioAtLeast(double limit) {
  return {Goal::On::Ratio, Goal::Side::AtLeast, limit, "at least " + number(limit) + " times the anchor"};
}
inline Goal figureAtMost(double limit, const std::string& unit) {
  return {Goal::On::Figure, Goal::Side::AtMost, limit, "at most " + number(limit) + " " + unit};
}
inline Goal figureAtLeast(double limit, const std::string& unit) {
  return {Goal::On::Figure, Goal::Side::AtLeast, limit, "at least " + number(limit) + " " + unit};
}
// No goal of its own: the figure is shown beside its anchor (why, in text).
inline Goal shown(std::string text) { return {Goal::On::Figure, Goal::Side::None, 0, std::move(text)}; }
// The same goal said another way.
inline Goal worded(Goal goal, std::string text) {
  goal.text = std::move(text);
  return goal;
}

struct Tally {
  int met = 0, missed = 0, failed = 0;
};
inline Tally& tally() {
  static Tally t;
  return t;
}

inline void printAnchored(const std::string& figure, double value, const std::string& anchor,
                          double anchorValue, const std::string& unit, const Goal& goal) {
  double ratio = anchorValue != 0 ? value / anchorValue : 0;
  bool met = goal.met(value, anchorValue);
  const char* verdict = goal.side == Goal::Side::None ? "shown" : met ? "met" : "MISSED";
  if (goal.side != Goal::Side::None) ++(met ? tally().met : tally().missed);
  std::printf("%s: %.4g %s | anchor, %s: %.4g %s | ratio %.3g | goal %s: %s\n", figure.c_str(), value,
              unit.c_str(), anchor.c_str(), anchorValue, unit.c_str(), ratio, goal.text.c_str(), verdict);
  std::fflush(stdout);
}

// A figure this run could not measure: the benchmark fails.
inline void couldNotMeasure(const std::string& what) {
  ++tally().failed;
  std::printf("%s: FAILED, could not be measured\n", what.c_str());
  std::fflush(stdout);
}

// A figure this machine cannot give (no ptrace, no valgrind): said, and no failure.
inline void notMeasuredHere(const std::string& what, const std::string& why) {
  std::printf("%s: not measured here (%s)\n", what.c_str(), why.c_str());
  std::fflush(stdout);
}

// The end of a benchmark's main(): the count, and its exit code.
inline int finish() {
  const Tally& t = tally();
  std::printf("goals: %d met, %d missed; %d figures could not be measured\n", t.met, t.missed, t.failed);
  std::fflush(stdout);
  return t.failed > 0 ? 1 : 0;
}

// Counters a Google Benchmark run carries its goal in (figureBesideAnchor).
inline void setGoal(benchmark::State& state, const Goal& goal) {
  state.counters["goal_on"] = static_cast<double>(goal.on);
  state.counters["goal_side"] = static_cast<double>(goal.side);
  state.counters["goal_limit"] = goal.limit;
  state.SetLabel(goal.text);
}

// Pairs of benchmark names: the figure's time per iteration beside the
// anchor's, as a ratio.
struct AnchorPair {
  std::string figure, anchor;
  Goal goal;
};

// The console's table, in colour only on a terminal.
inline benchmark::ConsoleReporter::OutputOptions consoleOptions() {
  return isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                               : benchmark::ConsoleReporter::OO_None;
}

class AnchoredReporter : public benchmark::ConsoleReporter {
 public:
  explicit AnchoredReporter(std::vector<AnchorPair> pairs = {})
      : ConsoleReporter(consoleOptions()), pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        errors_.push_back(run.benchmark_name() + " (" + run.error_message + ")");
        continue;
      }
      double us = run.GetAdjustedRealTime() / perSecond(run.time_unit) * 1e6;
      microseconds_[run.benchmark_name()] = us;
      // A figure timed in turns with its anchor (figureBesideAnchor).
      if (auto a = run.counters.find("anchor_us"); a != run.counters.end())
        interleaved_.push_back({run.benchmark_name(), us, a->second, goalOf(run)});
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const AnchorPair& p : pairs_) {
      auto figure = microseconds_.find(p.figure), anchor = microseconds_.find(p.anchor);
      if (figure == microseconds_.end() || anchor == microseconds_.end()) {
        couldNotMeasure(p.figure);
        continue;
      }
      printAnchored(p.figure, figure->second, p.anchor, anchor->second, "us", p.goal);
    }
    for (const Interleaved& i : interleaved_)
      printAnchored(i.figure + ", in turns with its anchor", i.us, "the anchor in the same iterations",
                    i.anchorUs, "us", i.goal);
    for (const std::string& e : errors_) couldNotMeasure(e);
  }

 private:
  struct Interleaved {
    std::string figure;
    double us, anchorUs;
    Goal goal;
  };
  static double perSecond(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1e9;
      case benchmark::kMicrosecond: return 1e6;
      case benchmark::kMillisecond: return 1e3;
      default: return 1.0;
    }
  }
  static Goal goalOf(const Run& run) {
    Goal g;
    auto get = [&](const char* key) {
      auto it = run.counters.find(key);
      return it == run.counters.end() ? 0.0 : it->second.value;
    };
    g.on = static_cast<Goal::On>(static_cast<int>(get("goal_on")));
    g.side = static_cast<Goal::Side>(static_cast<int>(get("goal_side")));
    g.limit = get("goal_limit");
    g.text = run.report_label;
    return g;
  }

  std::vector<AnchorPair> pairs_;
  std::vector<Interleaved> interleaved_;
  std::vector<std::string> errors_;
  std::map<std::string, double> microseconds_;
};

// Runs the registered Google Benchmark benchmarks and prints their lines,
// with the anchors among them or beside them; false on an unknown flag.
inline bool runBenchmarks(int argc, char** argv, std::vector<AnchorPair> pairs = {}) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  AnchoredReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return true;
}

// main() of a program that is its Google Benchmark benchmarks alone.
inline int runAnchored(int argc, char** argv, std::vector<AnchorPair> pairs = {}) {
  return runBenchmarks(argc, argv, std::move(pairs)) ? finish() : 1;
}

}  // namespace tolvo::bench
