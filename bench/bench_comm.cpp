// Output through each driver to a pseudo-terminal, in kilobyte bursts from
// doorWrite with a wait after each (as the door hands its output on),
// beside the anchor of the same run: the same kilobytes written straight to
// the same pseudo-terminal, a write and a poll each, in turns with them.
// Medians of several rounds of each.  Goals:
// - the FOSSIL driver at least 20 MB/s, so output never costs the door a
//   byte-time of processor;
// - the internal driver (the per-character 8250 driver on the emulated PC)
//   at most 0.1% of a core per node at 115,200 bps, and never below 100
//   times the line's speed;
// - system calls per kilobyte sent, counted by the kernel on the door's
//   thread (a ptrace helper, as strace -c counts), at most 10, beside the
//   write calls of the same run (at most 8).
//
//   bench_comm [rounds]
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "anchors.h"
#include "common/callerrecord.h"
#include "cputime.h"
#include "door/output.h"
#include "game/programstate.h"
#include "ptyline.h"
#include "support/fakes/fakes.h"
#include "syscallcounter.h"

namespace tolvo {
namespace {

using namespace tolvo::bench;

// 115200 bits per second, ten bits a byte on the wire.
constexpr double kLineBytesPerSecond = 115200.0 / 10.0;
constexpr int kKilobytesPerRound = 64;
constexpr int kCountedKilobytes = 256;

const std::string& kilobyte() {
  static const std::string k(1024, 'x');
  return k;
}

void sendKilobyte() {
  doorWrite(kilobyte());
  waiter().waitForInput(0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Rates {
  double figure = -1, anchor = -1;  // bytes per second
};

// The door's kilobytes and the bare ones in turns, a round of each at a time.
Rates throughput(bool fossil, int rounds) {
  Rates rates;
  PtyReader reader;
  if (!reader.ok()) return rates;
  FakePlatform fake;
  resetAllState();
  caller().local = false;
  {
    DriverOnPty line(reader.slaveName(), fossil);
    int bare = open(reader.slaveName().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line.ok() && bare >= 0) {
      auto bareKilobyte = [bare] {
        for (size_t done = 0; done < kilobyte().size();) {
          ssize_t n = write(bare, kilobyte().data() + done, kilobyte().size() - done);
          if (n > 0) done += static_cast<size_t>(n);
          pollfd p{bare, POLLOUT, 0};
          poll(&p, 1, n > 0 ? 0 : 10);
        }
      };
      std::vector<double> door, anchor;
      sendKilobyte();  // the buffers are made
      for (int r = 0; r < rounds; ++r) {
        double t0 = wallSeconds();
        for (int k = 0; k < kKilobytesPerRound; ++k) bareKilobyte();
        double t1 = wallSeconds();
        for (int k = 0; k < kKilobytesPerRound; ++k) sendKilobyte();
        double t2 = wallSeconds();
        anchor.push_back(kKilobytesPerRound * 1024.0 / (t1 - t0));
        door.push_back(kKilobytesPerRound * 1024.0 / (t2 - t1));
      }
      rates = {median(door), median(anchor)};
    }
    if (bare >= 0) close(bare);
  }
  resetAllState();
  return rates;
}

void reportThroughput(int rounds) {
  for (bool fossil : {true, false}) {
    std::string name = fossil ? "FOSSIL driver" : "internal driver";
    Rates r = throughput(fossil, rounds);
    if (r.figure <= 0 || r.anchor <= 0) {
      couldNotMeasure(name + " throughput (no pseudo-terminal, or the line did not open)");
      continue;
    }
    const std::string anchor = "the same kilobytes written straight to the line";
    printAnchored(name + " throughput", r.figure / 1e6, anchor, r.anchor / 1e6, "MB/s",
                  fossil ? figureAtLeast(20, "MB/s")
                         : worded(figureAtLeast(100 * kLineBytesPerSecond / 1e6, "MB/s"),
                                  "at least 100 times the line's speed at 115,200 bps (1.152 MB/s)"));
    if (fossil) continue;
    // The processor a node's output takes with the line kept full.
    printAnchored(name + ", share of a core at 115,200 bps", 100 * kLineBytesPerSecond / r.figure,
                  "the straight writes' share", 100 * kLineBytesPerSecond / r.anchor, "%",
                  figureAtMost(0.1, "% of a core"));
  }
}

// The same bursts, untimed, with every system call of this thread counted.
void countSyscalls(bool fossil) {
  std::string name = fossil ? "FOSSIL driver" : "internal driver";
  PtyReader reader;
  if (!reader.ok()) {
    couldNotMeasure(name + ", system calls (no pseudo-terminal)");
    return;
  }
  FakePlatform fake;
  resetAllState();
  caller().local = false;
  {
    DriverOnPty line(reader.slaveName(), fossil);
    sendKilobyte();  // the line is up and its buffers are made
    long empty = SyscallCounter::emptyWindow(gettid());
    long writesBefore = line.device().writeCalls();
    SyscallCounter counter(gettid());
    for (int i = 0; i < kCountedKilobytes; ++i) sendKilobyte();
    long calls = counter.stop();
    long writes = line.device().writeCalls() - writesBefore;
    if (calls < 0) {
      notMeasuredHere(name + ", system calls per KB sent", "no ptrace");
    } else {
      double perKb = static_cast<double>(calls - empty) / kCountedKilobytes;
      double writesPerKb = static_cast<double>(writes) / kCountedKilobytes;
      printAnchored(name + ", system calls per KB sent", perKb, "its write calls per KB", writesPerKb,
                    "per KB", figureAtMost(10, "per KB (0.01 per byte)"));
      printAnchored(name + ", write calls per KB sent", writesPerKb, "all its system calls per KB",
                    perKb, "per KB", figureAtMost(8, "per KB"));
    }
  }
  resetAllState();
}

}  // namespace
}  // namespace tolvo

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  tolvo::reportThroughput(rounds);
  tolvo::countSyscalls(true);
  tolvo::countSyscalls(false);
  return tolvo::bench::finish();
}
