/*
 * Turns each serial operation into a software interrupt to the resident driver: the request goes
 * out in the registers, and the answer is read from the copy that comes back. Nothing is kept here
 * between calls, so the caller passes the port index each time.
 */
#include "comm/fossil.h"

#include "platform/platform.h"
#include "platform/pc/fossilcall.h"
#include "platform/pc/softint.h"

namespace tolvo {

namespace {

// The speeds the door asks a driver for by their own code; any other one
// (600 included) is sent with code 000, which drivers take as 19200.
constexpr uint16_t kSpeedsAsked[] = {300, 1200, 2400, 4800, 9600, 19200, 38400};

Registers call(uint8_t function, uint8_t port, uint8_t al = 0, uint16_t bx = 0) {
  Registers r;
  r.setAh(function);
  r.setAl(al);
  r.bx = bx;
  r.dx = port;
  softwareInterrupts().interrupt(fossil::kInterrupt, r);
  return r;
}

}  // namespace

// The position of the speed in the code table, shifted into place, becomes the rate bits. A speed
// not asked for, such as 14400, skips the whole search and returns the line format alone, which is
// code 000.
uint8_t fossilRateByte(uint16_t speed) {
  for (uint16_t asked : kSpeedsAsked) {
    if (asked != speed) continue;
    for (uint8_t code = 0; code < fossil::kRateCodes.size(); ++code)
      if (fossil::kRateCodes[code] == speed)
        return static_cast<uint8_t>(code << fossil::kSpeedShift) | fossil::kEightNoneOne;
  }
  return fossil::kEightNoneOne;
}

bool fossilReceive(uint8_t port, uint8_t& byte) {
  byte = 0;
  if (!(call(fossil::kStatus, port).ah() & fossil::kDataReady)) return false;
  byte = call(fossil::kReceive, port).al();
  return true;
}

bool fossilCharWaiting(uint8_t port) {
  return call(fossil::kStatus, port).ah() & fossil::kDataReady;
}

bool fossilCarrier(uint8_t port) { return call(fossil::kStatus, port).al() & fossil::kCarrier; }

bool fossilInit(uint8_t port) { return call(fossil::kInit, port, 0, 0).ax == fossil::kSignature; }

void fossilDeinit(uint8_t port) { call(fossil::kDeinit, port); }

void fossilFlushOutput(uint8_t port) { call(fossil::kFlushOutput, port); }

void fossilSetRate(uint8_t port, uint16_t speed) {
  call(fossil::kSetRate, port, fossilRateByte(speed));
}

}  // namespace tolvo
