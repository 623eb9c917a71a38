/*
 * Drives the serial chips through their registers, with a receive and a transmit ring for each
 * open port. uartWrite() queues a byte and turns on the transmit interrupt; uartInterrupt() then
 * feeds the chip from that ring and puts arriving bytes in the other, where uartRead() finds them.
 * Both sides share the indexes and status bits, so uartRead() and uartWrite() change them with
 * interrupts off. A port must be opened before its line is set, and setting the line empties both
 * rings.
 */
#include "comm/uart.h"

#include "common/text.h"
#include "platform/platform.h"
#include "platform/pc/pchardware.h"
#include "platform/pc/uart8250.h"

namespace tolvo {

using namespace pc;

namespace {

constexpr uint8_t kIerOpen = kIerData | kIerLine | kIerModem;
constexpr uint8_t kMcrOpen = kMcrDtr | kMcrRts | kMcrOut2;

bool inRange(int port) { return port >= 1 && port <= 4; }

PortState& portState(int port) { return uartTable().ports[port - 1]; }

PortState* openPort(int port) {
  if (!inRange(port) || !portState(port).isOpen) return nullptr;
  return &portState(port);
}

uint8_t readReg(int port, UartRegister r) { return pcHardware().in(kComPorts[port - 1].base + r); }

void writeReg(int port, UartRegister r, uint8_t value) {
  pcHardware().out(kComPorts[port - 1].base + r, value);
}

void discardPending(int port) {
  readReg(port, kMsr);
  readReg(port, kLsr);
  readReg(port, kData);
  readReg(port, kIir);
}

// Both indexes move before they are used, so each names the last slot written or read. Equal
// indexes mean empty or full, and the status bits tell which: in a ring of 4, writes from 0 go to
// 1, 2, 3 and 0, and the fourth makes it full.
uint16_t advance(uint16_t index, uint16_t size) {
  return index + 1 >= size ? 0 : static_cast<uint16_t>(index + 1);
}

// The processor's interrupts off for the life of the object.
struct InterruptsOff {
  // Not to be nested: the end of an inner object would turn interrupts on while the outer one
  // still counts on them being off.
  InterruptsOff() { pcHardware().disableInterrupts(); }
  ~InterruptsOff() { pcHardware().enableInterrupts(); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;
};

void flushReceive(int port, PortState& p) {
  p.rxHead = p.rxTail = 0;
  p.status = static_cast<uint8_t>((p.status & ~(RxEmpty | RxFull | RxLost)) | RxEmpty);
  discardPending(port);
}

void flushTransmit(int port, PortState& p) {
  p.txHead = p.txTail = 0;
  p.status = static_cast<uint8_t>((p.status & ~(TxEmpty | TxFull | TxRefused)) | TxEmpty);
  readReg(port, kIir);
  readReg(port, kMsr);
  readReg(port, kLsr);
}

void flushRings(int port, PortState& p, char which) {
  which = upperChar(which);
  if (which == 'I' || which == 'B') flushReceive(port, p);
  if (which == 'O' || which == 'B') flushTransmit(port, p);
}

uint8_t lineControl(int dataBits, char parity, int stopBits) {
  uint8_t byte = 0;
  switch (upperChar(parity)) {
    case 'E': byte = kLcrParityEven; break;
    case 'O': byte = kLcrParityOdd; break;
    case 'M': byte = kLcrParityMark; break;
    case 'S': byte = kLcrParitySpace; break;
    default: byte = 0x00; break;
  }
  if (stopBits == 2) byte |= kLcrTwoStop;
  byte |= static_cast<uint8_t>(dataBits >= 5 && dataBits <= 8 ? dataBits - 5 : 3);
  return byte;
}

// The lower limit keeps a speed of 0 from dividing by zero. With a clock rate of 115200, 38400
// gives (230400 + 38400) / 76800, cut down to 3.
uint16_t divisorFor(uint32_t speed) {
  if (speed < 50) speed = 50;
  if (speed > kUartClockRate) speed = kUartClockRate;
  // The clock rate over the speed, halves rounded up.
  return static_cast<uint16_t>((2 * kUartClockRate + speed) / (2 * speed));
}

bool lineShared(int port) {
  for (int other = 1; other <= 4; ++other)
    if (other != port && portState(other).isOpen && kComPorts[other - 1].irq == kComPorts[port - 1].irq)
      return true;
  return false;
}

// A pending transmitter-empty condition raises a fresh interrupt.
void rearmTransmitter(int port) {
  uint8_t ier = readReg(port, kIer);
  writeReg(port, kIer, ier & ~kIerThre);
  writeReg(port, kIer, ier);
}

void serviceModem(int port, PortState& p) {
  readReg(port, kMsr);
  uint8_t ier = readReg(port, kIer);
  // The transmit interrupt stays on only while the ring holds bytes; serviceTransmit() ends here
  // too, so handing over the last byte turns it off.
  writeReg(port, kIer, (p.status & TxEmpty) ? ier & ~kIerThre : ier | kIerThre);
}

void serviceReceive(int port, PortState& p) {
  // Read even when the ring is full, because the read clears the chip's data condition; left
  // pending, it would keep uartInterrupt() looping.
  uint8_t byte = readReg(port, kData);
  if (p.status & RxFull) {
    p.status |= RxLost;
  } else {
    p.status &= ~RxEmpty;
    p.rxHead = advance(p.rxHead, p.rxSize);
    p.rxBuf[p.rxHead] = byte;
    if (p.rxHead == p.rxTail) p.status |= RxFull;
  }
  rearmTransmitter(port);
}

void serviceTransmit(int port, PortState& p) {
  if (!(p.status & TxEmpty)) {
    p.txTail = advance(p.txTail, p.txSize);
    writeReg(port, kData, p.txBuf[p.txTail]);
    if (p.txTail == p.txHead) p.status |= TxEmpty;
  }
  p.status &= ~(TxFull | TxRefused);
  serviceModem(port, p);
}

void service(int port, PortState& p, uint8_t iir) {
  switch (iir & kIirCause) {
    case kIirLine:
      readReg(port, kLsr);
      rearmTransmitter(port);
      break;
    case kIirData:
      serviceReceive(port, p);
      break;
    case kIirThre:
      serviceTransmit(port, p);
      break;
    default:
      serviceModem(port, p);
      break;
  }
}

}  // namespace

bool uartOpen(int port, uint16_t rxSize, uint16_t txSize) {
  // A ring of size 0 would be written past its end.
  if (!inRange(port) || portState(port).isOpen || rxSize == 0 || txSize == 0) return false;
  // Interrupts stay off until isOpen is set, as the chip may raise one during the setup and the
  // handler passes over a port not yet open.
  InterruptsOff off;
  PcHardware& hw = pcHardware();
  UartTable& table = uartTable();
  table.savedIer[port - 1] = readReg(port, kIer);
  writeReg(port, kIer, kIerOpen);
  discardPending(port);
  uint8_t irq = kComPorts[port - 1].irq;
  uint8_t number = static_cast<uint8_t>(irq + kIrqVectorBase);
  // Ports on one interrupt line share the handler. Saving the vector a second time would store
  // uartInterrupt() itself as the one to restore.
  if (hw.vector(number) != &uartInterrupt) {
    table.savedVector[irq] = hw.vector(number);
    hw.setVector(number, &uartInterrupt);
    hw.out(kPicMask, static_cast<uint8_t>(hw.in(kPicMask) & ~(1 << irq)));
  }
  PortState& p = portState(port);
  p.rxSize = rxSize;
  p.txSize = txSize;
  p.rxBuf = std::make_unique<uint8_t[]>(rxSize);
  p.txBuf = std::make_unique<uint8_t[]>(txSize);
  p.rxHead = p.rxTail = p.txHead = p.txTail = 0;
  p.status = RxEmpty | TxEmpty;
  p.isOpen = true;
  return true;
}

void uartSetLine(int port, uint32_t speed, int dataBits, char parity, int stopBits) {
  PortState* p = openPort(port);
  if (!p) return;
  InterruptsOff off;
  uint16_t divisor = divisorFor(speed);
  uint8_t control = lineControl(dataBits, parity, stopBits);
  readReg(port, kLsr);
  readReg(port, kData);
  writeReg(port, kLcr, control);
  // While the divisor latch bit is set, the data and interrupt-enable addresses reach the
  // divisor's low and high bytes. It must be cleared before discardPending(), which reads received
  // data there.
  writeReg(port, kLcr, control | kLcrDlab);
  writeReg(port, kData, static_cast<uint8_t>(divisor & 0xFF));
  writeReg(port, kIer, static_cast<uint8_t>(divisor >> 8));
  writeReg(port, kLcr, control & ~kLcrDlab);
  discardPending(port);
  writeReg(port, kMcr, kMcrOpen);
  flushRings(port, *p, 'B');
}

void uartClose(int port) {
  PortState* p = openPort(port);
  if (!p) return;
  InterruptsOff off;
  PcHardware& hw = pcHardware();
  writeReg(port, kIer, uartTable().savedIer[port - 1]);
  p->isOpen = false;
  // Another open port on the same line still needs the vector and the unmasked line, so only the
  // last one to close gives them back.
  if (!lineShared(port)) {
    uint8_t irq = kComPorts[port - 1].irq;
    hw.out(kPicMask, static_cast<uint8_t>(hw.in(kPicMask) | (1 << irq)));
    hw.setVector(static_cast<uint8_t>(irq + kIrqVectorBase), uartTable().savedVector[irq]);
  }
  discardPending(port);
  p->rxBuf.reset();
  p->txBuf.reset();
}

void uartCloseAll() {
  for (int port = 1; port <= 4; ++port) uartClose(port);
}

void uartFlush(int port, char which) {
  PortState* p = openPort(port);
  if (!p) return;
  InterruptsOff off;
  flushRings(port, *p, which);
}

uint8_t uartRead(int port) {
  PortState* p = openPort(port);
  if (!p) return 0;
  InterruptsOff off;
  if (p->status & RxEmpty) return 0;
  p->rxTail = advance(p->rxTail, p->rxSize);
  uint8_t byte = p->rxBuf[p->rxTail];
  p->status &= ~(RxFull | RxLost);
  if (p->rxTail == p->rxHead) p->status |= RxEmpty;
  return byte;
}

void uartWrite(int port, uint8_t byte) {
  PortState* p = openPort(port);
  if (!p) return;
  // Room is made only by the transmit interrupt, so waiting with interrupts off would never end.
  pcHardware().enableInterrupts();
  while (p->status & (TxFull | TxRefused)) pcHardware().idle();
  InterruptsOff off;
  if (p->status & TxFull) {
    p->status |= TxRefused;
    return;
  }
  p->txHead = advance(p->txHead, p->txSize);
  p->txBuf[p->txHead] = byte;
  if (p->txHead == p->txTail) p->status |= TxFull;
  p->status &= ~TxEmpty;
  writeReg(port, kIer, readReg(port, kIer) | kIerThre);
}

bool uartCharWaiting(int port) {
  PortState* p = openPort(port);
  if (!p) return false;
  InterruptsOff off;
  return !(p->status & RxEmpty);
}

bool uartCarrier(int port) {
  if (!inRange(port)) return false;
  return readReg(port, kMsr) & kMsrDcd;
}

void uartWaitSent(int port) {
  PortState* p = openPort(port);
  if (!p) return;
  for (;;) {
    {
      // The guard ends before idle(), as the handler must run for the ring to empty.
      InterruptsOff off;
      if ((p->status & TxEmpty) && !(readReg(port, kIer) & kIerThre)) return;
    }
    pcHardware().idle();
  }
}

void uartInterrupt() {
  int port = 1;
  while (port <= 4) {
    PortState& p = portState(port);
    uint8_t iir = p.isOpen ? readReg(port, kIir) : kIirNone;
    if (iir & kIirNone) {
      ++port;
      continue;
    }
    service(port, p, iir);
    // The search starts over after each service and ends when a pass over all four ports finds
    // nothing pending: a port already passed may have a new condition by then.
    port = 1;
  }
  pcHardware().out(kPicCommand, kEndOfInterrupt);
}

const PortState& uartPortState(int port) { return portState(port); }

// Frees the rings but also forgets the saved vectors and enable bytes, so uartClose() can no
// longer put them back.
void uartReset() { uartTable() = UartTable{}; }

namespace {
UartTable theUartTable;
}  // namespace

UartTable& uartTable() { return theUartTable; }

}  // namespace tolvo
