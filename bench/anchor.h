// A figure measured beside its anchor in the same run: the two take turns,
// a batch at a time, so both see the same machine and a regression shows as
// a ratio rather than as a time that depends on the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "anchors.h"

namespace tolvo::bench {

// The benchmark's time is the figure's (register it with UseManualTime());
// the anchor's time and the ratio go beside it as counters, with the goal.
// prepare runs before each of them, untimed.
template <typename Figure, typename Anchor, typename Prepare>
void figureBesideAnchor(benchmark::State& state, Figure&& figure, Anchor&& anchor,
                        const Goal& goal, Prepare&& prepare) {
  using Clock = std::chrono::steady_clock;
  double figureTotal = 0, anchorTotal = 0;
  for (auto _ : state) {
    prepare();
    auto t0 = Clock::now();
    anchor();
    auto t1 = Clock::now();
    prepare();
    auto t2 = Clock::now();
    figure();
    auto t3 = Clock::now();
    double f = std::chrono::duration<double>(t3 - t2).count();
    anchorTotal += std::chrono::duration<double>(t1 - t0).count();
    figureTotal += f;
    state.SetIterationTime(f);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["anchor_us"] = anchorTotal / n * 1e6;
  state.counters["ratio"] = anchorTotal > 0 ? figureTotal / anchorTotal : 0;
  setGoal(state, goal);
}

template <typename Figure, typename Anchor>
void figureBesideAnchor(benchmark::State& state, Figure&& figure, Anchor&& anchor, const Goal& goal) {
  figureBesideAnchor(state, figure, anchor, goal, [] {});
}

}  // namespace tolvo::bench
