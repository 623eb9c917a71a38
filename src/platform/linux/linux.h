// The Linux back ends of every seam, built and installed as the platform for
// the lifetime of the object: a program's entry point makes one.
#pragma once

#include <memory>

namespace tolvo {

class LinuxPlatform {
 public:
  LinuxPlatform(int argc, char** argv);
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvo
