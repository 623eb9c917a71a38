/*
 * Drives the console's tone through an ioctl and keeps the descriptor registered with the
 * emergency path while it is held, so a fatal signal silences it too.
 */
#include "platform/linux/speaker.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <algorithm>

#include "platform/linux/signals.h"

namespace tolvo {

namespace {
constexpr long kTimerHz = 1193180;  // the PC's timer, which the divisor counts
}

LinuxSpeaker::LinuxSpeaker(int fd) { use(fd); }

void LinuxSpeaker::use(int fd) {
  off();
  fd_ = -1;
  setEmergencySpeaker(-1);
  int mode = 0;
  if (fd >= 0 && ioctl(fd, KDGETMODE, &mode) == 0) {
    fd_ = fd;
    setEmergencySpeaker(fd_);
  }
}

LinuxSpeaker::~LinuxSpeaker() {
  off();
  if (fd_ >= 0) setEmergencySpeaker(-1);
}

void LinuxSpeaker::tone(int hz) {
  if (hz <= 0) return off();
  // 440 Hz gives 1193180 / 440 = 2711; below 19 Hz the quotient would pass 65535.
  if (fd_ >= 0) ioctl(fd_, KIOCSOUND, std::clamp<long>(kTimerHz / hz, 1, 65535));
}

void LinuxSpeaker::off() {
  if (fd_ >= 0) ioctl(fd_, KIOCSOUND, 0);
}

}  // namespace tolvo
