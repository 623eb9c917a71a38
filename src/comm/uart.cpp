#include "comm/uart.h"

#include "platform/pc/pchardware.h"

namespace tolvo {

namespace {

struct PortAddress {
  uint16_t base;
  uint8_t irq;
};

constexpr PortAddress kPorts[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

constexpr uint16_t kPicCommand = 0x20, kPicMask = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;

enum Register : uint16_t { Data = 0, Ier = 1, Iir = 2, Lcr = 3, Mcr = 4, Lsr = 5, Msr = 6 };

constexpr uint8_t kIerOpen = 0x0D;  // received data, line status, modem status
constexpr uint8_t kIerThre = 0x02;
constexpr uint8_t kDlab = 0x80;
constexpr uint8_t kMcrDtrRtsOut2 = 0x0B;

bool inRange(int port) { return port >= 1 && port <= 4; }

PortState& portState(int port) { return uartTable().ports[port - 1]; }

PortState* openPort(int port) {
  if (!inRange(port) || !portState(port).isOpen) return nullptr;
  return &portState(port);
}

uint8_t readReg(int port, Register r) { return pcHardware().in(kPorts[port - 1].base + r); }

void writeReg(int port, Register r, uint8_t value) {
  pcHardware().out(kPorts[port - 1].base + r, value);
}

void discardPending(int port) {
  readReg(port, Msr);
  readReg(port, Lsr);
  readReg(port, Data);
  readReg(port, Iir);
}

uint16_t advance(uint16_t index, uint16_t size) {
  return index + 1 >= size ? 0 : static_cast<uint16_t>(index + 1);
}

// The processor's interrupts off for the life of the object.
struct InterruptsOff {
  InterruptsOff() { pcHardware().disableInterrupts(); }
  ~InterruptsOff() { pcHardware().enableInterrupts(); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;
};

void flushReceive(int port, PortState& p) {
  p.rxHead = p.rxTail = 0;
  p.status = static_cast<uint8_t>((p.status & 0xEC) | RxEmpty);
  discardPending(port);
}

void flushTransmit(int port, PortState& p) {
  p.txHead = p.txTail = 0;
  p.status = static_cast<uint8_t>((p.status & 0xD3) | TxEmpty);
  readReg(port, Iir);
  readReg(port, Msr);
  readReg(port, Lsr);
}

void flushRings(int port, PortState& p, char which) {
  if (which >= 'a' && which <= 'z') which = static_cast<char>(which - 'a' + 'A');
  if (which == 'I' || which == 'B') flushReceive(port, p);
  if (which == 'O' || which == 'B') flushTransmit(port, p);
}

uint8_t lineControl(int dataBits, char parity, int stopBits) {
  if (parity >= 'a' && parity <= 'z') parity = static_cast<char>(parity - 'a' + 'A');
  uint8_t byte = 0;
  switch (parity) {
    case 'E': byte = 0x18; break;
    case 'O': byte = 0x08; break;
    case 'M': byte = 0x28; break;
    case 'S': byte = 0x38; break;
    default: byte = 0x00; break;
  }
  if (stopBits == 2) byte |= 0x04;
  byte |= static_cast<uint8_t>(dataBits >= 5 && dataBits <= 8 ? dataBits - 5 : 3);
  return byte;
}

uint16_t divisorFor(uint32_t speed) {
  if (speed < 50) speed = 50;
  if (speed > 115200) speed = 115200;
  // 115200 / speed, halves rounded up.
  return static_cast<uint16_t>((2 * 115200 + speed) / (2 * speed));
}

bool lineShared(int port) {
  for (int other = 1; other <= 4; ++other)
    if (other != port && portState(other).isOpen && kPorts[other - 1].irq == kPorts[port - 1].irq)
      return true;
  return false;
}

// A pending transmitter-empty condition raises a fresh interrupt.
void rearmTransmitter(int port) {
  uint8_t ier = readReg(port, Ier);
  writeReg(port, Ier, ier & ~kIerThre);
  writeReg(port, Ier, ier);
}

void serviceModem(int port, PortState& p) {
  readReg(port, Msr);
  uint8_t ier = readReg(port, Ier);
  writeReg(port, Ier, (p.status & TxEmpty) ? ier & ~kIerThre : ier | kIerThre);
}

void serviceReceive(int port, PortState& p) {
  uint8_t byte = readReg(port, Data);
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
    writeReg(port, Data, p.txBuf[p.txTail]);
    if (p.txTail == p.txHead) p.status |= TxEmpty;
  }
  p.status &= ~(TxFull | TxRefused);
  serviceModem(port, p);
}

void service(int port, PortState& p, uint8_t iir) {
  switch (iir & 0x06) {
    case 0x06:
      readReg(port, Lsr);
      rearmTransmitter(port);
      break;
    case 0x04:
      serviceReceive(port, p);
      break;
    case 0x02:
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
  InterruptsOff off;
  PcHardware& hw = pcHardware();
  UartTable& table = uartTable();
  table.savedIer[port - 1] = readReg(port, Ier);
  writeReg(port, Ier, kIerOpen);
  discardPending(port);
  uint8_t irq = kPorts[port - 1].irq;
  uint8_t number = static_cast<uint8_t>(irq + 8);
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
  readReg(port, Lsr);
  readReg(port, Data);
  writeReg(port, Lcr, control);
  writeReg(port, Lcr, control | kDlab);
  writeReg(port, Data, static_cast<uint8_t>(divisor & 0xFF));
  writeReg(port, Ier, static_cast<uint8_t>(divisor >> 8));
  writeReg(port, Lcr, control & ~kDlab);
  discardPending(port);
  writeReg(port, Mcr, kMcrDtrRtsOut2);
  flushRings(port, *p, 'B');
}

void uartClose(int port) {
  PortState* p = openPort(port);
  if (!p) return;
  InterruptsOff off;
  PcHardware& hw = pcHardware();
  writeReg(port, Ier, uartTable().savedIer[port - 1]);
  p->isOpen = false;
  if (!lineShared(port)) {
    uint8_t irq = kPorts[port - 1].irq;
    hw.out(kPicMask, static_cast<uint8_t>(hw.in(kPicMask) | (1 << irq)));
    hw.setVector(static_cast<uint8_t>(irq + 8), uartTable().savedVector[irq]);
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
  writeReg(port, Ier, readReg(port, Ier) | kIerThre);
}

bool uartCharWaiting(int port) {
  PortState* p = openPort(port);
  if (!p) return false;
  InterruptsOff off;
  return !(p->status & RxEmpty);
}

bool uartCarrier(int port) {
  if (!inRange(port)) return false;
  return readReg(port, Msr) & 0x80;
}

void uartWaitSent(int port) {
  PortState* p = openPort(port);
  if (!p) return;
  for (;;) {
    {
      InterruptsOff off;
      if ((p->status & TxEmpty) && !(readReg(port, Ier) & kIerThre)) return;
    }
    pcHardware().idle();
  }
}

void uartInterrupt() {
  int port = 1;
  while (port <= 4) {
    PortState& p = portState(port);
    uint8_t iir = p.isOpen ? readReg(port, Iir) : 0x01;
    if (iir & 0x01) {
      ++port;
      continue;
    }
    service(port, p, iir);
    port = 1;
  }
  pcHardware().out(kPicCommand, kEndOfInterrupt);
}

const PortState& uartPortState(int port) { return portState(port); }

void uartReset() { uartTable() = UartTable{}; }

}  // namespace tolvo
