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

#include "platform/platform.h"

namespace tolvo {

namespace {

constexpr size_t kGatherSize = 4096;
constexpr size_t kReadSize = 4096;
// Modem lines are read at most this often: one ioctl per port operation
// would cost more than the bytes themselves.
constexpr int64_t kLinesIntervalMs = 10;

// The coarse clock: asked once per character sent, and a few milliseconds'
// resolution is all the intervals here need.
int64_t nowMs() {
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

int SerialDevice::openDescriptor(const std::string& name) {
  if (name.rfind("fd:", 0) == 0) {
    char* end = nullptr;
    long n = std::strtol(name.c_str() + 3, &end, 10);
    if (name.size() == 3 || *end != '\0' || n < 0 || n > 65535) return -1;
    // Our own descriptor, so closing it leaves the BBS's one alone.
    return fcntl(static_cast<int>(n), F_DUPFD_CLOEXEC, 0);
  }
  // O_NONBLOCK only so that the open does not wait for carrier.
  int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool SerialDevice::open() {
  if (fd_ >= 0) return true;
  fd_ = openDescriptor(name_ ? *name_ : hostDeviceName(port_));
  if (fd_ < 0) return false;
  hungUp_ = false;
  in_.clear();
  inPos_ = 0;
  out_.clear();
  isTty_ = isatty(fd_) == 1;
  struct stat st {};
  isSocket_ = fstat(fd_, &st) == 0 && S_ISSOCK(st.st_mode);
  if (isTty_) makeRaw();
  int bits = 0;
  hasModemLines_ = isTty_ && ioctl(fd_, TIOCMGET, &bits) == 0;
  readModemLines(true);
  readableSeen_ = true;
  readinessReported_ = waiter().watchReadiness(fd_, [this](bool readable) { seen(readable); });
  return true;
}

void SerialDevice::seen(bool readable) {
  if (readable)
    readableSeen_ = true;
  else
    quietAtMs_ = nowMs();
  unclockedChecks_ = 0;
}

bool SerialDevice::pollDue() const {
  if (fd_ < 0) return false;
  if (hungUp_) return true;  // a look costs nothing, and shows the lines gone
  if (!readinessReported_ || readableSeen_) return true;
  // Asked once per character in a burst: the clock only every few asks (the
  // first after a wait always), a few microseconds apart.
  if (unclockedChecks_ > 0) {
    --unclockedChecks_;
    return false;
  }
  int64_t now = nowMs();
  bool due = now - quietAtMs_ >= kLookIntervalMs ||
             (hasModemLines_ && now - linesCheckedMs_ >= kLinesIntervalMs);
  if (!due) unclockedChecks_ = kChecksPerClockRead - 1;
  return due;
}

void SerialDevice::makeRaw() {
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return;
  saved_ = t;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(HUPCL | CRTSCTS);
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  // Reads return at once with what is there.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &t);
}

void SerialDevice::setSpeed(uint32_t bitsPerSecond) {
  if (fd_ < 0 || !isTty_) return;
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return;
  speed_t code = nearestSpeed(bitsPerSecond);
  cfsetispeed(&t, code);
  cfsetospeed(&t, code);
  tcsetattr(fd_, TCSANOW, &t);
}

void SerialDevice::hangUp() {
  if (hungUp_) return;
  hungUp_ = true;
  out_.clear();
  lines_ = ModemLines{};
  // A hung-up descriptor is always readable; watching it would spin the waits.
  waiter().unwatchInput(fd_);
}

void SerialDevice::poll() {
  if (fd_ < 0 || hungUp_) return;
  if (inPos_ == in_.size()) {
    in_.clear();
    inPos_ = 0;
  }
  if (in_.size() - inPos_ < kReadSize) {
    readableSeen_ = false;
    quietAtMs_ = nowMs();
    unclockedChecks_ = kChecksPerClockRead;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      bool gone = p.revents & (POLLHUP | POLLERR | POLLNVAL);
      ssize_t n = 0;
      if (p.revents & POLLIN) {
        uint8_t buf[kReadSize];
        n = ::read(fd_, buf, sizeof buf);
        if (n > 0) in_.insert(in_.end(), buf, buf + n);
        readableSeen_ = n == static_cast<ssize_t>(sizeof buf);  // more may wait
      }
      // Nothing left to read from a side that has gone: a pty whose master
      // closed, a socket or pipe at its end, a terminal that was hung up.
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
  if (ioctl(fd_, TIOCMGET, &bits) != 0) {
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

bool SerialDevice::write(uint8_t byte) {
  if (fd_ < 0 || hungUp_) return true;  // into the void, as on a dead wire
  out_.push_back(byte);
  if (out_.size() >= kGatherSize) flush();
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

void SerialDevice::flush() {
  if (fd_ < 0 || hungUp_ || out_.empty()) {
    out_.clear();
    return;
  }
  NonBlocking nonBlocking(fd_);
  size_t done = 0;
  int64_t lastTaken = nowMs();
  while (!hungUp_ && done < out_.size()) {
    ++writeCalls_;
    ssize_t n = isSocket_ ? ::send(fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL)
                          : ::write(fd_, out_.data() + done, out_.size() - done);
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
    int64_t waited = nowMs() - lastTaken;
    if (waited >= stallLimitMs_) {
      hangUp();
      break;
    }
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(std::min<int64_t>(stallLimitMs_ - waited, 1000)));
  }
  out_.clear();
}

void SerialDevice::drain() {
  flush();
  // Only a real serial port: a pty with no reader would never drain.
  if (fd_ >= 0 && !hungUp_ && hasModemLines_) tcdrain(fd_);
}

void SerialDevice::close() {
  if (fd_ < 0) return;
  flush();
  if (saved_) {
    saved_->c_cflag &= ~HUPCL;
    tcsetattr(fd_, TCSANOW, &*saved_);
    saved_.reset();
  }
  if (!hungUp_) waiter().unwatchInput(fd_);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace tolvo
