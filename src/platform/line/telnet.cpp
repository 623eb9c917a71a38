/*
 * Takes telnet commands out of a byte stream with a small state machine, and doubles 0xFF the
 * other way. decode copies runs of plain text and hands a special byte to data, which enters Iac
 * or AfterCr; command then picks the state that drops what follows. The state outlives the call,
 * so one object must see the bytes of one line in order, while encode needs no state.
 */
#include "platform/line/telnet.h"

#include <algorithm>

namespace tolvo {

namespace {
constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
constexpr uint8_t kCr = '\r', kLf = '\n', kNul = 0;

bool special(uint8_t b) { return b == kIac || b == kCr; }
}  // namespace

void TelnetFilter::decode(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < in.size()) {
    if (state_ == State::Data) {
      // Plain text goes over as a run, not byte by byte.
      auto run = std::find_if(in.begin() + static_cast<std::ptrdiff_t>(i), in.end(), special);
      out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i), run);
      i = static_cast<size_t>(run - in.begin());
      if (i == in.size()) break;
    }
    uint8_t b = in[i++];
    switch (state_) {
      case State::Data: data(b, out); break;
      case State::AfterCr:
        // Set before data is called, because data may move the state on again: CR CR keeps both
        // and waits after the second, CR IAC starts a command. CR LF A gives CR A.
        state_ = State::Data;
        if (b != kNul && b != kLf) data(b, out);
        break;
      case State::Iac: command(b, out); break;
      case State::Option: state_ = State::Data; break;
      case State::Subnegotiation:
        if (b == kIac) state_ = State::SubnegotiationIac;
        break;
      case State::SubnegotiationIac:
        if (b == kSe)
          state_ = State::Data;
        else if (b == kIac)
          state_ = State::Subnegotiation;
        else
          command(b, out);  // a block left open: read the byte as the command it is
        break;
    }
  }
}

void TelnetFilter::data(uint8_t b, std::vector<uint8_t>& out) {
  if (b == kIac) {
    state_ = State::Iac;
    return;
  }
  out.push_back(b);
  // The CR is already out before its partner is seen, so an Enter at the end of a read is not held
  // back.
  state_ = b == kCr ? State::AfterCr : State::Data;
}

void TelnetFilter::command(uint8_t b, std::vector<uint8_t>& out) {
  if (b == kIac) {
    out.push_back(kIac);
    state_ = State::Data;
  } else if (b == kSb) {
    state_ = State::Subnegotiation;
  } else if (b >= kWill && b <= kDont) {
    state_ = State::Option;
  } else {
    state_ = State::Data;  // NOP, GA, AYT and the rest: two bytes, dropped
  }
}

void TelnetFilter::encode(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  for (uint8_t b : in) {
    out.push_back(b);
    if (b == kIac) out.push_back(kIac);
  }
}

}  // namespace tolvo
