// The host link on a Linux descriptor: a serial device, a pseudo-terminal,
// or a descriptor the BBS passed already open ("fd:N").
//
// A terminal is set raw 8N1 with CLOCAL (so no open or write waits for
// carrier) and without HUPCL (so closing leaves DTR up and the modem keeps
// the line).  Carrier is the DCD line where the device has modem lines;
// otherwise the line counts as connected until the other side hangs up or
// closes.  Output is gathered and written in large pieces, never blocking:
// a device that takes nothing for a minute (a peer that stopped reading) is
// taken for a hung-up line, so that no write can hold the door for ever.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hostlink.h"

namespace tolvo {

class SerialDevice : public HostLink {
 public:
  // The device named by hostDeviceName(port), looked up when it is opened.
  explicit SerialDevice(int port) : port_(port) {}
  SerialDevice(int port, std::string name) : port_(port), name_(std::move(name)) {}
  ~SerialDevice() override;
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  bool open() override;
  bool isOpen() const override { return fd_ >= 0; }
  void setSpeed(uint32_t bitsPerSecond) override;
  void poll() override;
  // Input is due when the last wait saw the line readable, or kLookIntervalMs
  // after the last sign of a quiet line (a look, or a wait that found
  // nothing); the modem lines every kLinesIntervalMs.  Under a waiter that
  // cannot tell, always.
  bool pollDue() const override;
  static constexpr int64_t kLookIntervalMs = 10;
  bool readByte(uint8_t& byte) override;
  bool inputWaiting() const override { return inPos_ < in_.size(); }
  bool write(uint8_t byte) override;
  void flush() override;
  void drain() override;
  ModemLines modemLines() const override { return lines_; }

  // Gives the terminal its settings back and closes the descriptor.
  void close();
  bool hungUp() const { return hungUp_; }
  int descriptor() const { return fd_; }
  // write(2) calls made so far, for the benchmarks.
  long writeCalls() const { return writeCalls_; }
  // How long a flush waits for a device that takes no byte at all before the
  // line counts as hung up.
  void setStallLimitMs(int64_t ms) { stallLimitMs_ = ms; }
  static constexpr int64_t kStallLimitMs = 60000;

 private:
  int openDescriptor(const std::string& name);
  void makeRaw();
  void readModemLines(bool force);
  void hangUp();
  void seen(bool readable);

  int port_;
  std::optional<std::string> name_;
  int fd_ = -1;
  bool isTty_ = false;
  bool isSocket_ = false;
  bool hasModemLines_ = false;
  bool hungUp_ = false;
  std::optional<termios> saved_;
  std::vector<uint8_t> in_;
  size_t inPos_ = 0;
  std::vector<uint8_t> out_;
  ModemLines lines_;
  int64_t linesCheckedMs_ = -1000;
  bool readinessReported_ = false;  // the waiter tells what its waits saw
  bool readableSeen_ = true;
  int64_t quietAtMs_ = 0;
  static constexpr int kChecksPerClockRead = 32;
  mutable int unclockedChecks_ = 0;
  long writeCalls_ = 0;
  int64_t stallLimitMs_ = kStallLimitMs;
};

}  // namespace tolvo
