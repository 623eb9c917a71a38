// The telnet layer of a caller's line handed over as the BBS's own socket:
// commands out of the bytes that come in, 0xFF doubled in the bytes that go
// out.  Pure: bytes in, bytes out, the parser's state kept between calls.
//
// It negotiates and answers nothing.  The BBS has already agreed the options
// with the caller's client, and an answer from the door (WONT ECHO, say)
// could undo that; every WILL, WONT, DO, DONT and subnegotiation is dropped.
//
// Input, as telnet defines it: IAC IAC is one 0xFF; IAC and any other
// command byte, IAC and an option verb with its option, and a whole
// IAC SB ... IAC SE block are dropped wherever the reads split them.  Inside
// a block, IAC IAC belongs to it; IAC and anything but SE or IAC ends the
// block and is read as a command.  A block keeps nothing, so it may be any
// length.  CR NUL and CR LF are one CR; a CR before anything else stays.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tolvo {

class TelnetFilter {
 public:
  // Bytes from the line; the caller's data among them is appended to out.
  void decode(std::span<const uint8_t> in, std::vector<uint8_t>& out);
  // Bytes for the line: each 0xFF doubled, the rest as is, appended to out.
  static void encode(std::span<const uint8_t> in, std::vector<uint8_t>& out);

 private:
  enum class State { Data, Iac, Option, Subnegotiation, SubnegotiationIac, AfterCr };

  void data(uint8_t b, std::vector<uint8_t>& out);
  void command(uint8_t b, std::vector<uint8_t>& out);

  State state_ = State::Data;
};

}  // namespace tolvo
