// The PC's software interrupts, as the FOSSIL back end calls them: a number
// and the registers, changed in place by whatever answers the call.
#pragma once

#include <cstdint>

namespace tolvo {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  void setAh(uint8_t v) { ax = static_cast<uint16_t>((v << 8) | (ax & 0xFF)); }
  void setAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
};

class SoftwareInterrupts {
 public:
  virtual ~SoftwareInterrupts() = default;
  virtual void interrupt(uint8_t number, Registers& regs) = 0;
};

}  // namespace tolvo
