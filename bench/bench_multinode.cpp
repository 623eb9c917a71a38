// Saves of nodes playing at once (MULTINODE): 16 processes, each a node's
// save of a 10,000-record month on the real disk, released at the same
// moment, beside a lone save measured in the same run.  Goal: every save
// completes, the slowest within 16x the lone save (they queue on the
// month's lock), and nothing spins: a waiting save sleeps in the kernel, so
// its processor time stays that of one save however long it waits.
//
//   bench_multinode [rounds]   (5 by default)
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "anchors.h"
#include "common/doorconfig.h"
#include "cputime.h"
#include "game/game.h"
#include "game/programstate.h"
#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "support/fakes/fakes.h"

namespace {

using namespace tolvo;
using namespace tolvo::bench;

constexpr int kMonthlyRecords = 10000;
constexpr int kNodes = 16;

// A month of this month's callers, so that no save rolls it over.
std::string monthOf(int callers) {
  const std::string today = dateText(LinuxClock().today());
  std::vector<ScoreRecord> recs = {newScoreRecord("BEST", today), newScoreRecord("LAST", today)};
  recs[0].score = 30000;
  for (int i = 0; i < callers; ++i) {
    ScoreRecord r = newScoreRecord("CALLER NUMBER " + std::to_string(i), today);
    r.score = static_cast<int16_t>(callers - i);
    r.turns = 2;
    recs.push_back(r);
  }
  return encodeScores(recs);
}

// What one save took: wall and processor time, in microseconds.
struct Save {
  double wallUs = 0, cpuUs = 0;
  bool ok = false;
};

// A node of its own in a child process: the real files and clock, its
// caller's record read before the gate opens (as at the start of a visit),
// then, once the gate's write end is closed, the save of a game.  The
// caller is the month's last, so the save's pass is the longest.
pid_t startSaver(int node, const int gate[2], const int report[2]) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  close(gate[1]);
  close(report[0]);
  PosixFileSystem files;
  LinuxClock clock;
  FakePlatform fake;
  Platform seams = fake.with({.files = &files});
  seams.clock = &clock;
  ScopedPlatform installed(seams);
  resetAllState();
  doorConfig().multiNode = true;
  gameConfig().ansiBulletinPath = "tolvo.ans";
  gameConfig().asciiBulletinPath = "tolvo.asc";
  GameState& gs = gameState();
  gs.playerName = "CALLER NUMBER " + std::to_string(kMonthlyRecords - 1 - node);
  gs.turnsLeft = 4;
  gs.gameNumber = 1;
  loadPlayerRecord();
  gs.score = static_cast<int16_t>(20000 + node);
  char c;
  while (read(gate[0], &c, 1) > 0) {
  }
  double cpu0 = processCpuSeconds(), wall0 = wallSeconds();
  int code = runProgramMain(saveScores);
  Save s{(wallSeconds() - wall0) * 1e6, (processCpuSeconds() - cpu0) * 1e6, code == 0};
  if (write(report[1], &s, sizeof s) != sizeof s) _exit(2);
  _exit(0);
}

// n saves released together; each one's figures.
std::vector<Save> saveTogether(int n, const std::string& month) {
  std::ofstream("tolvo.dat", std::ios::binary) << month;
  int gate[2], report[2];
  if (pipe(gate) != 0 || pipe(report) != 0) std::abort();
  std::vector<pid_t> pids;
  for (int k = 0; k < n; ++k) pids.push_back(startSaver(k, gate, report));
  close(report[1]);
  close(gate[0]);
  usleep(300'000);  // every saver has read its record and waits at the gate
  close(gate[1]);
  std::vector<Save> saves;
  for (Save s; read(report[0], &s, sizeof s) == sizeof s;) saves.push_back(s);
  close(report[0]);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  return saves;
}

std::string fileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char tmpl[] = "/tmp/tolvo-bench-multinode-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::filesystem::path dir = tmpl, back = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const std::string month = monthOf(kMonthlyRecords);

  std::vector<double> lone, loneCpu, slowest, slowestCpu, mostCpu;
  bool allSaved = true;
  for (int round = 0; round < rounds; ++round) {
    // In turns, so both see the same machine.
    std::vector<Save> one = saveTogether(1, month);
    std::vector<Save> many = saveTogether(kNodes, month);
    allSaved = allSaved && one.size() == 1 && one[0].ok && many.size() == static_cast<size_t>(kNodes);
    for (const Save& s : many) allSaved = allSaved && s.ok;
    if (one.empty() || many.empty()) break;
    lone.push_back(one[0].wallUs);
    loneCpu.push_back(one[0].cpuUs);
    auto worst = std::max_element(many.begin(), many.end(), [](const Save& a, const Save& b) { return a.wallUs < b.wallUs; });
    slowest.push_back(worst->wallUs);
    slowestCpu.push_back(worst->cpuUs);
    mostCpu.push_back(std::max_element(many.begin(), many.end(), [](const Save& a, const Save& b) {
                        return a.cpuUs < b.cpuUs;
                      })->cpuUs);
  }
  // The last round's 16 games, each in the month: none lost to another's save.
  std::vector<ScoreRecord> recs;
  bool whole = decodeScores(fileText("tolvo.dat"), recs);
  int kept = 0;
  for (const ScoreRecord& r : recs)
    for (int k = 0; k < kNodes; ++k)
      kept += r.name() == "CALLER NUMBER " + std::to_string(kMonthlyRecords - 1 - k) && r.score == 20000 + k;
  std::filesystem::current_path(back);
  std::filesystem::remove_all(dir);

  const double loneMs = median(lone) / 1000, slowestMs = median(slowest) / 1000;
  std::printf("%d rounds of %d saves of a %d-record month released at once, each beside a lone save\n", rounds,
              kNodes, kMonthlyRecords);
  std::printf("every save completed: %s; the month after the last round: %s, %zu records, %d of the %d games in it\n",
              allSaved ? "yes" : "NO", whole ? "whole" : "TORN", recs.size(), kept, kNodes);
  printAnchored("slowest of 16 saves at once (median of rounds)", slowestMs, "a lone save, same rounds", loneMs, "ms",
                ratioAtMost(16));
  // A waiter that spun would burn processor time as long as it waited.
  const double loneCpuMs = median(loneCpu) / 1000, slowestCpuMs = median(slowestCpu) / 1000;
  printAnchored("processor time of the slowest save (median of rounds)", slowestCpuMs,
                "a lone save's processor time", loneCpuMs, "ms",
                worded(figureAtMost(2 * loneCpuMs + 1, "ms"),
                       "no spinning: at most 2 times the anchor and 1 ms"));
  std::printf("most processor time of any of the 16 saves: %.3g ms, while the slowest waited %.3g ms\n",
              median(mostCpu) / 1000, slowestMs - loneMs);
  if (!(allSaved && whole && kept == kNodes))
    couldNotMeasure("16 saves at once (a save failed, the month is torn or a game is missing)");
  return finish();
}
