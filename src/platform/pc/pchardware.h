// The PC's hardware as the internal UART driver sees it: byte-wide I/O
// ports, the processor's interrupt flag and the interrupt vectors.  The 8259
// interrupt controller and the UARTs sit behind the I/O ports.
#pragma once

#include <cstdint>

namespace tolvo {

using InterruptHandler = void (*)();

class PcHardware {
 public:
  virtual ~PcHardware() = default;
  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
  virtual void disableInterrupts() = 0;
  virtual void enableInterrupts() = 0;
  virtual InterruptHandler vector(uint8_t number) const = 0;
  virtual void setVector(uint8_t number, InterruptHandler handler) = 0;
  // One turn of a busy-wait loop with interrupts enabled: the machine runs on.
  virtual void idle() = 0;
};

}  // namespace tolvo
