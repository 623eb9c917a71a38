#include "platform/linux/serialdevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/linux/outputqueue.h"
#include "platform/linux/signals.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

constexpr size_t kReadSize = 4096;
// Modem lines are read at most this often: one ioctl per port operation
// would cost more than the bytes themselves.
constexpr int64_t kLinesIntervalMs = 10;

int64_t nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * int64_t{1000} + ts.tv_nsec / 1'000'000;
}

// The look's clock: asked often between looks, and its few milliseconds'
// resolution is all the look interval needs.
int64_t coarseMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return ts.tv_sec * int64_t{1000} + ts.tv_nsec / 1'000'000;
}

struct SpeedCode {
  uint32_t bps;
  speed_t code;
};

constexpr SpeedCode kSpeeds[] = {
    {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},   {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400}, {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

speed_t nearestSpeed(uint32_t bps) {
  const SpeedCode* best = &kSpeeds[0];
  for (const SpeedCode& s : kSpeeds) {
    auto distance = [bps](uint32_t v) { return v > bps ? v - bps : bps - v; };
    if (distance(s.bps) < distance(best->bps)) best = &s;
  }
  return best->code;
}

}  // namespace

SerialDevice::~SerialDevice() { close(); }

namespace {

// Our own descriptor, so closing it leaves the BBS's one alone.
int duplicate(int fd) { return fd < 0 ? (errno = EBADF, -1) : fcntl(fd, F_DUPFD_CLOEXEC, 0); }

// O_NONBLOCK so that the open does not wait for carrier; it stays, as the
// line is read only once a poll found it readable and written without
// blocking anyway, and a flush then changes no flags.
int openPath(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

bool isTcpSocket(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return false;
  return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

// What a descriptor is when it is no terminal, socket or pipe (a file, a
// directory, /dev/null...); empty for one that can be a caller's line.
std::string notALine(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return "";
  if (S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(fd) == 1))
    return "";
  const char* what = S_ISREG(st.st_mode)   ? "a regular file"
                     : S_ISDIR(st.st_mode) ? "a directory"
                     : S_ISBLK(st.st_mode) ? "a block device"
                     : S_ISCHR(st.st_mode) ? "a character device that is no terminal"
                                           : "something else";
  return std::string("it is ") + what + ", not a terminal, a socket or a pipe";
}

}  // namespace

// A descriptor open on the score file or the log would otherwise get the
// screen written over it: anything but a terminal, a socket or a pipe is
// refused before a byte is written or a setting changed.
bool SerialDevice::openDescriptors(const LineSpec& line) {
  switch (line.kind) {
    case LineKind::StandardIo:
      inFd_ = duplicate(STDIN_FILENO);
      outFd_ = inFd_ < 0 ? -1 : duplicate(STDOUT_FILENO);
      break;
    case LineKind::Descriptor: inFd_ = outFd_ = duplicate(line.fd); break;
    case LineKind::Device: inFd_ = outFd_ = openPath(line.path); break;
  }
  openFailure_.clear();
  if (inFd_ >= 0 && outFd_ >= 0) {
    openFailure_ = notALine(inFd_);
    if (openFailure_.empty() && outFd_ != inFd_) openFailure_ = notALine(outFd_);
    if (openFailure_.empty()) return true;
    errno = EINVAL;
  }
  openError_ = errno;
  if (outFd_ >= 0 && outFd_ != inFd_) ::close(outFd_);
  if (inFd_ >= 0) ::close(inFd_);
  inFd_ = outFd_ = -1;
  return false;
}

std::string SerialDevice::openFailure() const {
  return openFailure_.empty() ? HostLink::openFailure() : openFailure_;
}

bool SerialDevice::open() {
  if (inFd_ >= 0) return true;
  LineSpec line = line_ ? *line_ : lineFromName(hostDeviceName(port_));
  if (!openDescriptors(line)) return false;
  openError_ = 0;
  hungUp_ = false;
  in_.clear();
  inPos_ = 0;
  ownDescription_ = line.kind == LineKind::Device;
  isTty_ = isatty(inFd_) == 1;
  struct stat st {};
  isSocket_ = fstat(outFd_, &st) == 0 && S_ISSOCK(st.st_mode);
  if (isTty_) makeRaw(inFd_, savedIn_);
  if (outFd_ != inFd_ && isatty(outFd_) == 1) makeRaw(outFd_, savedOut_);
  int bits = 0;
  hasModemLines_ = isTty_ && ioctl(inFd_, TIOCMGET, &bits) == 0;
  filters_.clear();
  charsetFilter_ = nullptr;
  telnet_ = line.telnet.value_or(isSocket_ && isTcpSocket(outFd_));
  if (telnet_) filters_.addAtLineEnd(std::make_unique<TelnetLineFilter>());
  if (dropLateReplies_) filters_.addAtDoorEnd(std::make_unique<LateReplyLineFilter>());
  applyCharset();
  readModemLines(true);
  readableSeen_ = true;
  readinessReported_ = waiter().watchReadiness(inFd_, [this](bool readable) { seen(readable); });
  emptyGathering();
  return true;
}

void SerialDevice::emptyGathering() {
  uint8_t* start = out_.data();
  offerRoom(start, inFd_ >= 0 && !hungUp_ ? start + kGatherSize : start);
}

void SerialDevice::seen(bool readable) {
  if (readable)
    readableSeen_ = true;
  else
    quietAtMs_ = coarseMs();
  unclockedChecks_ = 0;
}

bool SerialDevice::pollDue() const {
  if (inFd_ < 0) return false;
  if (hungUp_) return true;  // a look costs nothing, and shows the lines gone
  if (inputWaiting()) return true;  // bytes given back to the line (unread) wait there
  if (!readinessReported_ || readableSeen_) return true;
  // Asked once per character in a burst: the clock only every few asks (the
  // first after a wait always), a few microseconds apart.
  if (unclockedChecks_ > 0) {
    --unclockedChecks_;
    return false;
  }
  int64_t now = coarseMs();
  bool due = now - quietAtMs_ >= kLookIntervalMs ||
             (hasModemLines_ && now - linesCheckedMs_ >= kLinesIntervalMs);
  if (!due) unclockedChecks_ = kChecksPerClockRead - 1;
  return due;
}

void SerialDevice::useCharset(Charset charset) {
  charset_ = charset;
  if (inFd_ >= 0) applyCharset();
}

void SerialDevice::dropLateReplies() {
  if (dropLateReplies_) return;
  dropLateReplies_ = true;
  if (inFd_ >= 0) filters_.addAtDoorEnd(std::make_unique<LateReplyLineFilter>());
}

void SerialDevice::applyCharset() {
  bool utf8 = charset_ == Charset::Utf8;
  if (utf8 == (charsetFilter_ != nullptr)) return;
  flush();
  if (utf8) {
    auto filter = std::make_unique<Utf8LineFilter>();
    charsetFilter_ = filter.get();
    filters_.addAtDoorEnd(std::move(filter));
  } else {
    filters_.remove(charsetFilter_);
    charsetFilter_ = nullptr;
  }
}

void SerialDevice::makeRaw(int fd, std::optional<termios>& saved) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  saved = t;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(HUPCL | CRTSCTS);
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  // Reads return at once with what is there.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

void SerialDevice::setSpeed(uint32_t bitsPerSecond) {
  if (inFd_ < 0 || !isTty_) return;
  termios t{};
  if (tcgetattr(inFd_, &t) != 0) return;
  speed_t code = nearestSpeed(bitsPerSecond);
  cfsetispeed(&t, code);
  cfsetospeed(&t, code);
  tcsetattr(inFd_, TCSANOW, &t);
}

void SerialDevice::hangUp() {
  if (hungUp_) return;
  hungUp_ = true;
  emptyGathering();
  lines_ = ModemLines{};
  // A hung-up descriptor is always readable; watching it would spin the waits.
  waiter().unwatchInput(inFd_);
}

void SerialDevice::poll() {
  if (inFd_ < 0 || hungUp_) return;
  if (inPos_ == in_.size()) {
    in_.clear();
    inPos_ = 0;
  }
  if (in_.size() - inPos_ < kReadSize) {
    readableSeen_ = false;
    quietAtMs_ = coarseMs();
    unclockedChecks_ = kChecksPerClockRead;
    pollfd p{inFd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      bool gone = p.revents & (POLLHUP | POLLERR | POLLNVAL);
      ssize_t n = 0;
      if (p.revents & POLLIN) {
        uint8_t buf[kReadSize];
        n = ::read(inFd_, buf, sizeof buf);
        // The filters give at most what they take, so the bound holds.
        if (n > 0) filters_.input(std::span<const uint8_t>(buf, static_cast<size_t>(n)), in_);
        readableSeen_ = n == static_cast<ssize_t>(sizeof buf);  // more may wait
      }
      // Nothing left to read from a side that has gone: a pty whose master
      // closed (EIO), a socket that was reset or is at its end, a pipe at
      // its end, a terminal that was hung up.
      if (n < 0 ? errno != EAGAIN && errno != EINTR : n == 0 && (gone || !isTty_)) {
        hangUp();
        return;
      }
    }
  }
  readModemLines(false);
}

void SerialDevice::readModemLines(bool force) {
  if (hungUp_) return;
  if (!hasModemLines_) {
    lines_ = ModemLines{true, true, true, false};
    return;
  }
  int64_t now = nowMs();
  if (!force && now - linesCheckedMs_ < kLinesIntervalMs) return;
  linesCheckedMs_ = now;
  int bits = 0;
  if (ioctl(inFd_, TIOCMGET, &bits) != 0) {
    hangUp();  // the device has gone (a USB adapter pulled out)
    return;
  }
  lines_.dcd = bits & TIOCM_CAR;
  lines_.cts = bits & TIOCM_CTS;
  lines_.dsr = bits & TIOCM_DSR;
  lines_.ri = bits & TIOCM_RNG;
}

bool SerialDevice::readByte(uint8_t& byte) {
  if (inPos_ >= in_.size()) return false;
  byte = in_[inPos_++];
  return true;
}

// Called when putInRoom() found no room: the line is closed or hung up, or
// the gathering is full.
bool SerialDevice::write(uint8_t byte) {
  if (inFd_ < 0 || hungUp_) return true;  // into the void, as on a dead wire
  if (gathered() == kGatherSize) flush();
  putInRoom(byte);  // no room after a hang-up in that flush: into the void
  return true;
}

namespace {

// The descriptor's file status flags with O_NONBLOCK for the life of the
// object; put back afterwards, as a descriptor passed by the BBS shares them.
class NonBlocking {
 public:
  explicit NonBlocking(int fd) : fd_(fd), flags_(fcntl(fd, F_GETFL)) {
    if (flags_ >= 0 && !(flags_ & O_NONBLOCK)) fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
  }
  ~NonBlocking() {
    if (flags_ >= 0 && !(flags_ & O_NONBLOCK)) fcntl(fd_, F_SETFL, flags_);
  }
  NonBlocking(const NonBlocking&) = delete;
  NonBlocking& operator=(const NonBlocking&) = delete;

 private:
  int fd_;
  int flags_;
};

}  // namespace

int64_t SerialDevice::msLeftToWait(int64_t lastTaken) const {
  int64_t now = nowMs();
  int64_t left = stallLimitMs_ - (now - lastTaken);
  // Read afresh each time: a signal asking the program to end sets it.
  if (int64_t deadline = endDeadlineMs(); deadline != 0) left = std::min(left, deadline - now);
  return left;
}

void SerialDevice::flush() {
  std::span<const uint8_t> bytes(out_.data(), gathered());
  if (inFd_ < 0 || hungUp_ || bytes.empty()) {
    emptyGathering();
    return;
  }
  if (!filters_.empty()) {
    wire_.clear();
    filters_.output(bytes, wire_);
    bytes = wire_;
  }
  send(bytes);
  emptyGathering();
}

void SerialDevice::writeRaw(std::span<const uint8_t> bytes) {
  flush();
  if (inFd_ >= 0 && !hungUp_) send(bytes);
}

void SerialDevice::unread(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> again;
  if (charsetFilter_)
    charsetFilter_->input(bytes, again);
  else
    again.assign(bytes.begin(), bytes.end());
  in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(inPos_));
  in_.insert(in_.begin(), again.begin(), again.end());
  inPos_ = 0;
}

// bytes may be out_, which a hang-up on the way empties: the loop looks at
// hungUp_ before it looks at bytes again.  A socket is sent to without
// waiting by the call itself and a line the door opened is non-blocking
// already: only another descriptor shared with the BBS has its flags
// changed, for the send alone.
void SerialDevice::send(std::span<const uint8_t> bytes) {
  std::optional<NonBlocking> nonBlocking;
  if (!isSocket_ && !ownDescription_) nonBlocking.emplace(outFd_);
  size_t done = 0;
  int64_t lastTaken = nowMs();
  while (!hungUp_ && done < bytes.size()) {
    ++writeCalls_;
    const uint8_t* from = bytes.data() + done;
    size_t left = bytes.size() - done;
    ssize_t n = isSocket_ ? ::send(outFd_, from, left, MSG_NOSIGNAL | MSG_DONTWAIT)
                          : ::write(outFd_, from, left);
    if (n > 0) {
      done += static_cast<size_t>(n);
      lastTaken = nowMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      hangUp();
      break;
    }
    int64_t wait = msLeftToWait(lastTaken);
    if (wait <= 0) {
      hangUp();
      break;
    }
    pollfd p{outFd_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(std::min<int64_t>(wait, 100)));
  }
}

void SerialDevice::drain() {
  flush();
  if (inFd_ < 0 || hungUp_) return;
  const bool ending = endDeadlineMs() != 0;
  // A pty's reader cannot be seen: it gets its linger only at the end, when
  // a BBS that stops reading once the door has gone would lose the rest.
  if (!ending && outputQueueOf(outFd_) == OutputQueue::PseudoTerminal) return;
  int64_t deadline = nowMs() + drainLimitMs_;
  if (ending) deadline = std::min(deadline, endDeadlineMs());
  awaitTaken(outFd_, deadline);
}

void SerialDevice::close() {
  if (inFd_ < 0) return;
  flush();
  // Newest first: standard input and output are often one terminal, whose
  // second saved settings are the raw ones the first open made.
  for (auto [fd, saved] : {std::pair{outFd_, &savedOut_}, std::pair{inFd_, &savedIn_}}) {
    if (!*saved) continue;
    (*saved)->c_cflag &= ~HUPCL;
    tcsetattr(fd, TCSANOW, &**saved);
    saved->reset();
  }
  if (!hungUp_) waiter().unwatchInput(inFd_);
  if (outFd_ != inFd_) ::close(outFd_);
  ::close(inFd_);
  inFd_ = outFd_ = -1;
  emptyGathering();
  filters_.clear();
  charsetFilter_ = nullptr;
}

}  // namespace tolvo
