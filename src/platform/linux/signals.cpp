#include "platform/linux/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>

#include <linux/kd.h>
#include <sys/ioctl.h>

namespace tolvo {

namespace {
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> pendingSignal{0};
// True at the start, so that the terminal's size is asked once.
std::atomic<bool> windowResized{true};
std::atomic<int64_t> endDeadline{0};
std::atomic<pid_t> childGroup{0};
std::atomic<int> wakeRead{-1}, wakeWrite{-1};
std::atomic<int> emergencyTty{-1}, emergencyOut{-1}, emergencySpeaker{-1};
termios emergencyMode{};
// Copied in before it is armed, so the handler never sees half a path.
char emergencyPath[4096];
std::atomic<bool> emergencyPathSet{false};
// Signals that end the program at once (a crash, abort, SIGQUIT, a CPU or
// file size limit): the terminal is put right, then the signal does what it
// would have done.
constexpr int kFatalSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
                                 SIGILL,  SIGSYS,  SIGTRAP, SIGXCPU, SIGXFSZ};
constexpr int kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

struct sigaction previous[3];
struct sigaction previousFatal[kFatalCount];
struct sigaction previousPipe, previousAlarm, previousWinch;
std::atomic<bool> installed{false};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free flags");
static_assert(std::atomic<int64_t>::is_always_lock_free, "the signal handler needs lock-free flags");
static_assert(std::atomic<pid_t>::is_always_lock_free, "the signal handler needs lock-free flags");

int64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * int64_t{1000} + ts.tv_nsec / 1'000'000;
}

void onSignal(int sig) {
  int savedErrno = errno;
  int none = 0;
  // A signal while one waits to be taken adds nothing: the end is under way.
  pendingSignal.compare_exchange_strong(none, sig);
  beginBoundedEnd();
  if (int fd = wakeWrite.load(); fd >= 0) {
    ssize_t ignored = write(fd, "s", 1);
    (void)ignored;
  }
  errno = savedErrno;
}

void onWindowChange(int) {
  int savedErrno = errno;
  windowResized = true;
  if (int fd = wakeWrite.load(); fd >= 0) {
    ssize_t ignored = write(fd, "w", 1);
    (void)ignored;
  }
  errno = savedErrno;
}

// A program the sysop started goes with the door: nothing it began may
// outlive the end's limit holding the terminal or the caller's files.
void onEndLimit(int) {
  if (pid_t group = childGroup.load(); group > 0) kill(-group, SIGKILL);
  emergencyRestore();
  _exit(kEndLimitExit);
}

// Runs with the default action back (SA_RESETHAND) and the signal blocked, so
// the raise takes effect as the handler returns.
void onFatalSignal(int sig) {
  emergencyRestore();
  raise(sig);
}

// One the door was started ignoring stays ignored: it is given its old
// action back at once, and held meanwhile, so that none arriving in between
// is taken by the handler.  One call per signal otherwise.
void installFatalHandlers() {
  struct sigaction action{};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigset_t held, saved;
  sigemptyset(&held);
  for (int sig : kFatalSignals) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &saved);
  for (int i = 0; i < kFatalCount; ++i) {
    sigaction(kFatalSignals[i], &action, &previousFatal[i]);
    if (previousFatal[i].sa_handler == SIG_IGN) sigaction(kFatalSignals[i], &previousFatal[i], nullptr);
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}
}  // namespace

void installSignalHandlers() {
  if (installed) return;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  pendingSignal = 0;
  struct sigaction action{};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous[i]);
  action.sa_handler = onWindowChange;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, &previousWinch);
  windowResized = true;
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe);
  struct sigaction limit{};
  limit.sa_handler = onEndLimit;
  sigfillset(&limit.sa_mask);
  sigaction(SIGALRM, &limit, &previousAlarm);
  installFatalHandlers();
  endDeadline = 0;
  installed = true;
}

void removeSignalHandlers() {
  if (!installed) return;
  alarm(0);
  // Once the end has begun the stop signals stay ignored up to the exit.
  if (endDeadline.load() == 0)
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
  sigaction(SIGWINCH, &previousWinch, nullptr);
  sigaction(SIGPIPE, &previousPipe, nullptr);
  sigaction(SIGALRM, &previousAlarm, nullptr);
  endDeadline = 0;
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &previousFatal[i], nullptr);
  close(wakeRead.exchange(-1));
  close(wakeWrite.exchange(-1));
  pendingSignal = 0;
  installed = false;
}

// From here to the exit the stop signals are ignored: the first one has
// said all there is to say, and a flood of them would otherwise spend the
// end's time in the handler (or, once the handlers are gone, kill the
// program that has saved everything).
void beginBoundedEnd() {
  int64_t none = 0;
  if (!installed || !endDeadline.compare_exchange_strong(none, monotonicMs() + kEndWritesMs)) return;
  alarm(kEndLimitSeconds);
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : kSignals) sigaction(sig, &ignore, nullptr);
}

int64_t endDeadlineMs() { return endDeadline.load(); }

void setChildGroup(pid_t group) { childGroup = group; }

int takePendingSignal() { return pendingSignal.exchange(0); }

int pendingSignalNumber() { return pendingSignal.load(); }

int signalWakeFd() { return wakeRead.load(); }

bool takeWindowResized() { return windowResized.exchange(false); }

void drainSignalWake() {
  char buf[64];
  int fd = wakeRead.load();
  if (fd < 0) return;
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

void setEmergencyTerminal(int modeFd, int outFd, const termios& saved) {
  emergencyTty = -1;
  emergencyMode = saved;
  emergencyOut = outFd;
  emergencyTty = modeFd;
}

void clearEmergencyTerminal() { emergencyTty = -1; }

void setEmergencySpeaker(int fd) { emergencySpeaker = fd; }

void setEmergencyRemoval(const char* path) {
  emergencyPathSet = false;
  if (!path) return;
  size_t n = 0;
  while (path[n] != '\0' && n + 1 < sizeof emergencyPath) emergencyPath[n] = path[n], ++n;
  emergencyPath[n] = '\0';
  emergencyPathSet = path[n] == '\0';  // a path cut short names another file
}

void emergencyRestore() {
  if (int fd = emergencySpeaker.load(); fd >= 0) ioctl(fd, KIOCSOUND, 0);
  if (emergencyPathSet.exchange(false)) unlink(emergencyPath);
  if (int fd = emergencyTty.load(); fd >= 0) {
    tcsetattr(fd, TCSANOW, &emergencyMode);
    static const char kReset[] = "\x1b[0m\x1b[?25h\r\n";
    if (int out = emergencyOut.load(); out >= 0) {
      ssize_t ignored = write(out, kReset, sizeof kReset - 1);
      (void)ignored;
    }
  }
}

void defaultSignalsInChild() {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM}) sigaction(sig, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace tolvo
