// Peak memory of a visit of the real program: build/tolvo 1 with a remote
// caller on a pseudo-terminal line who plays one game, quits it, declines
// another (the scores are saved and the bulletins written) and reaches the
// standings; the peak resident set (VmHWM) is read there, with the month's
// score file holding a few or 10,000 callers.  Beside it, in the same run,
// a C++ hello's peak.  Goal: under 4 MB at 10,000 records; the growth per
// record is printed.
//
//   bench_visit_memory
#include <cstdio>
#include <string>

#include "anchors.h"
#include "doorprocess.h"

namespace {

using namespace tolvo::bench;

long helloPeakKb() {
  DoorProcess hello(HELLO_BINARY, {}, "/", {.terminal = false, .outputOnLine = true});
  if (!hello.ok() || !hello.lineShows("hello")) return -1;
  long kb = hello.peakKb();
  hello.hangUp();
  hello.exitCode();
  return kb;
}

// The peak in kilobytes at the standings, or -1 when the visit went wrong.
long visitPeakKb(int callers) {
  NodeDir node;
  node.writeScores(callers);
  DoorProcess door(TOLVO_BINARY, {"1"}, node.path.string(), {});
  if (!door.ok() || !door.lineShows("start playing")) return -1;
  door.type("\r");
  if (!door.lineShows("to Begin:")) return -1;
  door.type("\r");
  if (!door.lineShows("BALL PICKED IS")) return -1;
  door.type("q");
  if (!door.lineShows("Play Another Game")) return -1;
  size_t at = door.line.size();
  door.type("n");
  if (!door.lineShows("Current Scores", 20000, at)) return -1;
  door.pumpFor(300);
  long kb = door.peakKb();
  door.hangUp();
  door.exitCode();
  return kb;
}

}  // namespace

int main() {
  constexpr int kMonth = 10000;
  long hello = helloPeakKb();
  long small = visitPeakKb(3);
  long big = visitPeakKb(kMonth);
  if (hello < 0 || small < 0 || big < 0) {
    std::printf("a visit did not reach the standings\n");
    return 0;
  }
  std::printf("peak of a visit in a month of 3 callers: %.2f MB\n", small / 1024.0);
  std::printf("growth per monthly record: %.0f bytes\n",
              static_cast<double>(big - small) * 1024.0 / (kMonth - 3));
  printAnchored("peak of a visit in a month of 10,000 callers", big / 1024.0,
                "a C++ hello's peak", hello / 1024.0, "MB", "under 4 MB");
  return 0;
}
