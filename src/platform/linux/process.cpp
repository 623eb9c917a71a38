#include "platform/linux/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/linux/signals.h"

namespace tolvo {

LinuxProcess::LinuxProcess(int argc, char** argv, std::function<void()> releaseTerminal,
                           std::function<void()> reclaimTerminal,
                           std::function<std::pair<int, int>()> terminal)
    : release_(std::move(releaseTerminal)),
      reclaim_(std::move(reclaimTerminal)),
      terminal_(std::move(terminal)) {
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

std::optional<std::string> LinuxProcess::environment(const std::string& name) {
  if (const char* value = getenv(name.c_str())) return std::string(value);
  if (name == "COMSPEC") {
    const char* shell = getenv("SHELL");
    return std::string(shell && *shell ? shell : "/bin/sh");
  }
  return std::nullopt;
}

namespace {
// Starts path; the child reports a failed exec through the pipe, so a
// program that cannot be started is told apart from one that fails.
pid_t startChild(const std::string& path, std::pair<int, int> terminal, bool* started) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  // Signals wait until the child has its own handlers back: one arriving in
  // between would otherwise run the door's handler in the child.
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &previous);
  pid_t pid = fork();
  if (pid == 0) {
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
}  // namespace

bool LinuxProcess::runProgram(const std::string& path) {
  if (path.empty()) return false;
  if (release_) release_();
  ignoreTerminalSignals(true);
  setChildRunning(true);
  bool started = false;
  pid_t pid = startChild(path, terminal_ ? terminal_() : std::pair{-1, -1}, &started);
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  setChildRunning(false);
  ignoreTerminalSignals(false);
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
