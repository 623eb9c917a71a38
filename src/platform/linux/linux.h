// The Linux back ends of every seam, built and installed as the platform for
// the lifetime of the object: a program's entry point makes one.
#pragma once

#include <memory>

namespace tolvo {

class CommPort;

class LinuxPlatform {
 public:
  // port: the port layer the door reaches the caller through (null: none).
  LinuxPlatform(int argc, char** argv, CommPort* port = nullptr);
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvo
