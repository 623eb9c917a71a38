// System calls of a whole visit of the real program per byte it sends the
// caller: build/tolvo 1 with a remote caller, from its start to the
// standings (one game begun and quit, the scores saved), every call of its
// main thread counted by the kernel through a ptrace helper (as strace -c
// counts), through each driver on a pseudo-terminal line and on a telnet
// line (an accepted TCP socket the door inherits).  The figures: the poll
// calls per byte (the looks at the line) beside the write calls per byte
// that carried the bytes, and the telnet visit's fcntl calls beside the same
// visit's on a pseudo-terminal; every kind is listed.  Goals: at most 0.01
// poll per byte sent, at most 8 writes per kilobyte, and no fcntl call per
// send on the telnet line (at most the pseudo-terminal visit's, and one to
// make the door's own descriptor of the socket).
//
//   bench_visit_syscalls
#include <sys/syscall.h>

#include <cstdio>
#include <optional>
#include <string>

#include "anchors.h"
#include "doorprocess.h"
#include "syscallcounter.h"

namespace {

using namespace tolvo::bench;

struct Visit {
  long calls = 0, polls = 0, writes = 0, sends = 0, fcntls = 0;
  double bytes = 0;
};

// nothing: reported already.
std::optional<Visit> countVisit(const std::string& name, const std::string& controlExtra, bool socket) {
  NodeDir node(controlExtra);
  node.writeScores(3);
  DoorProcess door(TOLVO_BINARY, {"1"}, node.path.string(),
                   socket ? DoorProcess::Options::onSocket() : DoorProcess::Options{});
  if (!door.ok()) {
    couldNotMeasure(name + " (the door did not start)");
    return std::nullopt;
  }
  SyscallCounter counter(door.pid);
  bool reached = visitToTheStandings(door);
  long calls = counter.stop();
  Visit v;
  v.bytes = static_cast<double>(door.line.size());
  door.hangUp();
  door.exitCode();
  if (!reached || v.bytes == 0) {
    couldNotMeasure(name + " (the visit did not reach the standings)");
    return std::nullopt;
  }
  if (calls < 0) {
    notMeasuredHere(name + ", system calls", "no ptrace");
    return std::nullopt;
  }
  v.calls = calls;
  v.polls = counter.calls(SYS_poll);
  v.writes = counter.calls(SYS_write);
  v.sends = counter.calls(SYS_sendto);
  v.fcntls = counter.calls(SYS_fcntl);
  std::printf("%s: %.0f bytes sent; %ld system calls in all, start-up and files included "
              "(%.4f per byte): %ld poll, %ld write, %ld sendto, %ld read, %ld ioctl, %ld fcntl\n",
              name.c_str(), v.bytes, calls, static_cast<double>(calls) / v.bytes, v.polls, v.writes,
              v.sends, counter.calls(SYS_read), counter.calls(SYS_ioctl), v.fcntls);
  long carriers = v.writes + v.sends;
  printAnchored(name + ", a visit's poll calls per byte sent", static_cast<double>(v.polls) / v.bytes,
                "its write and send calls per byte", static_cast<double>(carriers) / v.bytes, "per byte",
                figureAtMost(0.01, "per byte"));
  printAnchored(name + ", a visit's write and send calls per KB sent",
                1024.0 * static_cast<double>(carriers) / v.bytes, "its poll calls per KB",
                1024.0 * static_cast<double>(v.polls) / v.bytes, "per KB", figureAtMost(8, "per KB"));
  return v;
}

}  // namespace

int main() {
  auto pty = countVisit("FOSSIL driver, pseudo-terminal line", "", false);
  countVisit("internal driver, pseudo-terminal line", "INTERNAL\r\n", false);
  auto telnet = countVisit("FOSSIL driver, telnet line", "", true);
  if (pty && telnet) {
    double allowed = static_cast<double>(pty->fcntls + 1);
    printAnchored("FOSSIL driver, telnet line, a visit's fcntl calls (" + std::to_string(telnet->sends) +
                      " sends)",
                  static_cast<double>(telnet->fcntls), "the same visit's on a pseudo-terminal line",
                  static_cast<double>(pty->fcntls), "calls",
                  worded(figureAtMost(allowed, "calls"),
                         "none per send: at most the pseudo-terminal visit's and one (" +
                             number(allowed) + ")"));
  }
  return finish();
}
