// The host serial link: the Linux device that stands for the wire behind
// COM1 to COM4.  The resident FOSSIL service and the emulated UARTs both
// reach the caller through it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/linekind.h"

namespace tolvo {

// What the caller's terminal shows.
enum class Charset : uint8_t { Cp437, Utf8 };

// "CP437" or "UTF8", for logs and the status line.
constexpr std::string_view charsetName(Charset charset) {
  return charset == Charset::Utf8 ? "UTF8" : "CP437";
}

struct ModemLines {
  bool dcd = false, cts = false, dsr = false, ri = false;
};

// Which Linux end the caller is on, as the door decided it before the port
// is opened.
struct LineSpec {
  LineKind kind = LineKind::Device;
  int fd = -1;       // Descriptor; -1 for a malformed "fd:" name
  std::string path;  // Device
  // The telnet layer; unset: on for a TCP socket, off for anything else.
  std::optional<bool> telnet;
  // What the caller's terminal shows: code page 437 goes out as it is,
  // UTF-8 through the character-set filters.
  Charset charset = Charset::Cp437;

  bool operator==(const LineSpec&) const = default;
};

// "stdio", "fd:N" or the path: how logs, errors and tolvo-inspect name it.
std::string lineName(const LineSpec& line);
// The same words back: "stdio" (any case), "fd:N", else a path.
LineSpec lineFromName(std::string_view name);

class HostLink {
 public:
  virtual ~HostLink() = default;
  // The line that open() opens from now on; a link that is open already
  // keeps its line until closed.
  virtual void useLine(const LineSpec& /*line*/) {}
  // The caller's character set from now on, on an open link at once: what
  // was gathered before goes out as it was written for.
  virtual void useCharset(Charset charset) = 0;
  // The system's error number of the last open() that failed, 0 if none.
  virtual int openError() const { return 0; }
  // Why the last open() failed, in words: the system's reason, or what the
  // line turned out to be when it is no terminal, socket or pipe.
  virtual std::string openFailure() const;
  // Opens the device if it is not open yet; true when it is open.
  virtual bool open() = 0;
  virtual bool isOpen() const = 0;
  // Raw, 8 data bits, no parity, 1 stop bit, at the nearest speed the device has.
  virtual void setSpeed(uint32_t bitsPerSecond) = 0;
  // Takes in what the device has ready and looks at the modem lines.
  virtual void poll() = 0;
  // Whether poll() can find anything new: a byte may have arrived, or the
  // modem lines are due a look.  The PC's serial side pumps a link only then
  // (or while the link refuses output), so that the door's per-character
  // calls cost no system call each; a link that cannot tell always says yes.
  virtual bool pollDue() const { return true; }
  // A byte taken in by poll(); false when there is none.
  virtual bool readByte(uint8_t& byte) = 0;
  virtual bool inputWaiting() const = 0;
  // Gathers one byte for the device; false when it cannot take it yet.
  virtual bool write(uint8_t byte) = 0;
  // A byte stored straight into the room the link offers for gathering,
  // without a call: the PC's serial side sends every character on its own.
  // False when there is none; then write() is the way, and the link may be
  // closed.  Room is offered only while the link is open and takes bytes.
  bool putInRoom(uint8_t byte) {
    if (room_ == roomEnd_) return false;
    *room_++ = byte;
    return true;
  }
  // Hands the gathered bytes to the device.
  virtual void flush() = 0;
  // After what was gathered, sends bytes as they are, past every filter: a
  // question to the terminal that no character set may change.
  virtual void writeRaw(std::span<const uint8_t> bytes) = 0;
  // Bytes readByte() gave while no character set was settled, given back to
  // be read first, in order, as the line's bytes are read from now on.
  virtual void unread(std::span<const uint8_t> bytes) = 0;
  // The terminal was asked its charset and did not answer in time: from now
  // on a cursor position report it sends is taken off the input.
  virtual void dropLateReplies() = 0;
  // flush(), then waits, bounded, until the line's other end has taken
  // them; at the end of the program a line that cannot tell gets a moment.
  virtual void drain() = 0;
  virtual ModemLines modemLines() const = 0;

  // The speed the port is locked at, 0 for none.  A FOSSIL driver on a BBS
  // machine is set up with its port locked at the modem's speed, and its
  // set-rate call then changes only the line's format (its rate codes stop
  // at 38400); the port layer locks the link at the speed the door opens
  // the port with through the FOSSIL.
  void lockSpeed(uint32_t bitsPerSecond) { lockedSpeed_ = bitsPerSecond; }
  uint32_t lockedSpeed() const { return lockedSpeed_; }

 protected:
  // The room putInRoom() fills, [at, end): none while every byte must come
  // through write().  room() is where the next byte goes.
  void offerRoom(uint8_t* at, uint8_t* end) {
    room_ = at;
    roomEnd_ = end;
  }
  uint8_t* room() const { return room_; }

 private:
  uint32_t lockedSpeed_ = 0;
  uint8_t* room_ = nullptr;
  uint8_t* roomEnd_ = nullptr;
};

using HostLinkTable = std::array<HostLink*, 4>;

// The installed link behind COM<port>, 1 to 4; null for any other number.
HostLink* hostLink(int port);
// Every open link hands on what it has gathered; the port layer runs this
// before each wait.
void flushHostLinks();

// TOLVO_COM<port> from the environment, else /dev/ttyS<port-1>: the line of
// a link the door has told nothing.
std::string hostDeviceName(int port);

}  // namespace tolvo
