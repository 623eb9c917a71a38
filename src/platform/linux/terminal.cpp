/*
 * Carries output to a terminal by one of two routes: write() waits until everything is gone, while
 * offer() sends what fits now and leaves the rest in held_ for the next call. Both put held_ out
 * first, so bytes stay in order. A failed write sets outFd_ to -1, after which output is dropped
 * and hasOutput() turns false. Raw mode needs an open that managed to save the old mode.
 */
#include "platform/linux/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/clock.h"
#include "platform/linux/signals.h"

namespace tolvo {

bool LinuxTerminal::openOwn() {
  close();
  // Our own description of the terminal: made non-blocking, which no other
  // program sharing the terminal sees.
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    inFd_ = outFd_ = fd;
    ownFd_ = true;
  } else if (isatty(STDOUT_FILENO)) {
    outFd_ = STDOUT_FILENO;
    if (isatty(STDIN_FILENO)) inFd_ = STDIN_FILENO;
  }
  haveMode_ = inFd_ >= 0 && tcgetattr(inFd_, &saved_) == 0;
  return outFd_ >= 0;
}

bool LinuxTerminal::openPath(const std::string& path) {
  close();
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (!isatty(fd)) {
    ::close(fd);
    // Set after the close, which could overwrite errno.
    errno = ENOTTY;
    return false;
  }
  inFd_ = outFd_ = fd;
  ownFd_ = true;
  haveMode_ = tcgetattr(inFd_, &saved_) == 0;
  return true;
}

void LinuxTerminal::close() {
  if (!held_.empty()) writeAll(std::exchange(held_, {}));
  leaveRaw();
  // inFd_ is closed because a failed write may already have set outFd_ to -1 with the shared
  // descriptor still open.
  if (ownFd_) ::close(inFd_);
  inFd_ = outFd_ = -1;
  ownFd_ = haveMode_ = false;
}

LinuxTerminal::~LinuxTerminal() { close(); }

void LinuxTerminal::enterRaw() {
  if (!haveMode_ || raw_) return;
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  // With both at 0 a read returns at once even on standard input, which is not made non-blocking
  // here.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // Armed before the mode changes, so a fatal signal between the two steps still restores saved_.
  setEmergencyTerminal(inFd_, outFd_, saved_);
  if (tcsetattr(inFd_, TCSANOW, &raw) == 0) raw_ = true;
}

void LinuxTerminal::leaveRaw() {
  if (!raw_) return;
  tcsetattr(inFd_, TCSANOW, &saved_);
  clearEmergencyTerminal();
  raw_ = false;
}

// What the terminal takes without a wait; a terminal gone is given up.
size_t LinuxTerminal::writeNow(std::string_view bytes) {
  size_t taken = 0;
  while (outFd_ >= 0 && taken < bytes.size()) {
    ssize_t n = ::write(outFd_, bytes.data() + taken, bytes.size() - taken);
    if (n > 0)
      taken += static_cast<size_t>(n);
    else if (n < 0 && errno == EAGAIN)
      break;
    else if (!(n < 0 && errno == EINTR))
      outFd_ = -1;
  }
  return taken;
}

bool LinuxTerminal::offer(std::string_view bytes) {
  // Standard output is the shell's own description: it stays as it is, so
  // its writes wait.
  if (!ownFd_) {
    write(bytes);
    return true;
  }
  if (!held_.empty()) {
    held_.erase(0, writeNow(held_));
    if (!held_.empty()) return false;
  }
  // If 1000 of 3000 bytes go, 2000 are held and the frame still counts as sent.
  held_.assign(bytes.substr(writeNow(bytes)));
  return true;
}

void LinuxTerminal::write(std::string_view bytes) {
  if (!held_.empty()) writeAll(std::exchange(held_, {}));
  writeAll(bytes);
}

void LinuxTerminal::writeAll(std::string_view bytes) {
  while (outFd_ >= 0 && !bytes.empty()) {
    ssize_t n = ::write(outFd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // A deadline of 0 means no end has begun. The wait below lasts at most 100 ms a turn, so a
      // deadline set meanwhile is noticed.
      if (int64_t end = endDeadlineMs(); end != 0 && steadyMs() >= end) outFd_ = -1;
      pollfd p{outFd_, POLLOUT, 0};
      if (outFd_ >= 0) poll(&p, 1, 100);
    } else if (!(n < 0 && errno == EINTR)) {
      outFd_ = -1;
    }
  }
}

std::optional<std::pair<int, int>> LinuxTerminal::size() const {
  winsize ws{};
  // A zero column or row count is treated as an unknown size.
  if (outFd_ < 0 || ioctl(outFd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
    return std::nullopt;
  return std::pair<int, int>{ws.ws_col, ws.ws_row};
}

}  // namespace tolvo
