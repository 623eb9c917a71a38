// The speaker of a Linux virtual console (its tone ioctl); on any other
// terminal it stays silent.  The caller waits out every duration either way.
#pragma once

#include "platform/speaker.h"

namespace tolvo {

class LinuxSpeaker : public Speaker {
 public:
  // fd: the terminal; a tone sounds only when it is a virtual console.
  explicit LinuxSpeaker(int fd = -1);
  ~LinuxSpeaker() override;
  // The terminal is fd from now on (-1: none).
  void use(int fd);
  void tone(int hz) override;
  void off() override;
  bool onConsole() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace tolvo
