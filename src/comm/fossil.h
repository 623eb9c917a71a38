// The FOSSIL back end: each operation is one call of the resident driver
// through software interrupt 14h (fossilReceive: a status call, then a
// receive call only when data is ready).  port is the driver's port index,
// 0 for COM1.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/pc/fossilcall.h"
#include "platform/pc/softint.h"

namespace tolvo {

// Inline: it is called for every character sent.
inline void fossilSend(uint8_t port, uint8_t byte) {
  Registers r;
  r.ax = static_cast<uint16_t>((fossil::kSend << 8) | byte);
  r.dx = port;
  softwareInterrupts().interrupt(fossil::kInterrupt, r);
}
// The flag says a byte was read; byte is 0 when none was.
bool fossilReceive(uint8_t port, uint8_t& byte);
bool fossilCharWaiting(uint8_t port);
bool fossilCarrier(uint8_t port);
// True when the driver answered with its signature.
bool fossilInit(uint8_t port);
void fossilDeinit(uint8_t port);
void fossilFlushOutput(uint8_t port);
void fossilSetRate(uint8_t port, uint16_t speed);

// The parameter byte for a speed: 8 data bits, no parity, 1 stop bit.
uint8_t fossilRateByte(uint16_t speed);

}  // namespace tolvo
