// System calls of a whole visit of the real program per byte it sends the
// caller: build/tolvo 1 with a remote caller on a pseudo-terminal line, from
// its start to the standings (one game begun and quit, the scores saved),
// every call of its main thread counted by the kernel through a ptrace
// helper (as strace -c counts), through each driver.  The figure is the
// poll calls per byte (the looks at the line); beside it, in the same run,
// the write calls per byte that carried the bytes; every kind is listed.
// Goals: at most 0.01 poll per byte sent, at most 8 writes per kilobyte.
//
//   bench_visit_syscalls
#include <sys/syscall.h>

#include <cstdio>
#include <string>

#include "anchors.h"
#include "doorprocess.h"
#include "syscallcounter.h"

namespace {

using namespace tolvo::bench;

void countVisit(const char* driver, const std::string& controlExtra) {
  NodeDir node(controlExtra);
  node.writeScores(3);
  DoorProcess door(TOLVO_BINARY, {"1"}, node.path.string(), {});
  if (!door.ok()) return;
  SyscallCounter counter(door.pid);
  bool reached = visitToTheStandings(door);
  long calls = counter.stop();
  double bytes = static_cast<double>(door.line.size());
  door.hangUp();
  door.exitCode();
  if (!reached || calls < 0 || bytes == 0) {
    std::printf("%s driver: the visit could not be counted (no standings, or no ptrace)\n",
                driver);
    return;
  }
  long polls = counter.calls(SYS_poll), writes = counter.calls(SYS_write);
  std::printf("%s driver: %.0f bytes sent; %ld system calls in all, start-up and files included "
              "(%.4f per byte): %ld poll, %ld write, %ld read, %ld ioctl, %ld fcntl\n",
              driver, bytes, calls, static_cast<double>(calls) / bytes, polls, writes,
              counter.calls(SYS_read), counter.calls(SYS_ioctl), counter.calls(SYS_fcntl));
  printAnchored(std::string(driver) + " driver, a visit's poll calls per byte sent",
                static_cast<double>(polls) / bytes, "its write calls per byte",
                static_cast<double>(writes) / bytes, "per byte",
                "at most 0.01 per byte, writes at most 8 per KB (0.0078 per byte)");
}

}  // namespace

int main() {
  countVisit("FOSSIL", "");
  countVisit("internal", "INTERNAL\r\n");
  return 0;
}
