#include "platform/linux/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "platform/linux/signals.h"

namespace tolvo {

LinuxProcess::LinuxProcess(int argc, char** argv, std::function<void()> releaseTerminal,
                           std::function<void()> reclaimTerminal,
                           std::function<std::pair<int, int>()> terminal,
                           std::function<std::vector<int>()> lines)
    : release_(std::move(releaseTerminal)),
      reclaim_(std::move(reclaimTerminal)),
      terminal_(std::move(terminal)),
      lines_(std::move(lines)) {
  args_ = commandLineWords(argc, argv);
}

// Every descriptor the program opens is close-on-exec, and every one that
// came through the exec is not: the flag tells them apart, with no list of
// the descriptors made at the start.
bool LinuxProcess::inheritedDescriptorOpen(int fd) {
  int flags = fcntl(fd, F_GETFD);
  return flags != -1 && !(flags & FD_CLOEXEC);
}

void LinuxProcess::endStarting() { beginBoundedEnd(); }

int LinuxProcess::enterDirectory(const std::string& dir) {
  return chdir(hostPath(dir, Spelling::AnyCase).c_str()) == 0 ? 0 : errno;
}

std::optional<std::string> LinuxProcess::environment(const std::string& name) {
  if (const char* value = getenv(name.c_str())) return std::string(value);
  if (name == "COMSPEC") {
    const char* shell = getenv("SHELL");
    return std::string(shell && *shell ? shell : "/bin/sh");
  }
  return std::nullopt;
}

namespace {

// The terminal's foreground goes to the program's group only where the
// door holds it: its own controlling terminal, with the door in front.
bool holdsForeground(int fd) { return fd >= 0 && tcgetpgrp(fd) == getpgrp(); }

// The door in front of its terminal again once the program is gone (it
// may have left a group of its own there); SIGTTOU held meanwhile, as the
// door asks from behind.
void takeForeground(int fd) {
  sigset_t block, previous;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &previous);
  tcsetpgrp(fd, getpgrp());
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Starts path in a process group of its own, so that a stop can reach it
// and everything it started at once, and never the door's own group (which
// may be the BBS's).  The child reports a failed exec through the pipe, so
// a program that cannot be started is told apart from one that fails.
pid_t startChild(const std::string& path, std::pair<int, int> terminal, bool foreground,
                 bool* started) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  // Signals wait until the child has its own handlers back: one arriving in
  // between would otherwise run the door's handler in the child.
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &previous);
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (foreground) tcsetpgrp(terminal.first, getpid());  // SIGTTOU is held here
    defaultSignalsInChild();  // and unblocks them
    close(report[0]);
    // The door's own standard input and output may be the caller's line:
    // with no terminal of the sysop's the program gets nothing at all.
    int none = terminal.first < 0 || terminal.second < 0 ? open("/dev/null", O_RDWR) : -1;
    dup2(terminal.first >= 0 ? terminal.first : none, STDIN_FILENO);
    dup2(terminal.second >= 0 ? terminal.second : none, STDOUT_FILENO);
    dup2(terminal.second >= 0 ? terminal.second : none, STDERR_FILENO);
    // Only standard input, output and error go to the program: a descriptor
    // inherited without close-on-exec (the BBS's line, say) would keep the
    // caller's connection open in the sysop's shell and everything it starts.
    unsigned keep = static_cast<unsigned>(report[1]);
    if (keep > 3) close_range(3, keep - 1, 0);
    close_range(std::max(keep + 1, 3u), ~0U, 0);
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    execvp(argv[0], argv);
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  if (pid > 0) {
    // Also here, so that no stop can find the child still in the door's group.
    setpgid(pid, pid);
    setChildGroup(pid);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  close(report[1]);
  int err = 0;
  ssize_t n;
  do n = read(report[0], &err, sizeof err);
  while (n < 0 && errno == EINTR);
  close(report[0]);
  *started = pid > 0 && n == 0;
  return pid;
}

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// A stop, in the words of the wait for the child.
struct ChildStop {
  bool asked = false;  // a signal, or the caller's line gone
  bool hungUp = false;
  int64_t killAt = 0;  // the steady millisecond of the SIGKILL
  bool killed = false;
};

// The end's write deadline, or one of the same length from now where no
// end was begun (no handlers installed).
int64_t killDeadline() {
  int64_t deadline = endDeadlineMs();
  return deadline != 0 ? deadline : steadyMs() + kEndWritesMs;
}

// Until the child has ended.  A stop request or the caller's hang-up in
// the meantime is passed on to the child's group as SIGHUP (and SIGCONT,
// for one that was stopped); what is still there at the end's deadline is
// killed.  The stop itself stays for the door, which ends when it is back.
void waitForChild(pid_t pid, const std::vector<int>& lines) {
  int pidFd = openPidFd(pid);
  ChildStop stop;
  std::vector<pollfd> fds;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (!stop.asked && (pendingSignalNumber() != 0 || stop.hungUp)) {
      stop.asked = true;
      beginBoundedEnd();
      stop.killAt = killDeadline();
      kill(-pid, SIGHUP);
      kill(-pid, SIGCONT);
    }
    int64_t now = steadyMs();
    if (stop.asked && !stop.killed && now >= stop.killAt) {
      kill(-pid, SIGKILL);
      stop.killed = true;
    }
    int timeout = pidFd < 0 ? 100 : -1;  // without a pidfd, a look every 100 ms
    if (stop.asked && !stop.killed) {
      int64_t left = stop.killAt - now;
      timeout = timeout < 0 ? static_cast<int>(left) : std::min<int>(timeout, static_cast<int>(left));
    }
    fds.assign({{pidFd, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}});
    if (!stop.hungUp)
      for (int fd : lines) fds.push_back({fd, POLLRDHUP, 0});
    if (poll(fds.data(), fds.size(), timeout) <= 0) continue;
    if (fds[1].revents) drainSignalWake();
    for (size_t i = 2; i < fds.size(); ++i)
      if (fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) stop.hungUp = true;
  }
  if (pidFd >= 0) close(pidFd);
  setChildGroup(0);
}

}  // namespace

bool LinuxProcess::runProgram(const std::string& path) {
  if (path.empty()) return false;
  if (release_) release_();
  std::pair<int, int> terminal = terminal_ ? terminal_() : std::pair{-1, -1};
  const bool foreground = holdsForeground(terminal.first);
  bool started = false;
  pid_t pid = startChild(path, terminal, foreground, &started);
  if (pid > 0) waitForChild(pid, lines_ ? lines_() : std::vector<int>{});
  if (foreground) takeForeground(terminal.first);
  if (reclaim_) reclaim_();
  return started;
}

namespace {
StopRequest requestOf(int signal) {
  switch (signal) {
    case SIGHUP: return StopRequest::HangUp;
    case SIGINT: return StopRequest::Interrupt;
    case SIGTERM: return StopRequest::Terminate;
    default: return StopRequest::None;
  }
}
}  // namespace

StopRequest LinuxProcess::takeSignal() { return requestOf(takePendingSignal()); }

StopRequest LinuxProcess::peekSignal() { return requestOf(pendingSignalNumber()); }

int LinuxProcess::processId() { return static_cast<int>(getpid()); }

}  // namespace tolvo
