// Remote start-up of the real program: fork and exec of build/tolvo 1 in a
// node directory (DOOR.SYS for COM1, its score file made by a first run),
// its line a pseudo-terminal, until the title's last line has arrived on
// the line; beside it, in the same run, fork and exec of a C++ hello until
// its greeting arrives the same way.  Medians of several alternating runs,
// for each driver.  Goal: at most 1.5 times the hello.
//
//   bench_startup [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// Seconds from fork to the greeting on the line, or a negative number.
double helloOnce() {
  DoorProcess hello(HELLO_BINARY, {}, "/", DoorProcess::Options::greetingOnLine());
  if (!hello.ok() || !hello.lineShows("hello")) return -1;
  double took = nowSeconds() - hello.started;
  hello.hangUp();
  hello.exitCode();
  return took;
}

struct DoorStart {
  double firstByte = -1, title = -1;
};

DoorStart doorOnce(NodeDir& node) {
  DoorStart result;
  {
    DoorProcess door(TOLVO_BINARY, {"1"}, node.path.string(), {});
    if (!door.ok() || !door.lineShows(kTitleEnd)) return result;
    result.title = nowSeconds() - door.started;
    result.firstByte = door.firstByteAt - door.started;
    door.hangUp();
    door.exitCode();
  }
  node.clearRun();
  return result;
}

void measure(const char* driver, const std::string& controlExtra, int runs) {
  NodeDir node(controlExtra);
  // Warm: the score file exists from here on, as on any node after its first caller.
  doorOnce(node);
  helloOnce();
  std::vector<double> hellos, firsts, titles;
  for (int i = 0; i < runs; ++i) {
    double h = helloOnce();
    DoorStart d = doorOnce(node);
    if (h < 0 || d.title < 0) continue;
    hellos.push_back(h);
    firsts.push_back(d.firstByte);
    titles.push_back(d.title);
  }
  if (titles.empty()) {
    std::printf("%s driver: the door did not show its title\n", driver);
    return;
  }
  std::printf("%s driver: first byte on the line after %.2f ms (median of %zu); the fastest "
              "start %.2f ms, the fastest hello %.2f ms\n",
              driver, median(firsts) * 1e3, titles.size(),
              *std::min_element(titles.begin(), titles.end()) * 1e3,
              *std::min_element(hellos.begin(), hellos.end()) * 1e3);
  printAnchored(std::string("remote start, ") + driver + " driver, exec to the title on the line",
                median(titles) * 1e3, "a C++ hello, exec to its greeting on the line",
                median(hellos) * 1e3, "ms", "at most 1.5 times the anchor");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  measure("FOSSIL", "", runs);
  measure("internal", "INTERNAL\r\n", runs);
  return 0;
}
