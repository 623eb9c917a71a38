// What the real program costs while it waits at a prompt: system calls per
// second (counted by the kernel on its main thread through a ptrace helper,
// as strace -c counts) and processor time, with its console a pseudo-
// terminal of 80 by 25 showing the status line.  Locally (the sysop logged
// on) and with a remote caller on a pseudo-terminal line through each
// driver.  The anchor, in the same run: a bare poll() loop with the door's
// tick of 250 ms.  Goals: at most twice the anchor's calls, at most 0.05%
// of one core.
//
//   bench_idle_syscalls [seconds per window]
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "anchors.h"
#include "cputime.h"
#include "doorprocess.h"
#include "syscallcounter.h"

namespace {

using namespace tolvo::bench;

constexpr int kTickMs = 250;

struct Idle {
  bool reached = false;  // at the prompt
  double callsPerSecond = -1, cpuPercent = -1;  // calls: -1 where ptrace is not allowed
};

Idle bareLoop(double seconds) {
  Idle idle;
  idle.reached = true;
  double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
  for (double end = wall0 + seconds; wallSeconds() < end;) poll(nullptr, 0, kTickMs);
  idle.cpuPercent = 100 * (threadCpuSeconds() - cpu0) / (wallSeconds() - wall0);
  long empty = SyscallCounter::emptyWindow(gettid());
  SyscallCounter counter(gettid());
  double start = wallSeconds();
  for (double end = start + seconds; wallSeconds() < end;) poll(nullptr, 0, kTickMs);
  long calls = counter.stop();
  if (calls >= 0) idle.callsPerSecond = (calls - empty) / (wallSeconds() - start);
  return idle;
}

// The door from start to its first prompt, then a processor window and a
// counted window while it waits there.
Idle doorAtPrompt(const std::string& control, bool remote, double seconds) {
  Idle idle;
  NodeDir node(control);
  DoorProcess door(TOLVO_BINARY, {"1"}, node.path.string(), DoorProcess::Options::withTerminal());
  if (!door.ok()) return idle;
  if (remote && !door.lineShows("start playing")) return idle;
  door.pumpFor(1500);  // the local screen drawn, the first status ticks over
  idle.reached = door.terminalBytes > 0;
  double cpu0 = door.cpuSeconds(), wall0 = nowSeconds();
  door.pumpFor(static_cast<int>(seconds * 1000));
  idle.cpuPercent = 100 * (door.cpuSeconds() - cpu0) / (nowSeconds() - wall0);
  SyscallCounter counter(door.pid);
  double start = nowSeconds();
  door.pumpFor(static_cast<int>(seconds * 1000));
  long calls = counter.stop();
  if (calls >= 0) idle.callsPerSecond = calls / (nowSeconds() - start);
  door.hangUp();
  door.exitCode();
  return idle;
}

void report(const std::string& what, const Idle& door, const Idle& anchor) {
  if (!door.reached) {
    couldNotMeasure(what + " (the door showed no prompt)");
    return;
  }
  printAnchored(what + ", processor", door.cpuPercent, "the bare loop", anchor.cpuPercent,
                "% of a core", figureAtMost(0.05, "% of a core"));
  if (door.callsPerSecond < 0 || anchor.callsPerSecond < 0) {
    notMeasuredHere(what + ", system calls per second", "no ptrace");
    return;
  }
  printAnchored(what + ", system calls per second", door.callsPerSecond,
                "a bare poll loop with the same tick", anchor.callsPerSecond, "per s", ratioAtMost(2));
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 4.0;
  Idle anchor = bareLoop(seconds);
  report("local, at the menu prompt", doorAtPrompt("BBSTYPE SYSOP\r\n", false, seconds), anchor);
  report("remote, FOSSIL driver, at the menu prompt", doorAtPrompt("", true, seconds), anchor);
  report("remote, internal driver, at the menu prompt",
         doorAtPrompt("INTERNAL\r\n", true, seconds), anchor);
  return finish();
}
