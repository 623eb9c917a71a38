// The FOSSIL driver's calling convention on interrupt 14h, as far as the
// door uses it: the function in AH, the port index in DX (0 for COM1), the
// answers in AX.  Both the door's FOSSIL back end and the resident service
// that stands in for a loaded driver read it from here.
#pragma once

#include <array>
#include <cstdint>

namespace tolvo::fossil {

inline constexpr uint8_t kInterrupt = 0x14;

enum Function : uint8_t {
  kSetRate = 0x00,      // AL: the parameter byte; answers the status
  kSend = 0x01,         // AL: the byte, waiting for room; AH: status
  kReceive = 0x02,      // waits for a byte; AL: the byte
  kStatus = 0x03,       // AX: the status
  kInit = 0x04,         // AX: kSignature when a driver serves the port
  kDeinit = 0x05,
  kFlushOutput = 0x08,  // waits until everything was sent
};

inline constexpr uint16_t kSignature = 0x1954;

// Status: AH 01h data ready, 20h room for output, 40h output empty; AL 80h
// carrier detect, 08h always set.
inline constexpr uint8_t kDataReady = 0x01, kOutputRoom = 0x20, kOutputEmpty = 0x40;
inline constexpr uint8_t kCarrier = 0x80, kAlwaysSet = 0x08;

// Parameter byte: bits 0-1 data bits (11: eight), bit 2 stop bits, bits 3-4
// parity, bits 5-7 the speed code, the index into kRateCodes.
inline constexpr uint8_t kEightNoneOne = 0x03;
inline constexpr int kSpeedShift = 5;
inline constexpr std::array<uint32_t, 8> kRateCodes = {19200, 38400, 300, 600,
                                                       1200,  2400,  4800, 9600};

constexpr uint32_t speedOf(uint8_t parameters) { return kRateCodes[parameters >> kSpeedShift]; }

}  // namespace tolvo::fossil
