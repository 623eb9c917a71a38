#include "platform/linux/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/clock.h"

namespace tolvo {

void LinuxKeyboard::pump() {
  lookedAtMs_ = steadyMs();
  pollfd p{fd_, POLLIN, 0};
  if (fd_ >= 0 && poll(&p, 1, 0) > 0) {
    char buf[256];
    ssize_t n = (p.revents & POLLIN) ? read(fd_, buf, sizeof buf) : 0;
    if (n > 0) {
      compact();
      size_t before = keys_.size();
      decoder_.feed(std::string_view(buf, static_cast<size_t>(n)), keys_);
      // A full buffer drops what comes, as the PC's keyboard buffer does.
      if (before - next_ >= kMaxWaiting) keys_.resize(before);
      markConsoleKeys();
      lastArrivalMs_ = steadyMs();
    } else if ((n == 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) ||
               (n < 0 && errno != EINTR && errno != EAGAIN)) {
      fd_ = -1;  // the terminal hung up or went away
    }
  }
  expireIfLate();
}

void LinuxKeyboard::seen(bool readable) {
  if (readable) {
    pump();
    return;
  }
  lookedAtMs_ = steadyMs();
  expireIfLate();
}

void LinuxKeyboard::expireIfLate() {
  if (decoder_.pending() && (fd_ < 0 || steadyMs() - lastArrivalMs_ >= kSequenceWaitMs)) {
    decoder_.expire(keys_);
    markConsoleKeys();
  }
}

void LinuxKeyboard::compact() {
  if (next_ < keys_.size()) return;
  keys_.clear();
  sources_.clear();
  next_ = 0;
}

void LinuxKeyboard::setTextEntry(bool on) {
  decoder_.setTextEntry(on);
  if (textEntryHook_) textEntryHook_(on);
}

void LinuxKeyboard::addKeys(std::string_view keys, KeySource source) {
  compact();
  if (keys_.size() - next_ >= kMaxWaiting) return;
  keys_ += keys;
  sources_.append(keys.size(), static_cast<char>(source));
}

std::optional<int> LinuxKeyboard::msUntilExpiry() const {
  if (!decoder_.pending()) return std::nullopt;
  return static_cast<int>(std::max<int64_t>(0, lastArrivalMs_ + kSequenceWaitMs - steadyMs()));
}

bool LinuxKeyboard::keyWaiting() {
  // A key typed since the last look ends the next wait at once, which reads
  // it; a loop that checks without waiting still sees it within the interval.
  if (!hasKeys() && steadyMs() - lookedAtMs_ >= kLookIntervalMs) pump();
  if (!hasKeys()) expireIfLate();
  return hasKeys();
}

uint8_t LinuxKeyboard::readKey() {
  if (!hasKeys()) return 0;
  lastSource_ = static_cast<KeySource>(sources_[next_]);
  return static_cast<uint8_t>(keys_[next_++]);
}

}  // namespace tolvo
