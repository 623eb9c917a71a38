// The Linux back ends of every seam, built and installed as the platform for
// the lifetime of the object: the program's entry point makes one.
#pragma once

#include <memory>

namespace tolvo {

class LinuxPlatform {
 public:
  LinuxPlatform(int argc, char** argv);
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  // A descriptor whose readiness should end a wait for input (the serial
  // line), until unwatchInput; the same as watchInputFd in linux_wait.h.
  void watchInput(int fd);
  void unwatchInput(int fd);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvo
