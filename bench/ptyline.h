// The caller's line on a pseudo-terminal, for benchmarks of output through
// the real drivers: a reader thread on the master side takes everything the
// door sends, and the door's side is the real host link, the emulated PC,
// the resident FOSSIL service and the Linux waiter, installed over the fakes
// and opened through the chosen driver at 38400 bps.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "comm/driverport.h"
#include "comm/uart.h"
#include "platform/linux/clock.h"
#include "platform/linux/serialdevice.h"
#include "platform/pc/emulatedpc.h"
#include "platform/pc/residentfossil.h"
#include "platform/platform.h"

namespace tolvo::bench {

class PtyReader {
 public:
  PtyReader() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = ptsname(master_);
    thread_ = std::thread([this] {
      char buf[65536];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
          ssize_t n = ::read(master_, buf, sizeof buf);
          if (n <= 0) break;
          received_ += n;
        }
      }
    });
  }
  ~PtyReader() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(master_);
  }
  PtyReader(const PtyReader&) = delete;
  PtyReader& operator=(const PtyReader&) = delete;

  bool ok() const { return !slave_.empty(); }
  const std::string& slaveName() const { return slave_; }
  long received() const { return received_; }

 private:
  int master_ = -1;
  std::string slave_;
  std::atomic<bool> stop_{false};
  std::atomic<long> received_{0};
  std::thread thread_;
};

// The door's end of the line, installed with the current platform's other
// seams for the lifetime of the object and opened through one driver.
class DriverOnPty {
 public:
  DriverOnPty(const std::string& slave, bool fossil) : device_(1, slave), installed_(seams()) {
    waiter_.addFlushHook([this] {
      if (device_.isOpen()) device_.flush();
    });
    fossil ? commSelectFossil() : commSelectInternal();
    commOpen(1);
    commSetSpeed(38400);
  }
  ~DriverOnPty() {
    commDrainOutput();
    commClose();
    uartReset();
    device_.close();
  }
  DriverOnPty(const DriverOnPty&) = delete;
  DriverOnPty& operator=(const DriverOnPty&) = delete;

  bool ok() const { return device_.isOpen() && openOk(); }
  SerialDevice& device() { return device_; }

 private:
  Platform seams() {
    Platform p = platform();
    p.waiter = &waiter_;
    p.links = links_;
    p.pc = &pc_;
    p.interrupts = &resident_;
    return p;
  }

  SerialDevice device_;
  HostLinkTable links_{&device_, nullptr, nullptr, nullptr};
  LinuxWaiter waiter_{nullptr};
  EmulatedPc pc_{links_};
  ResidentFossil resident_{links_, waiter_};
  ScopedPlatform installed_;
  DriverPort port_;
  ScopedPort installedPort_{&port_};
};

}  // namespace tolvo::bench
