// Remote start-up of the real program as a BBS starts it: fork and exec of
// build/tolvo 1 in a node directory (DOOR.SYS for COM1, its score file made
// by a first run), its line a pseudo-terminal and its controlling terminal a
// pseudo-terminal of 80 by 25 (the sysop's), until the title's last line has
// arrived on the line; its peak memory (VmHWM) is read there.  The door's
// folder holds 10 files, or 10,000 and 100,000 more (a BBS keeps doors beside
// its file bases and message packets).  Beside it, in the same run, a C++
// hello's exec to its greeting on the line.  Medians of several rounds, each
// round taking every start in turn.  Goals:
// - the start in the folder of 10 files at most 1.5 times the hello, with
//   either driver;
// - the start in the large folders at most 1.5 times the time and 1.2 times
//   the peak memory of the same start in the folder of 10 files.
//
//   bench_startup [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "anchors.h"
#include "doorprocess.h"

namespace {

using namespace tolvo::bench;

constexpr const char* kTitleEnd = "Tolvo bingo door";

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Start {
  double ms = -1, peakMb = -1;
};

Start helloOnce() {
  Start s;
  DoorProcess::Options options = DoorProcess::Options::greetingOnLine();
  options.terminal = true;  // the same controlling terminal as the door's
  DoorProcess hello(HELLO_BINARY, {}, "/", options);
  if (!hello.ok() || !hello.lineShows("hello")) return s;
  s.ms = (nowSeconds() - hello.started) * 1e3;
  s.peakMb = static_cast<double>(hello.peakKb()) / 1024.0;
  hello.hangUp();
  hello.exitCode();
  return s;
}

Start doorOnce(NodeDir& node) {
  Start s;
  {
    DoorProcess door(TOLVO_BINARY, {"1"}, node.path.string(), DoorProcess::Options::withTerminal());
    if (!door.ok() || !door.lineShows(kTitleEnd)) return s;
    s.ms = (nowSeconds() - door.started) * 1e3;
    s.peakMb = static_cast<double>(door.peakKb()) / 1024.0;
    door.hangUp();
    door.exitCode();
  }
  node.clearRun();
  return s;
}

// The starts of one kind, gathered over the rounds.
struct Starts {
  Starts(std::string n, std::unique_ptr<NodeDir> dir) : name(std::move(n)), node(std::move(dir)) {}
  std::string name;
  std::unique_ptr<NodeDir> node;  // none: the hello
  std::vector<double> ms, peakMb;
  bool failed = false;

  void take(const Start& s) {
    if (s.ms < 0) failed = true;
    if (s.ms < 0) return;
    ms.push_back(s.ms);
    peakMb.push_back(s.peakMb);
  }
  void once() { take(node ? doorOnce(*node) : helloOnce()); }
};

std::unique_ptr<NodeDir> node(const std::string& controlExtra, int otherFiles) {
  auto n = std::make_unique<NodeDir>(controlExtra);
  for (int i = 0; i < otherFiles; ++i) std::ofstream(n->path / ("file" + std::to_string(i) + ".txt")) << i;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::vector<Starts> starts;
  starts.emplace_back("a C++ hello, exec to its greeting on the line", nullptr);
  starts.emplace_back("FOSSIL driver, folder of 10 files", node("", 0));
  starts.emplace_back("internal driver, folder of 10 files", node("INTERNAL\r\n", 0));
  starts.emplace_back("FOSSIL driver, folder of 10,000 more files", node("", 10000));
  starts.emplace_back("FOSSIL driver, folder of 100,000 more files", node("", 100000));
  // Warm: the score file and the log exist from here on, as on any node
  // after its first caller.
  for (Starts& s : starts) s.node ? doorOnce(*s.node) : helloOnce();
  for (int r = 0; r < rounds; ++r)
    for (Starts& s : starts) s.once();
  for (const Starts& s : starts)
    if (s.failed || s.ms.empty()) couldNotMeasure("start, " + s.name + " (no title on the line)");
  const Starts& hello = starts[0];
  const Starts& small = starts[1];
  if (hello.ms.empty()) return finish();
  for (size_t i = 1; i <= 2; ++i) {
    if (starts[i].ms.empty()) continue;
    printAnchored("remote start with a sysop terminal, " + starts[i].name + ", exec to the title on the line",
                  median(starts[i].ms), hello.name, median(hello.ms), "ms", ratioAtMost(1.5));
  }
  for (size_t i = 3; i < starts.size(); ++i) {
    if (starts[i].ms.empty() || small.ms.empty()) continue;
    printAnchored("remote start, " + starts[i].name, median(starts[i].ms), "the same start, " + small.name,
                  median(small.ms), "ms", ratioAtMost(1.5));
    printAnchored("peak memory at the title, " + starts[i].name, median(starts[i].peakMb),
                  "the same start, " + small.name, median(small.peakMb), "MB", ratioAtMost(1.2));
  }
  std::printf("(peak memory at the title, folder of 10 files: %.2f MB; the hello's peak: %.2f MB)\n",
              median(small.peakMb), median(hello.peakMb));
  return finish();
}
