// The door's own interrupt-driven driver for the 8250-compatible UARTs of
// COM1 to COM4.  One handler moves bytes between the UARTs and each open
// port's receive and transmit rings; the main program only touches the
// rings, with interrupts disabled wherever it reads or changes what the
// handler also changes.
//
// 16550 FIFOs are never switched on; if another program left them on, IIR
// carries bits 6 and 7 and may report the receive timeout 0Ch.  The handler
// therefore looks only at bits 1 and 2 once bit 0 says something is
// pending, so a timeout is serviced as received data and the FIFO bits are
// ignored.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/pc/pchardware.h"

namespace tolvo {

enum PortStatus : uint8_t {
  RxEmpty = 0x01,
  RxFull = 0x02,
  TxEmpty = 0x04,
  TxFull = 0x08,
  RxLost = 0x10,
  TxRefused = 0x20,
};

struct PortState {
  bool isOpen = false;
  std::unique_ptr<uint8_t[]> rxBuf;
  uint16_t rxSize = 0, rxHead = 0, rxTail = 0;
  std::unique_ptr<uint8_t[]> txBuf;
  uint16_t txSize = 0, txHead = 0, txTail = 0;
  uint8_t status = RxEmpty | TxEmpty;
};

// The driver's state: the four ports, and what each open put aside to give
// back at its close (one per port, so a second open cannot overwrite the
// value the first will put back).
struct UartTable {
  std::array<PortState, 4> ports;
  std::array<uint8_t, 4> savedIer{};
  std::array<InterruptHandler, 16> savedVector{};
};

// The one table, for the whole run.
UartTable& uartTable();

// True when the port was opened; false when it is outside 1 to 4, already
// open, or either ring size is 0.
bool uartOpen(int port, uint16_t rxSize, uint16_t txSize);
void uartSetLine(int port, uint32_t speed, int dataBits, char parity, int stopBits);
void uartClose(int port);
void uartCloseAll();
// which: I (receive), O (transmit) or B (both), either case.
void uartFlush(int port, char which);
uint8_t uartRead(int port);
void uartWrite(int port, uint8_t byte);
bool uartCharWaiting(int port);
bool uartCarrier(int port);
void uartWaitSent(int port);
void uartInterrupt();

// The port's state, for tests; port 1 to 4.
const PortState& uartPortState(int port);
// Every port closed and its rings given back, without touching the
// hardware: the state at program start.
void uartReset();

}  // namespace tolvo
