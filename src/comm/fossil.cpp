#include "comm/fossil.h"

#include "platform/pc/softint.h"

namespace tolvo {

namespace {

constexpr uint8_t kFossilInterrupt = 0x14;
constexpr uint16_t kSignature = 0x1954;
constexpr uint8_t kDataReady = 0x01;  // status AH
constexpr uint8_t kCarrier = 0x80;    // status AL
constexpr uint8_t kEightNoneOne = 0x03;

struct RateCode {
  uint16_t speed;
  uint8_t code;  // bits 5 to 7
};

// Any other speed gets code 000, which FOSSIL drivers take as 19200.
constexpr RateCode kRates[] = {{300, 0x40},  {1200, 0x80}, {2400, 0xA0}, {4800, 0xC0},
                               {9600, 0xE0}, {19200, 0x00}, {38400, 0x20}};

Registers call(uint8_t function, uint8_t port, uint8_t al = 0, uint16_t bx = 0) {
  Registers r;
  r.setAh(function);
  r.setAl(al);
  r.bx = bx;
  r.dx = port;
  softwareInterrupts().interrupt(kFossilInterrupt, r);
  return r;
}

}  // namespace

uint8_t fossilRateByte(uint16_t speed) {
  for (const RateCode& r : kRates)
    if (r.speed == speed) return r.code | kEightNoneOne;
  return kEightNoneOne;
}

void fossilSend(uint8_t port, uint8_t byte) { call(0x01, port, byte); }

bool fossilReceive(uint8_t port, uint8_t& byte) {
  byte = 0;
  if (!(call(0x03, port).ah() & kDataReady)) return false;
  byte = call(0x02, port).al();
  return true;
}

bool fossilCharWaiting(uint8_t port) { return call(0x03, port).ah() & kDataReady; }

bool fossilCarrier(uint8_t port) { return call(0x03, port).al() & kCarrier; }

bool fossilInit(uint8_t port) { return call(0x04, port, 0, 0).ax == kSignature; }

void fossilDeinit(uint8_t port) { call(0x05, port); }

void fossilFlushOutput(uint8_t port) { call(0x08, port); }

void fossilSetRate(uint8_t port, uint16_t speed) { call(0x00, port, fossilRateByte(speed)); }

}  // namespace tolvo
