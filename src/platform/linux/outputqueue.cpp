#include "platform/linux/outputqueue.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>

#include <algorithm>

namespace tolvo {

namespace {

// Unix 98 pty slaves (/dev/pts/N) and the old BSD ones (/dev/ttyp*).
constexpr unsigned kPtySlaveFirstMajor = 136, kPtySlaveLastMajor = 143, kBsdPtySlaveMajor = 3;
// How often a counted queue is looked at while it empties.
constexpr int kLookMs = 10;

int64_t steadyNowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * int64_t{1000} + ts.tv_nsec / 1'000'000;
}

bool isPtySlave(const struct stat& st) {
  unsigned major = ::major(st.st_rdev);
  return S_ISCHR(st.st_mode) && ((major >= kPtySlaveFirstMajor && major <= kPtySlaveLastMajor) ||
                                 major == kBsdPtySlaveMajor);
}

// Until timeoutMs or the other side going (POLLHUP, POLLERR); true when
// the wait should go on.
bool nap(int fd, int timeoutMs) {
  pollfd p{fd, 0, 0};
  return ::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

}  // namespace

OutputQueue outputQueueOf(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return OutputQueue::None;
  if (isPtySlave(st)) return OutputQueue::PseudoTerminal;
  if (S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode)) return OutputQueue::Counted;
  return OutputQueue::None;
}

std::optional<int> untakenBytes(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || isPtySlave(st)) return std::nullopt;
  int bytes = 0;
  // SIOCOUTQ is TIOCOUTQ; a pipe counts what is in it with FIONREAD.
  unsigned long request = S_ISFIFO(st.st_mode) ? FIONREAD : TIOCOUTQ;
  if (!(S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode)) ||
      ioctl(fd, request, &bytes) != 0)
    return std::nullopt;
  return bytes;
}

void awaitTaken(int fd, int64_t deadlineMs) {
  switch (outputQueueOf(fd)) {
    case OutputQueue::None: return;
    case OutputQueue::PseudoTerminal: {
      int64_t left = std::min<int64_t>(kPtyLingerMs, deadlineMs - steadyNowMs());
      if (left > 0) nap(fd, static_cast<int>(left));
      return;
    }
    case OutputQueue::Counted: break;
  }
  for (;;) {
    std::optional<int> untaken = untakenBytes(fd);
    int64_t left = deadlineMs - steadyNowMs();
    if (!untaken || *untaken <= 0 || left <= 0) return;
    if (!nap(fd, static_cast<int>(std::min<int64_t>(left, kLookMs)))) return;
  }
}

}  // namespace tolvo
