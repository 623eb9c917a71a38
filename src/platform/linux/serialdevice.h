// The host link on Linux descriptors: a serial device, a pseudo-terminal, a
// descriptor the BBS passed already open (a tty, a pipe, a TCP or Unix
// socket), or the door's own standard input and output.  Whichever it is,
// it must be a terminal, a socket or a pipe: anything else (a file, a
// directory, /dev/null) fails to open, with nothing written to it.
//
// A terminal is set raw 8N1 with CLOCAL (so no open or write waits for
// carrier) and without HUPCL (so closing leaves DTR up and the modem keeps
// the line).  Carrier is the DCD line where the device has modem lines;
// otherwise the line counts as connected until the other side hangs up or
// closes: end of file, EIO, a reset or POLLHUP.  Output is gathered and
// written in large pieces, never blocking: a device that takes nothing for a
// minute (a peer that stopped reading) is taken for a hung-up line, so that
// no write can hold the door for ever; once the program is ending, the end's
// deadline bounds that wait instead.  A TCP socket line has the telnet
// layer unless the door said otherwise; a UTF-8 caller has the character-set
// filters nearer the door than it.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hostlink.h"
#include "platform/line/linefilter.h"

namespace tolvo {

class SerialDevice : public HostLink {
 public:
  // The line named by hostDeviceName(port), looked up when it is opened,
  // until the door names one with useLine().
  explicit SerialDevice(int port) : port_(port) { emptyGathering(); }
  // name: a path, "fd:N" or "stdio".
  SerialDevice(int port, const std::string& name) : port_(port), line_(lineFromName(name)) {
    emptyGathering();
  }
  ~SerialDevice() override;
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  void useLine(const LineSpec& line) override {
    line_ = line;
    charset_ = line.charset;
  }
  void useCharset(Charset charset) override;
  void dropLateReplies() override;
  int openError() const override { return openError_; }
  std::string openFailure() const override;
  bool open() override;
  bool isOpen() const override { return inFd_ >= 0; }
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
  void writeRaw(std::span<const uint8_t> bytes) override;
  void unread(std::span<const uint8_t> bytes) override;
  // Bounded by kDrainLimitMs (and by the end's deadline): a line whose
  // reader takes nothing never holds the door (platform/linux/outputqueue.h).
  void drain() override;
  static constexpr int64_t kDrainLimitMs = 2000;
  // For a test that reads the other end only between the door's waits.
  void setDrainLimitMs(int64_t ms) { drainLimitMs_ = ms; }
  ModemLines modemLines() const override { return lines_; }

  // Gives the terminal its settings back and closes the descriptors.
  void close();
  bool hungUp() const { return hungUp_; }
  // The descriptor read from (written to as well unless the line is stdio).
  int descriptor() const { return inFd_; }
  bool telnet() const { return telnet_; }
  // write(2) calls made so far, for the benchmarks.
  long writeCalls() const { return writeCalls_; }
  // How long a flush waits for a device that takes no byte at all before the
  // line counts as hung up.
  void setStallLimitMs(int64_t ms) { stallLimitMs_ = ms; }
  static constexpr int64_t kStallLimitMs = 60000;

 private:
  bool openDescriptors(const LineSpec& line);
  void makeRaw(int fd, std::optional<termios>& saved);
  void readModemLines(bool force);
  void hangUp();
  void seen(bool readable);
  void applyCharset();
  // Writes bytes to the device, waiting as flush() does.
  void send(std::span<const uint8_t> bytes);
  size_t gathered() const { return static_cast<size_t>(room() - out_.data()); }
  // Nothing gathered; room for a whole gathering when the line takes bytes.
  void emptyGathering();
  // How much longer a flush may wait for the device to take a byte.
  int64_t msLeftToWait(int64_t lastTaken) const;

  int port_;
  std::optional<LineSpec> line_;
  int inFd_ = -1;
  int outFd_ = -1;  // the same as inFd_ except for stdio
  int openError_ = 0;
  std::string openFailure_;  // what the descriptor is, when it is no line
  bool isTty_ = false;
  bool isSocket_ = false;
  bool ownDescription_ = false;  // opened by the door (non-blocking), not shared with the BBS
  bool hasModemLines_ = false;
  bool hungUp_ = false;
  bool telnet_ = false;
  Charset charset_ = Charset::Cp437;
  bool dropLateReplies_ = false;
  std::optional<termios> savedIn_, savedOut_;
  FilterChain filters_;
  LineFilter* charsetFilter_ = nullptr;  // in filters_, while the caller has UTF-8
  std::vector<uint8_t> in_;
  size_t inPos_ = 0;
  // What the door has written, up to room(): the room offered is the rest
  // while the line takes bytes, none once it is closed or hung up.
  static constexpr size_t kGatherSize = 4096;
  std::array<uint8_t, kGatherSize> out_{};
  std::vector<uint8_t> wire_;  // out_ after the filters
  ModemLines lines_;
  int64_t linesCheckedMs_ = -1000;
  bool readinessReported_ = false;  // the waiter tells what its waits saw
  bool readableSeen_ = true;
  int64_t quietAtMs_ = 0;
  static constexpr int kChecksPerClockRead = 32;
  mutable int unclockedChecks_ = 0;
  long writeCalls_ = 0;
  int64_t stallLimitMs_ = kStallLimitMs;
  int64_t drainLimitMs_ = kDrainLimitMs;
};

}  // namespace tolvo
