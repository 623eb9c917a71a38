// Peak memory of a visit of the real program: build/tolvo 1 with a remote
// caller on a pseudo-terminal line who plays one game, quits it, declines
// another (the scores are saved and the bulletins written) and reaches the
// standings; the peak resident set (VmHWM) is read there, with the month's
// score file holding a few callers, 10,000 or the month's cap of 65,535
// (the median of five visits each).
// Beside it, in the same run, a C++ hello's peak, and a record's size in
// memory.  Goals: under 4 MB at 10,000 records; from a few records to the
// cap, the records held once (today's 52 bytes a record, at most 3% more).
//
// Where valgrind is installed, the same visits run once more under its heap
// profiler, and the heap at its peak is split by who holds it: the score
// file and the standings (game/scorefile.cpp, game/standings.cpp) or the
// rest of the program, each with its growth per record.
//
//   bench_visit_memory
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "anchors.h"
#include "doorprocess.h"

#include <cstdlib>
#include <optional>

namespace {

using namespace tolvo::bench;

long helloPeakKb() {
  DoorProcess hello(HELLO_BINARY, {}, "/", DoorProcess::Options::greetingOnLine());
  if (!hello.ok() || !hello.lineShows("hello")) return -1;
  long kb = hello.peakKb();
  hello.hangUp();
  hello.exitCode();
  return kb;
}

// The peak in kilobytes at the standings, or -1 when the visit went wrong.
long visitPeakKb(int callers, const std::vector<std::string>& wrapper = {}) {
  NodeDir node;
  node.writeScores(callers);
  DoorProcess door(TOLVO_BINARY, {"1"}, node.path.string(), DoorProcess::Options::under(wrapper));
  if (!door.ok() || !visitToTheStandings(door)) return -1;
  long kb = door.peakKb();
  door.hangUp();
  door.exitCode();
  return kb;
}

// The heap at the profile's largest snapshot, in bytes: all of it, and the
// share allocated below the score file's or the standings' code; and the
// most the rest of the program held at any snapshot.
struct HeapSplit {
  long total = 0, scores = 0, restMost = 0;
};

HeapSplit peakOfProfile(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::vector<std::string> stack;  // the frames above the current tree line
  HeapSplit best, now;
  long restMost = 0;
  auto theirs = [&] {
    for (const std::string& frame : stack)
      if (frame.find("scorefile.cpp") != std::string::npos ||
          frame.find("standings.cpp") != std::string::npos)
        return true;
    return false;
  };
  while (std::getline(in, line)) {
    if (line.rfind("snapshot=", 0) == 0) {
      restMost = std::max(restMost, now.total - now.scores);
      if (now.total > best.total) best = now;
      now = {};
      continue;
    }
    // A tree line: its depth in spaces, "n<children>: <bytes> <frame>".
    size_t depth = line.find_first_not_of(' ');
    if (depth == std::string::npos || line[depth] != 'n' || depth + 1 >= line.size() ||
        !std::isdigit(static_cast<unsigned char>(line[depth + 1])))
      continue;
    long children = 0, bytes = 0;
    int used = 0;
    if (std::sscanf(line.c_str() + depth, "n%ld: %ld %n", &children, &bytes, &used) < 2) continue;
    stack.resize(depth);
    stack.push_back(line.substr(depth + static_cast<size_t>(used)));
    if (children == 0 && depth > 0) {
      now.total += bytes;
      if (theirs()) now.scores += bytes;
    }
  }
  restMost = std::max(restMost, now.total - now.scores);
  if (now.total > best.total) best = now;
  best.restMost = restMost;
  return best;
}

// The median of a few visits' peaks: one visit's is a page or so either way.
long medianPeakKb(int callers) {
  std::vector<long> peaks;
  for (int i = 0; i < 5; ++i) {
    long kb = visitPeakKb(callers);
    if (kb < 0) return -1;
    peaks.push_back(kb);
  }
  std::sort(peaks.begin(), peaks.end());
  return peaks[peaks.size() / 2];
}

std::optional<HeapSplit> profiledVisit(int callers) {
  std::string file = "/tmp/tolvo-bench-massif-" + std::to_string(getpid()) + ".out";
  if (visitPeakKb(callers, {"valgrind", "--tool=massif", "--threshold=0", "--detailed-freq=1",
                            "--max-snapshots=400", "--massif-out-file=" + file}) < 0)
    return std::nullopt;
  HeapSplit split = peakOfProfile(file);
  std::remove(file.c_str());
  if (split.total == 0) return std::nullopt;
  return split;
}

void heapBySide(int small, int big) {
  if (std::system("valgrind --version >/dev/null 2>&1") != 0) {
    notMeasuredHere("the heap split by who holds it", "no valgrind");
    return;
  }
  auto a = profiledVisit(small), b = profiledVisit(big);
  if (!a || !b) {
    couldNotMeasure("the heap split by who holds it (the profiled visits did not reach the standings)");
    return;
  }
  auto perRecord = [&](long x, long y) { return static_cast<double>(y - x) / (big - small); };
  std::printf("heap at its peak, %d records: %.0f KB; the score file's save and the standings "
              "hold %.0f KB, the rest of the program %.0f KB (at most %.0f KB at any time)\n",
              big, b->total / 1024.0, b->scores / 1024.0, (b->total - b->scores) / 1024.0,
              b->restMost / 1024.0);
  std::printf("growth per record: the score file and standings %.0f bytes at the heap's peak; "
              "the rest of the program %.1f bytes at its own most (%.0f KB with %d records; "
              "the profile samples its snapshots, so some tens of KB either way are noise)\n",
              perRecord(a->scores, b->scores), perRecord(a->restMost, b->restMost),
              a->restMost / 1024.0, small);
}

}  // namespace

int main() {
  // The cap counts every record, the best and last month's winner among them.
  constexpr int kFew = 3, kMonth = 10000, kCap = 65535 - 2;
  long hello = helloPeakKb();
  long small = medianPeakKb(kFew);
  long month = medianPeakKb(kMonth);
  long cap = medianPeakKb(kCap);
  if (hello < 0) couldNotMeasure("a C++ hello's peak");
  if (small < 0 || month < 0 || cap < 0) couldNotMeasure("a visit's peak (it did not reach the standings)");
  if (hello < 0 || small < 0 || month < 0 || cap < 0) return finish();
  std::printf("peak of a visit in a month of %d callers: %.2f MB; at the cap (%d callers): %.2f MB\n",
              kFew, small / 1024.0, kCap, cap / 1024.0);
  printAnchored("peak of a visit in a month of 10,000 callers", month / 1024.0, "a C++ hello's peak",
                hello / 1024.0, "MB", figureAtMost(4, "MB"));
  // Held where it was: the records held once (52 bytes each in memory), a
  // little more at most.
  printAnchored("growth of a visit's peak per monthly record, from 3 callers to the cap (65,535 records)",
                static_cast<double>(cap - small) * 1024.0 / (kCap - kFew), "a record's size in memory",
                static_cast<double>(sizeof(tolvo::ScoreRecord)), "bytes",
                worded(ratioAtMost(1.03), "the records held once: at most 1.03 times a record's size"));
  heapBySide(kFew, kMonth);
  return finish();
}
