// What the game's own work costs, each figure beside an anchor of the same
// run:
// - a save into a month of 10,000 callers in memory, beside its records
//   decoded and encoded again, and on the real disk with its atomic
//   replacement, beside the save in memory (goal: under 20 ms);
// - a save on disk as a run makes it (its own file system, so no directory
//   known yet) beside the same system calls made by hand, with none and with
//   10,000 other files in the door's directory (goal: at most 1.5 times);
// - the share of a save spent building the bulletins (at most 0.9, what it
//   was);
// - the processor share of one idle 15-second ball of the real ball loop on
//   the Linux clock, beside a bare poll loop with the door's tick (goal: at
//   most 0.1% of one core).
//
//   bench_scores [benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anchor.h"
#include "anchors.h"
#include "comm/commport.h"
#include "common/callerrecord.h"
#include "cputime.h"
#include "idlecaller.h"
#include "door/runtime.h"
#include "game/game.h"
#include "game/programstate.h"
#include "platform/linux/files.h"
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

// The anchor: what any save of the month must do, its records read and
// written back.
void BM_SaveTenThousandInMemory(benchmark::State& state) {
  FakePlatform fake;
  const std::string month = monthOf(kMonthlyRecords);
  std::vector<ScoreRecord> records;
  std::string encoded;
  figureBesideAnchor(
      state, [] { saveScores(); },
      [&] {
        records.clear();
        decodeScores(month, records);
        encodeScoresInto(encoded, records);
        benchmark::DoNotOptimize(encoded.data());
      },
      figureAtMost(20000, "us (20 ms)"),
      [&] {
        fake.files.files["tolvo.dat"] = month;
        prepareSave();
      });
}
BENCHMARK(BM_SaveTenThousandInMemory)->UseManualTime()->Unit(benchmark::kMillisecond);

// The system calls a save cannot do without, made by hand in dir: the
// score file read, then each of the three files written to a temporary,
// flushed, renamed over the old one and its directory flushed.
void saveByHand(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& outputs) {
  static char buf[1 << 20];
  int in = open((dir + "/tolvo.dat").c_str(), O_RDONLY | O_CLOEXEC);
  while (read(in, buf, sizeof buf) > 0) {
  }
  close(in);
  const std::string temp = dir + "/.tmp-hand";
  for (const auto& [name, data] : outputs) {
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) std::abort();
    fsync(fd);
    close(fd);
    rename(temp.c_str(), (dir + "/" + name).c_str());
    int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(d);
    close(d);
  }
}

// A fresh directory holding n other files, removed at the end.
struct DoorDirectory {
  explicit DoorDirectory(int otherFiles) {
    char tmpl[] = "/tmp/tolvo-bench-XXXXXX";
    path = mkdtemp(tmpl);
    for (int i = 0; i < otherFiles; ++i) std::ofstream(path / ("other" + std::to_string(i) + ".txt")) << i;
    sync();  // so that writing them back does not slow the flushes measured
  }
  ~DoorDirectory() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// The door's directory and the anchor's are alike but apart, so that the
// calls by hand do not change the door's.
void BM_SaveOnDiskBesideItsSystemCalls(benchmark::State& state) {
  const int otherFiles = static_cast<int>(state.range(0));
  LinuxPlatform onLinux(0, nullptr);
  DoorDirectory door(otherFiles), byHand(otherFiles);
  auto back = std::filesystem::current_path();
  std::filesystem::current_path(door.path);
  const std::string month = monthOf(kMonthlyRecords);
  // What the save writes, to make the same calls with the same bytes.
  std::vector<std::pair<std::string, std::string>> outputs;
  {
    FakePlatform fake;
    fake.files.files["tolvo.dat"] = month;
    prepareSave();
    saveScores();
    for (const char* name : {"tolvo.dat", "tolvo.ans", "tolvo.asc"})
      outputs.emplace_back(name, fake.files.files[name]);
  }
  // Each save a run of its own: a fresh file system in a set of its own.
  std::optional<ScopedPlatform> installed;
  std::unique_ptr<PosixFileSystem> run;
  figureBesideAnchor(
      state, [] { saveScores(); }, [&] { saveByHand(byHand.path, outputs); }, ratioAtMost(1.5),
      [&] {
        installed.reset();
        run = std::make_unique<PosixFileSystem>();
        Platform variant = platform();
        variant.files = run.get();
        installed.emplace(variant);
        std::ofstream("tolvo.dat", std::ios::binary) << month;
        std::ofstream(byHand.path / "tolvo.dat", std::ios::binary) << month;
        prepareSave();
      });
  installed.reset();
  std::filesystem::current_path(back);
}
BENCHMARK(BM_SaveOnDiskBesideItsSystemCalls)
    ->Arg(0)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The bulletins' part of a save in memory: the ratio is their share.
void BM_BulletinsShareOfASave(benchmark::State& state) {
  FakePlatform fake;
  const std::string month = monthOf(kMonthlyRecords);
  std::vector<ScoreRecord> records;
  decodeScores(month, records);
  std::string buffer;
  figureBesideAnchor(
      state,
      [&] {
        bulletinInto(buffer, records, true);
        bulletinInto(buffer, records, false);
        benchmark::DoNotOptimize(buffer.data());
      },
      [] { saveScores(); },
      worded(ratioAtMost(0.9), "a share of the whole save (the anchor) of at most 0.9, what it was"),
      [&] {
        fake.files.files["tolvo.dat"] = month;
        prepareSave();
      });
}
BENCHMARK(BM_BulletinsShareOfASave)->UseManualTime()->Unit(benchmark::kMillisecond);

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

// A caller with an hour left, so that neither the time limit nor the
// carrier watch ends the ball.
void BM_IdleBallOfTheBallLoop(benchmark::State& state) {
  LinuxPlatform onLinux(0, nullptr);
  SilentPort port;
  for (auto _ : state) {
    remoteCallerWithTime();
    ScopedPort installedPort(&port);
    gameState().ballsBeforeOpponent = 1;  // one ball, its full 15 seconds
    double cpu0 = processCpuSeconds();
    int64_t wall0 = wallMs();
    int code = runProgramMain(playBalls);
    double cpu = processCpuSeconds() - cpu0;
    int64_t wall = wallMs() - wall0;
    if (code != 0) {
      state.SkipWithError("the ball ended the run");
      continue;
    }
    double share = 100.0 * cpu / (static_cast<double>(wall) / 1000.0);
    state.counters["cpu_pct_of_core"] = share;
    printAnchored("an idle ball of the ball loop, share of a core", share,
                  "a bare poll loop with the same tick", bareLoopPercent(static_cast<double>(wall) / 1000.0),
                  "%", figureAtMost(0.1, "% of a core"));
  }
}
BENCHMARK(BM_IdleBallOfTheBallLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runAnchored(argc, argv,
                     {{"BM_SaveTenThousandOnDisk", "BM_SaveTenThousandInMemory/manual_time",
                       figureAtMost(20000, "us (20 ms)")}});
}
