#include "platform/linux/watchserver.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/linux/files.h"
#include "platform/linux/signals.h"

namespace tolvo {

namespace {

constexpr int kBacklog = 4;
constexpr int kReadsPerWake = 4;
constexpr size_t kReadSize = 4096;

bool toAddress(const std::string& path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  // The terminating zero must fit too: with Linux's 108-byte sun_path, a path of 107 characters
  // passes and one of 108 is refused.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Bound with no access for group or others from the first moment.
int bindPrivate(int fd, const sockaddr_un& addr) {
  // bind creates the file with 0777 less the umask, here 0600. The umask belongs to the whole
  // process, so it is put back at once.
  mode_t old = umask(0177);
  int result = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
  umask(old);
  return result;
}

// A socket file in the way: another user's (never taken for a door's,
// whether it answers or not: it may be a listener put there to pass for
// one), a live door's (it answers), or one left by a door that was killed,
// which is removed.
WatchOpen clearStale(const std::string& path, const sockaddr_un& addr, std::string& why) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return WatchOpen::Failed;
  if (st.st_uid != geteuid()) {
    why = "the socket " + path + " belongs to user " + userName(st.st_uid);
    return WatchOpen::Foreign;
  }
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) return WatchOpen::Failed;
  int result = connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
  ::close(probe);
  if (result == 0 || result == EAGAIN) return WatchOpen::HeldByLiveDoor;
  if (result != ECONNREFUSED || unlink(path.c_str()) != 0) return WatchOpen::Failed;
  return WatchOpen::Listening;
}

bool peerMayWatch(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == 0 || cred.uid == geteuid();
}

}  // namespace

WatchServer::WatchServer(const TextScreen& screen, Waiter& waiter,
                         std::function<void(std::string_view)> keys)
    : screen_(screen), waiter_(waiter), keys_(std::move(keys)) {}

WatchServer::~WatchServer() { close(); }

WatchOpen WatchServer::open(const std::string& name, std::function<WatchStatus()> status) {
  close();
  why_.clear();
  std::string path = hostPath(name, Spelling::AsWritten);
  sockaddr_un addr;
  if (!toAddress(path, addr)) return WatchOpen::Failed;
  if (std::optional<ForeignLink> link = foreignLinkOn(path)) {
    why_ = linkRefusal(path, *link);
    return WatchOpen::Foreign;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return WatchOpen::Failed;
  int bound = bindPrivate(fd, addr);
  if (bound == EADDRINUSE) {
    WatchOpen cleared = clearStale(path, addr, why_);
    bound = cleared == WatchOpen::Listening ? bindPrivate(fd, addr) : -1;
    if (cleared != WatchOpen::Listening) {
      ::close(fd);
      return cleared;
    }
  }
  // The file is checked to be the socket just made, ours.
  struct stat st{};
  if (bound != 0 || lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
    ::close(fd);
    return WatchOpen::Failed;
  }
  listenFd_ = fd;
  path_ = path;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  setEmergencyRemoval(path_.c_str());
  if (::listen(fd, kBacklog) != 0) {
    stopListening();
    return WatchOpen::Failed;
  }
  status_ = std::move(status);
  watchReadable(listenFd_, listenReady_);
  return WatchOpen::Listening;
}

void WatchServer::watchReadable(int fd, Readiness& ready) {
  // The callback keeps a reference to ready, so ready must outlive the watch; both callers pass
  // members. seen starts true, so the first service() looks at the socket even before a wait has
  // reported it.
  ready = Readiness{};
  ready.reported = waiter_.watchReadiness(fd, [&ready](bool readable) { ready.seen |= readable; });
}

void WatchServer::close() {
  if (watcherFd_ >= 0) {
    // A last try to show the final screen; what the socket does not take at once is lost.
    flush();
    dropWatcher();
  }
  stopListening();
}

void WatchServer::stopListening() {
  if (listenFd_ < 0) return;
  waiter_.unwatchInput(listenFd_);
  ::close(listenFd_);
  listenFd_ = -1;
  setEmergencyRemoval(nullptr);
  struct stat st{};
  // If another file has taken the path since, its device or inode differs and it stays.
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) unlink(path_.c_str());
}

// Only the sockets the wait found readable: an idle door makes no call here.
void WatchServer::service() {
  if (listenFd_ >= 0 && listenReady_.take()) acceptViewers();
  if (watcherFd_ >= 0 && watcherReady_.take()) readWatcher();
  if (watcherFd_ >= 0 && pendingAt_ < pending_.size()) sendPending();
}

void WatchServer::acceptViewers() {
  for (int i = 0; i < kAcceptsPerWake; ++i) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      answer(fd);
      continue;
    }
    if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) return;
    // Out of descriptors or worse: a socket that stays readable but cannot
    // be answered would wake every wait, so watching ends here.
    stopListening();
    return;
  }
}

void WatchServer::answer(int fd) {
  WatchStatus s = status_ ? status_() : WatchStatus{};
  WatchGreeting g{WatchAnswer::Watch, s.node, s.minutesLeft, s.caller};
  // Permission is tested before Busy, so a user who may not watch gets neither the caller's name
  // nor word that someone else is watching.
  if (!peerMayWatch(fd))
    g = WatchGreeting{WatchAnswer::Deny, s.node, 0, ""};
  else if (watcherFd_ >= 0)
    g.answer = WatchAnswer::Busy;
  if (g.answer == WatchAnswer::Watch) {
    attach(fd, greetingLine(g));
    return;
  }
  // A new socket has room for two short lines; what it does not take is lost.
  std::string text = greetingLine(g) + refusalLine(g);
  ssize_t sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)sent;
  ::close(fd);
}

void WatchServer::attach(int fd, const std::string& greeting) {
  watcherFd_ = fd;
  renderer_ = TerminalRenderer{};
  renderer_.skipBells(screen_.bells());
  decoder_ = KeyDecoder{};
  decoder_.setTextEntry(textEntry_);
  frames_ = WatchFrameReader{};
  pending_ = greeting;
  pendingAt_ = 0;
  watchReadable(fd, watcherReady_);
  sendPending();
}

void WatchServer::setTextEntry(bool on) {
  textEntry_ = on;
  decoder_.setTextEntry(on);
}

void WatchServer::readWatcher() {
  char buf[kReadSize];
  // At most 4 reads of 4096 bytes, 16 KB, so a flood of input cannot hold up the door.
  for (int i = 0; i < kReadsPerWake && watcherFd_ >= 0; ++i) {
    ssize_t n = recv(watcherFd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Gone, or talking no sense: the watcher is dropped, the door goes on.
    if (n <= 0 || !frames_.feed(std::string_view(buf, static_cast<size_t>(n)), *this)) dropWatcher();
  }
}

// Called back from frames_.feed() in readWatcher().
void WatchServer::keys(std::string_view burst) {
  std::string pcKeys;
  decoder_.feed(burst, pcKeys);
  decoder_.expire(pcKeys);  // a burst ends with a pause: nothing more follows it
  if (!pcKeys.empty() && keys_) keys_(pcKeys);
}

void WatchServer::size(int columns, int rows) { renderer_.setTerminalSize(columns, rows); }

void WatchServer::flush() {
  if (watcherFd_ < 0) return;
  if (pendingAt_ < pending_.size()) {
    sendPending();
    if (watcherFd_ < 0) return;
    if (pendingAt_ < pending_.size()) {
      // A frame partly sent must still be finished, or the terminal could be left inside an escape
      // sequence. So with 3000 of 5000 bytes gone, the rest stays queued and the new frame is
      // skipped.
      ++dropped_;
      renderer_.invalidate();
      return;
    }
  }
  std::string bytes = renderer_.frame(screen_);
  if (bytes.empty()) return;
  pending_ = std::move(bytes);
  pendingAt_ = 0;
  sendPending();
}

void WatchServer::sendPending() {
  while (pendingAt_ < pending_.size()) {
    ssize_t n = send(watcherFd_, pending_.data() + pendingAt_, pending_.size() - pendingAt_,
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      pendingAt_ += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      break;
    } else if (!(n < 0 && errno == EINTR)) {
      dropWatcher();
      return;
    }
  }
  // Room for output is watched only while bytes are left over; an idle socket is nearly always
  // writable and would end every wait.
  bool full = pendingAt_ < pending_.size();
  if (full == outputWatched_) return;
  full ? waiter_.watchOutput(watcherFd_) : waiter_.unwatchOutput(watcherFd_);
  outputWatched_ = full;
}

void WatchServer::dropWatcher() {
  if (watcherFd_ < 0) return;
  // Unwatched before the close, because the system may give the same number to the next descriptor
  // opened.
  waiter_.unwatchInput(watcherFd_);
  waiter_.unwatchOutput(watcherFd_);
  ::close(watcherFd_);
  watcherFd_ = -1;
  outputWatched_ = false;
  pending_.clear();
  pendingAt_ = 0;
}

}  // namespace tolvo
