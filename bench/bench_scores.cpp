// What the game's own work costs: a save into a month of 10,000 callers
// (goal: under 20 ms), in memory and on the real disk with its atomic
// replacement, and the processor share of one idle 15-second ball of the
// real ball loop on the Linux clock (goal: at most 0.1% of one core).
//
//   bench_scores [benchmark flags]
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>

#include "comm/commport.h"
#include "common/callerrecord.h"
#include "cputime.h"
#include "door/runtime.h"
#include "game/game.h"
#include "game/programstate.h"
#include "platform/linux/linux.h"
#include "support/fakes/fakes.h"

namespace {

using namespace tolvo::bench;

using namespace tolvo;

constexpr int kMonthlyRecords = 10000;

std::string monthOf(int callers) {
  std::vector<ScoreRecord> recs = {newScoreRecord("BEST", "12-01-2026"),
                                   newScoreRecord("LAST", "11-30-2026")};
  recs[0].score = 30000;
  for (int i = 0; i < callers; ++i) {
    ScoreRecord r = newScoreRecord("CALLER NUMBER " + std::to_string(i), "12-02-2026");
    r.score = static_cast<int16_t>(callers - i);
    r.turns = 2;
    recs.push_back(r);
  }
  return encodeScores(recs);
}

// The caller at the bottom of the list climbs to the top: the longest pass.
void prepareSave() {
  resetAllState();
  GameState& gs = gameState();
  gs.playerName = "CALLER NUMBER " + std::to_string(kMonthlyRecords - 1);
  gs.turnsLeft = 4;
  gs.gameNumber = 1;
  gameConfig().ansiBulletinPath = "tolvo.ans";
  gameConfig().asciiBulletinPath = "tolvo.asc";
  loadPlayerRecord();
  gs.score = 20000;
}

void BM_SaveTenThousandInMemory(benchmark::State& state) {
  FakePlatform fake;
  const std::string month = monthOf(kMonthlyRecords);
  for (auto _ : state) {
    state.PauseTiming();
    fake.files.files["tolvo.dat"] = month;
    prepareSave();
    state.ResumeTiming();
    saveScores();
  }
}
BENCHMARK(BM_SaveTenThousandInMemory)->Unit(benchmark::kMillisecond);

void BM_SaveTenThousandOnDisk(benchmark::State& state) {
  LinuxPlatform onLinux(0, nullptr);
  char tmpl[] = "/tmp/tolvo-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return;
  std::filesystem::path dir = tmpl, back = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const std::string month = monthOf(kMonthlyRecords);
  for (auto _ : state) {
    state.PauseTiming();
    fileSystem().writeFile("tolvo.dat", month);
    prepareSave();
    state.ResumeTiming();
    saveScores();
  }
  std::filesystem::current_path(back);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveTenThousandOnDisk)->Unit(benchmark::kMillisecond);



// A remote caller who keeps the line up and types nothing.
class SilentPort : public NullPort {
 public:
  bool carrier() override { return true; }
};

void BM_IdleBallOfTheBallLoop(benchmark::State& state) {
  LinuxPlatform onLinux(0, nullptr);
  SilentPort port;
  for (auto _ : state) {
    resetAllState();
    caller().local = false;
    caller().graphics = 3;
    caller().ansi = true;
    platform().port = &port;
    gameState().ballsBeforeOpponent = 1;  // one ball, its full 15 seconds
    double cpu0 = processCpuSeconds();
    int64_t wall0 = wallMs();
    playBalls();
    double cpu = processCpuSeconds() - cpu0;
    int64_t wall = wallMs() - wall0;
    double share = 100.0 * cpu / (static_cast<double>(wall) / 1000.0);
    state.counters["cpu_pct_of_core"] = share;
    std::cerr << "idle ball: " << cpu * 1000.0 << " ms of CPU in " << wall << " ms = " << share
              << "% of one core (goal 0.1%)\n";
  }
}
BENCHMARK(BM_IdleBallOfTheBallLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
