// The PC's serial hardware as a program sees it through its I/O ports: the
// four COM ports' addresses and interrupt lines, the 8250 UART's registers
// and bits, and the 8259 interrupt controller's.  Both the emulated PC and
// the door's own UART driver read them from here.
#pragma once

#include <cstdint>

namespace tolvo::pc {

struct ComPort {
  uint16_t base;
  uint8_t irq;
};
// COM1 to COM4; COM3 shares COM1's line and COM4 COM2's.
inline constexpr ComPort kComPorts[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};
inline constexpr int kUartPorts = 8;  // I/O addresses each UART takes

// 8259: the hardware lines 0-7 raise interrupts 8-15.
inline constexpr uint16_t kPicCommand = 0x20, kPicMask = 0x21;
inline constexpr uint8_t kEndOfInterrupt = 0x20;
inline constexpr uint8_t kIrqVectorBase = 8;

// 8250 registers, by offset from the port's base; with LCR's DLAB set, 0
// and 1 are the divisor latch's low and high bytes.
enum UartRegister : uint16_t {
  kData = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScratch = 7
};

inline constexpr uint8_t kIerData = 0x01, kIerThre = 0x02, kIerLine = 0x04, kIerModem = 0x08;
inline constexpr uint8_t kIerAll = 0x0F;

// IIR: bit 0 set means nothing pending; bits 1-2 (with bit 3 for a FIFO's
// timeout) say what is; bits 6-7 are set while FIFOs are on.
inline constexpr uint8_t kIirNone = 0x01, kIirModem = 0x00, kIirThre = 0x02, kIirData = 0x04,
                         kIirLine = 0x06, kIirTimeout = 0x0C;
inline constexpr uint8_t kIirCause = 0x06, kIirId = 0x0F, kIirFifos = 0xC0;

inline constexpr uint8_t kLcrDlab = 0x80, kLcrTwoStop = 0x04;
inline constexpr uint8_t kLcrParityOdd = 0x08, kLcrParityEven = 0x18, kLcrParityMark = 0x28,
                         kLcrParitySpace = 0x38;

inline constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut2 = 0x08, kMcrAll = 0x1F;

inline constexpr uint8_t kLsrDataReady = 0x01, kLsrErrors = 0x1E, kLsrThrEmpty = 0x20,
                         kLsrTxEmpty = 0x40;

// MSR: the lines in the high half, what changed since the last read in the
// low half (the ring bit only on its trailing edge).
inline constexpr uint8_t kMsrDeltaCts = 0x01, kMsrDeltaDsr = 0x02, kMsrTrailingRing = 0x04,
                         kMsrDeltaDcd = 0x08, kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40,
                         kMsrDcd = 0x80;
inline constexpr uint8_t kMsrDeltas = 0x0F, kMsrLines = 0xF0;

// The UART's clock over 16: the speed a divisor of 1 gives.
inline constexpr uint32_t kUartClockRate = 115200;

}  // namespace tolvo::pc
