// The system calls one thread makes, counted as the kernel sees them (as
// strace -c would): a forked helper traces the thread with ptrace and counts
// every syscall entry until it is told to stop.  The thread may be the
// benchmark's own or one of a child program.  Only the traced thread pays:
// each of its calls stops it twice, so a counted run is never a timed one.
//
//   SyscallCounter counter(gettid());
//   ...the work...
//   long calls = counter.stop();   // -1: ptrace is not allowed here
//   long polls = counter.calls(SYS_poll);
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace tolvo::bench {

class SyscallCounter {
 public:
  explicit SyscallCounter(pid_t tid) {
    // Where a security module restricts ptrace to ancestors, allow the helper.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    if (pipe(result_) != 0) return;
    helper_ = fork();
    if (helper_ == 0) helperMain(tid, result_[1]);
    close(result_[1]);
    char ready = 0;
    if (helper_ < 0 || readAll(&ready, 1) != 1 || !ready) stopHelper();
  }
  ~SyscallCounter() { stop(); }
  SyscallCounter(const SyscallCounter&) = delete;
  SyscallCounter& operator=(const SyscallCounter&) = delete;

  bool ok() const { return helper_ > 0; }

  // The calls counted since the start; -1 when nothing could be traced.  The
  // start and this stop each add at most one call of their own, which a
  // benchmark takes out by also counting an empty stretch (emptyWindow()).
  long stop() {
    if (!ok()) return done_;
    kill(helper_, SIGUSR1);
    long count = -1;
    if (readAll(&count, sizeof count) != sizeof count ||
        readAll(byNumber_.data(), sizeof byNumber_) != sizeof byNumber_)
      count = -1;
    stopHelper();
    done_ = count;
    return count;
  }

  // After stop(): the calls of one system call number.
  long calls(long number) const {
    return number >= 0 && number < kNumbers ? byNumber_[static_cast<size_t>(number)] : 0;
  }

  // What counting costs by itself on this thread: a start and a stop with
  // nothing between them.
  static long emptyWindow(pid_t tid) {
    SyscallCounter c(tid);
    return c.stop();
  }

 private:
  static constexpr long kNumbers = 512;
  static inline volatile std::sig_atomic_t stopAsked = 0;

  static void onStop(int) { stopAsked = 1; }

  // In the forked child: only system calls from here on.
  [[noreturn]] static void helperMain(pid_t tid, int out) {
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);  // no SA_RESTART: it breaks the wait
    char ready = ptrace(PTRACE_SEIZE, tid, 0, PTRACE_O_TRACESYSGOOD) == 0 &&
                 ptrace(PTRACE_INTERRUPT, tid, 0, 0) == 0;
    int status = 0;
    if (ready && waitpid(tid, &status, __WALL) != tid) ready = 0;
    long count = 0;
    std::array<long, kNumbers> byNumber{};
    if (ready) ptrace(PTRACE_SYSCALL, tid, 0, 0);
    if (write(out, &ready, 1) != 1 || !ready) _exit(1);
    bool interrupted = false;
    for (;;) {
      pid_t r = waitpid(tid, &status, __WALL);
      if (r < 0 && errno == EINTR) {
        if (stopAsked && !interrupted) interrupted = ptrace(PTRACE_INTERRUPT, tid, 0, 0) == 0;
        continue;
      }
      if (r < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
      int pass = 0;
      if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) > 0 &&
            info.op == PTRACE_SYSCALL_INFO_ENTRY) {
          ++count;
          if (info.entry.nr < static_cast<unsigned long long>(kNumbers)) ++byNumber[info.entry.nr];
        }
      } else if ((status >> 16) == 0) {
        pass = WSTOPSIG(status);  // a signal for the thread: it goes on to it
      }
      if (stopAsked) {
        ptrace(PTRACE_DETACH, tid, 0, pass);
        break;
      }
      ptrace(PTRACE_SYSCALL, tid, 0, pass);
    }
    bool sent = write(out, &count, sizeof count) == sizeof count &&
                write(out, byNumber.data(), sizeof byNumber) == sizeof byNumber;
    _exit(sent ? 0 : 1);
  }

  ssize_t readAll(void* into, size_t size) {
    size_t got = 0;
    while (got < size) {
      ssize_t n = read(result_[0], static_cast<char*>(into) + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
  }

  void stopHelper() {
    if (helper_ > 0) {
      kill(helper_, SIGUSR1);
      waitpid(helper_, nullptr, 0);
    }
    helper_ = -1;
    if (result_[0] >= 0) close(result_[0]);
    result_[0] = -1;
  }

  int result_[2] = {-1, -1};
  pid_t helper_ = -1;
  long done_ = -1;
  std::array<long, kNumbers> byNumber_{};
};

}  // namespace tolvo::bench
