#include "platform/linux/watchclient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "platform/linux/signals.h"

namespace tolvo {

namespace {

// A connected socket, or -1 with errno set.
int connectTo(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The terminating zero must fit as well, so a path exactly as long as sun_path is refused.
  if (path.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  int err = errno;
  close(fd);
  errno = err;
  return -1;
}

// One line through reader before the deadline, rest holding what came
// after it; false when none came.
bool readLine(int fd, WatchLineReader& reader, std::string& rest, int64_t deadline) {
  // Bytes left from an earlier read are used up before the socket is read again, so a greeting and
  // a refusal arriving together are still taken as two lines.
  while (!reader.complete() && !reader.tooLong()) {
    if (!rest.empty()) {
      rest.erase(0, reader.feed(rest));
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    // Clamped because a negative timeout would make poll() wait without limit once the deadline
    // has passed.
    int left = static_cast<int>(std::max<int64_t>(deadline - steadyMs(), 0));
    if (poll(&p, 1, left) <= 0) return false;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    rest.assign(buf, static_cast<size_t>(n));
  }
  return reader.complete();
}

// Empty when the listener at fd is this user or root and the socket file
// at path is that user's; else who it is, for the refusal.  Another user
// who may write the socket's directory can put a listener of its own
// there, in place of a door's or before one starts.
std::string whoElseListens(int fd, const std::string& path) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    return "whoever listens at " + path + " cannot be told";
  if (peer.uid != 0 && peer.uid != geteuid()) return "user " + userName(peer.uid) + " listens at " + path;
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return path + " is no socket";
  if (st.st_uid != peer.uid) return "the socket " + path + " belongs to user " + userName(st.st_uid);
  return "";
}

std::atomic<bool> resized{false};
void onResize(int) { resized = true; }

}  // namespace

DoorAnswer askDoor(const std::string& path, bool keepOpen, int answerMs) {
  DoorAnswer a;
  if (std::optional<ForeignLink> link = foreignLinkOn(path)) {
    a.kind = DoorAnswer::Kind::Foreign;
    a.foreign = linkRefusal(path, *link);
    return a;
  }
  a.fd = connectTo(path);
  if (a.fd < 0) {
    a.kind = errno == EACCES || errno == EPERM ? DoorAnswer::Kind::NotAllowed : DoorAnswer::Kind::NoDoor;
    return a;
  }
  a.foreign = whoElseListens(a.fd, path);
  if (!a.foreign.empty()) {
    a.kind = DoorAnswer::Kind::Foreign;
    close(a.fd);
    a.fd = -1;
    return a;
  }
  const int64_t deadline = steadyMs() + answerMs;
  WatchLineReader reader;
  std::string rest;
  std::optional<WatchGreeting> greeting;
  if (!readLine(a.fd, reader, rest, deadline)) {
    a.kind = reader.tooLong() ? DoorAnswer::Kind::NotADoor : DoorAnswer::Kind::Silent;
  } else if (!(greeting = parseGreeting(reader.line()))) {
    a.kind = DoorAnswer::Kind::NotADoor;
  } else {
    a.kind = DoorAnswer::Kind::Greeted;
    a.greeting = *greeting;
    if (greeting->answer != WatchAnswer::Watch) {
      reader.clear();
      if (readLine(a.fd, reader, rest, deadline)) a.refusal = reader.line();
    }
    a.screen = rest;
  }
  if (!keepOpen || a.kind != DoorAnswer::Kind::Greeted || a.greeting.answer != WatchAnswer::Watch) {
    close(a.fd);
    a.fd = -1;
  }
  return a;
}

WatchSession::WatchSession(int fd, std::string early) : fd_(fd), early_(std::move(early)) {
  terminal_.openOwn();
}

WatchSession::~WatchSession() {
  if (fd_ >= 0) close(fd_);
}

WatchEnd WatchSession::run(const std::string& banner,
                           const std::function<std::string(WatchEnd)>& farewell) {
  installSignalHandlers();
  // This must follow installSignalHandlers(), whose own SIGWINCH handler it replaces;
  // removeSignalHandlers() later puts back the action from before both.
  catchResizes();
  terminal_.write(banner + "\r\n");
  terminal_.enterRaw();
  sendSize();
  WatchEnd end = loop();
  auto size = terminal_.size();
  // The cursor goes to the last row before the farewell, so the text scrolls in below the picture;
  // 25 rows are assumed when the terminal tells no size.
  std::string bottom = std::to_string(size ? size->second : 25);
  terminal_.write("\x1b[0m\x1b[?25h\x1b[" + bottom + ";1H\r\n" + farewell(end) + "\r\n");
  terminal_.leaveRaw();
  sigprocmask(SIG_SETMASK, &normalMask_, nullptr);
  removeSignalHandlers();
  return end;
}

// SIGWINCH gets through only inside the wait, so none is missed between a
// look at the flag and the wait.
void WatchSession::catchResizes() {
  struct sigaction action{};
  action.sa_handler = onResize;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGWINCH);
  sigprocmask(SIG_BLOCK, &block, &normalMask_);
  waitMask_ = normalMask_;
  sigdelset(&waitMask_, SIGWINCH);
}

// The door reads whatever is sent, so this blocks no longer than a moment.
bool WatchSession::sendToDoor(const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    // A door that has gone shows up as a failed send rather than a SIGPIPE, and a partial send
    // carries on from where it stopped.
    ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n > 0)
      at += static_cast<size_t>(n);
    else if (!(n < 0 && errno == EINTR))
      return false;
  }
  return true;
}

void WatchSession::sendSize() {
  if (auto size = terminal_.size()) sendToDoor(sizeFrame(size->first, size->second));
}

bool WatchSession::sendBurst() {
  bool ok = true;
  for (size_t at = 0; ok && at < burst_.size(); at += kMaxKeyFrame)
    ok = sendToDoor(keyFrame(std::string_view(burst_).substr(at, kMaxKeyFrame)));
  // Emptied even after a failed send, since both callers then end the watch.
  burst_.clear();
  return ok;
}

WatchEnd WatchSession::loop() {
  const int64_t showFrom = steadyMs() + kBannerMs;
  for (;;) {
    int64_t now = steadyMs();
    if (!burst_.empty() && now >= burstDue_ && !sendBurst()) return WatchEnd::DoorEnded;
    if (resized.exchange(false)) sendSize();
    bool showing = now >= showFrom;
    if (showing && !early_.empty()) showScreen(std::exchange(early_, {}));
    int64_t due = showing ? -1 : showFrom;
    if (!burst_.empty() && (due < 0 || burstDue_ < due)) due = burstDue_;
    pollfd fds[3] = {{terminal_.inFd(), POLLIN, 0},
                     {signalWakeFd(), POLLIN, 0},
                     {showing ? fd_ : -1, POLLIN, 0}};
    int64_t ms = std::max<int64_t>(due - now, 0);
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    if (ppoll(fds, 3, due >= 0 ? &wait : nullptr, &waitMask_) <= 0) continue;
    if (fds[1].revents) {
      drainSignalWake();
      if (takePendingSignal() != 0) return WatchEnd::Stopped;
    }
    if (fds[0].revents) {
      if (std::optional<WatchEnd> end = takeKeys()) return *end;
    }
    if (fds[2].revents && !takeScreen()) return WatchEnd::DoorEnded;
  }
}

// What ends the watch, when these keys do.
std::optional<WatchEnd> WatchSession::takeKeys() {
  char buf[256];
  ssize_t n = read(terminal_.inFd(), buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return std::nullopt;
  // Input was reported ready, so an empty read is taken as the end of the terminal, not as a lack
  // of keys.
  if (n <= 0) return WatchEnd::TerminalGone;
  burst_ += leave_.feed(std::string_view(buf, static_cast<size_t>(n)));
  // Each read pushes the time back, so keys that follow closely travel in one frame.
  burstDue_ = steadyMs() + kBurstPauseMs;
  // What came before Ctrl-] q is the door's still; a burst that fills a
  // frame (a paste) goes at once.
  if ((leave_.left() || burst_.size() >= kMaxKeyFrame) && !sendBurst()) return WatchEnd::DoorEnded;
  if (leave_.left()) return WatchEnd::Left;
  return std::nullopt;
}

// False once the door has closed its end.
bool WatchSession::takeScreen() {
  char buf[16384];
  ssize_t n = recv(fd_, buf, sizeof buf, 0);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  showScreen(std::string_view(buf, static_cast<size_t>(n)));
  return true;
}

void WatchSession::showScreen(std::string_view doorBytes) {
  std::string shown;
  screenFilter_.feed(doorBytes, shown);
  if (!shown.empty()) terminal_.write(shown);
}

}  // namespace tolvo
