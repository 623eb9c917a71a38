#include "platform/pc/emulatedpc.h"

#include <array>
#include <bit>
#include <cstdio>
#include <utility>

#include "platform/hostlink.h"
#include "platform/pc/uart8250.h"

namespace tolvo {

using namespace pc;

namespace {

// A handler that leaves its condition standing must not hang the machine.
constexpr int kMaxEntriesPerCheck = 64;

// The lines with a UART behind them, highest priority first, and the two
// UARTs on each (bit com-1); nothing else in this machine raises an
// interrupt, so no other line is ever pending or in service.
struct UartLine {
  int line;
  uint8_t coms;
};
constexpr UartLine kUartLines[] = {{kComPorts[1].irq, 0b1010}, {kComPorts[0].irq, 0b0101}};
static_assert(kComPorts[1].irq < kComPorts[0].irq && kComPorts[2].irq == kComPorts[0].irq &&
              kComPorts[3].irq == kComPorts[1].irq);

// The UART (1 to 4) behind each block of eight I/O addresses below 400h,
// 0 for none: an access finds its UART with one look.
constexpr auto kUartOfBlock = [] {
  std::array<uint8_t, 0x400 / kUartPorts> table{};
  for (int com = 1; com <= 4; ++com) table[kComPorts[com - 1].base / kUartPorts] = static_cast<uint8_t>(com);
  return table;
}();

int uartAt(uint16_t port) { return port < 0x400 ? kUartOfBlock[port / kUartPorts] : 0; }

uint8_t bitOf(int com) { return static_cast<uint8_t>(1 << (com - 1)); }

uint8_t msrLines(const ModemLines& m) {
  return static_cast<uint8_t>((m.dcd ? kMsrDcd : 0) | (m.ri ? kMsrRi : 0) | (m.dsr ? kMsrDsr : 0) |
                              (m.cts ? kMsrCts : 0));
}

}  // namespace

EmulatedPc::EmulatedPc(const HostLinkTable& links) : links_(links) {}

HostLink* EmulatedPc::liveLink(int com) const {
  HostLink* link = linkOf(com);
  return link && link->isOpen() ? link : nullptr;
}

HostLink* EmulatedPc::wire(int com) {
  Uart& u = uarts_[com - 1];
  HostLink* link = linkOf(com);
  if (!u.wired) {
    u.wired = true;
    wired_ |= bitOf(com);
    setState(interruptsOn_, inHandler_);
    if (link && link->open()) u.msr = msrLines(link->modemLines());
  }
  return liveLink(com);
}

void EmulatedPc::note(const char* what, uint16_t port, const uint8_t* value) {
  char text[24];
  if (value)
    std::snprintf(text, sizeof text, "%s %X=%02X", what, port, *value);
  else
    std::snprintf(text, sizeof text, "%s %X", what, port);
  accesses_.emplace_back(text);
}

std::vector<std::string> EmulatedPc::takeAccesses() { return std::exchange(accesses_, {}); }

// IIR as the UART's state gives it; more: a FIFO holds more than the byte
// in the receive buffer.
inline uint8_t EmulatedPc::iirOf(const Uart& u, bool more) {
  uint8_t fifoBits = u.fifo ? kIirFifos : 0x00;
  if ((u.ier & kIerLine) && u.lineErrors) return fifoBits | kIirLine;
  if ((u.ier & kIerData) && u.dataReady) {
    if (!u.fifo) return kIirData;
    return fifoBits | (more ? kIirData : kIirTimeout);
  }
  if ((u.ier & kIerThre) && u.threPending) return fifoBits | kIirThre;
  if ((u.ier & kIerModem) && (u.msr & kMsrDeltas)) return fifoBits | kIirModem;
  return fifoBits | kIirNone;
}

bool EmulatedPc::linkHasMore(int com) const {
  HostLink* link = linkOf(com);
  return link && link->isOpen() && link->inputWaiting();
}

// The registers without side effects on the link are answered here; the
// others go to their own functions.
inline uint8_t EmulatedPc::readUart(int com, int offset) {
  Uart& u = uarts_[com - 1];
  changed_ |= bitOf(com);
  bool latch = u.lcr & kLcrDlab;
  switch (offset) {
    case kData:
      return latch ? static_cast<uint8_t>(u.divisor & 0xFF) : takeReceived(com);
    case kIer:
      return latch ? static_cast<uint8_t>(u.divisor >> 8) : u.ier;
    case kIir: {
      if (u.fifo) return readFifoIir(com);
      uint8_t value = iirOf(u, false);
      if ((value & kIirId) == kIirThre) u.threPending = false;
      return value;
    }
    case kLcr:
      return u.lcr;
    case kMcr:
      return u.mcr;
    case kLsr: {
      uint8_t value = static_cast<uint8_t>((u.dataReady ? kLsrDataReady : 0) | u.lineErrors |
                                           (u.thrFull ? 0 : kLsrThrEmpty | kLsrTxEmpty));
      u.lineErrors = 0;
      return value;
    }
    case kMsr:
      return readModemStatus(com);
    default:
      return u.scratch;
  }
}

uint8_t EmulatedPc::takeReceived(int com) {
  Uart& u = uarts_[com - 1];
  uint8_t byte = u.rbr;
  u.dataReady = false;
  loadReceiver(com);
  return byte;
}

uint8_t EmulatedPc::readFifoIir(int com) {
  Uart& u = uarts_[com - 1];
  uint8_t value = iirOf(u, linkHasMore(com));
  if ((value & kIirId) == kIirThre) u.threPending = false;
  return value;
}

uint8_t EmulatedPc::readModemStatus(int com) {
  Uart& u = uarts_[com - 1];
  refreshModemStatus(com);
  uint8_t value = u.msr;
  u.msr &= kMsrLines;
  return value;
}

inline void EmulatedPc::writeUart(int com, int offset, uint8_t value) {
  Uart& u = uarts_[com - 1];
  changed_ |= bitOf(com);
  bool latch = u.lcr & kLcrDlab;
  switch (offset) {
    case kData:
      if (latch) {
        u.divisor = static_cast<uint16_t>((u.divisor & 0xFF00) | value);
      } else {
        writeHolding(com, value);
      }
      break;
    case kIer:
      if (latch) {
        u.divisor = static_cast<uint16_t>((u.divisor & 0x00FF) | (value << 8));
      } else {
        bool wasOff = !(u.ier & kIerThre);
        u.ier = value & kIerAll;
        if (wasOff && (u.ier & kIerThre) && !u.thrFull) u.threPending = true;
      }
      break;
    case kLcr:
      writeLineControl(com, value);
      break;
    case kMcr:
      u.mcr = value & kMcrAll;
      break;
    case kScratch:
      u.scratch = value;
      break;
    default:
      break;  // FCR (an 8250 has none), LSR and MSR are not written
  }
}

void EmulatedPc::writeHolding(int com, uint8_t value) {
  Uart& u = uarts_[com - 1];
  u.thr = value;
  u.thrFull = true;
  u.threPending = false;
  transmit(com);
}

void EmulatedPc::writeLineControl(int com, uint8_t value) {
  Uart& u = uarts_[com - 1];
  bool latchClosed = (u.lcr & kLcrDlab) && !(value & kLcrDlab);
  u.lcr = value;
  HostLink* link = liveLink(com);
  if (latchClosed && link && u.divisor != 0) link->setSpeed(kUartClockRate / u.divisor);
}

void EmulatedPc::raiseLineError(int com, uint8_t bits) {
  uarts_[com - 1].lineErrors |= bits & kLsrErrors;
  changed_ |= bitOf(com);
}

void EmulatedPc::loadReceiver(int com) {
  Uart& u = uarts_[com - 1];
  HostLink* link = liveLink(com);
  uint8_t byte = 0;
  if (!u.dataReady && link && link->readByte(byte)) {
    u.rbr = byte;
    u.dataReady = true;
  }
}

inline void EmulatedPc::transmit(int com) {
  Uart& u = uarts_[com - 1];
  if (!u.thrFull) return;
  // With no device behind it, or no caller on the line, the byte leaves onto
  // a dead wire: an 8250 shifts it out whether anyone listens or not, so a
  // line that has stopped taking bytes holds output only while the carrier
  // lasts, and the drain at shutdown cannot wait for ever.
  HostLink* link = linkOf(com);
  if (!link || !link->putInRoom(u.thr)) {
    link = liveLink(com);
    if (link && !link->write(u.thr) && link->modemLines().dcd) return;
  }
  u.thrFull = false;
  u.threPending = true;
}

inline void EmulatedPc::refreshModemStatus(int com) {
  Uart& u = uarts_[com - 1];
  HostLink* link = liveLink(com);
  ModemLines m = link ? link->modemLines() : ModemLines{};
  uint8_t lines = msrLines(m);
  uint8_t old = u.msr;
  if (lines == (old & kMsrLines)) return;  // the rule: no line changed since the last look
  uint8_t deltas = old & kMsrDeltas;
  if ((old ^ lines) & kMsrCts) deltas |= kMsrDeltaCts;
  if ((old ^ lines) & kMsrDsr) deltas |= kMsrDeltaDsr;
  if ((old & kMsrRi) && !(lines & kMsrRi)) deltas |= kMsrTrailingRing;
  if ((old ^ lines) & kMsrDcd) deltas |= kMsrDeltaDcd;
  u.msr = lines | deltas;
}

void EmulatedPc::serviceLinks() {
  for (unsigned left = wired_; left; left &= left - 1) {
    int com = std::countr_zero(left) + 1;
    HostLink* link = linkOf(com);
    // A link changes only when pumped, and is pumped only when a byte can
    // have arrived or the holding register waits on it: the driver's
    // interrupts-off around each character then costs no system call.
    if (!link || !(uarts_[com - 1].thrFull || link->pollDue()) || !link->isOpen()) continue;
    link->poll();
    transmit(com);
    loadReceiver(com);
    refreshModemStatus(com);
    changed_ |= bitOf(com);
  }
}

// With interrupts off or inside the handler no interrupt can be taken,
// whatever an access changes: a UART's register alone is all there is.
bool EmulatedPc::registerOnly(int com) const { return com && (registerOnly_ & bitOf(com)); }

void EmulatedPc::setState(bool interruptsOn, bool inHandler) {
  interruptsOn_ = interruptsOn;
  inHandler_ = inHandler;
  registerOnly_ = (interruptsOn_ && !inHandler_) || recording_ ? 0 : wired_;
}

void EmulatedPc::recordAccesses(bool on) {
  recording_ = on;
  setState(interruptsOn_, inHandler_);
}

uint8_t EmulatedPc::in(uint16_t port) {
  int com = uartAt(port);
  if (registerOnly(com)) return readUart(com, port & (kUartPorts - 1));
  return inChecked(port, com);
}

void EmulatedPc::out(uint16_t port, uint8_t value) {
  int com = uartAt(port);
  if (registerOnly(com)) return writeUart(com, port & (kUartPorts - 1), value);
  outChecked(port, com, value);
}

uint8_t EmulatedPc::inChecked(uint16_t port, int com) {
  if (interruptsOn_ && !inHandler_) {
    serviceLinks();
    dispatch();
  }
  if (recording_) note("in", port, nullptr);
  uint8_t value = 0xFF;  // nothing on the bus
  if (com) {
    if (!uarts_[com - 1].wired) wire(com);
    value = readUart(com, port & (kUartPorts - 1));
  } else if (port == kPicMask) {
    value = picMask_;
  } else if (port == kPicCommand) {
    value = 0;
  }
  dispatch();
  return value;
}

void EmulatedPc::outChecked(uint16_t port, int com, uint8_t value) {
  if (recording_) note("out", port, &value);
  if (com) {
    if (!uarts_[com - 1].wired) wire(com);
    writeUart(com, port & (kUartPorts - 1), value);
  } else if (port == kPicMask) {
    picMask_ = value;
  } else if (port == kPicCommand) {
    if (value == kEndOfInterrupt) {
      ++eois_;
      inService_ &= static_cast<uint8_t>(inService_ - 1);  // the highest priority in service
    }
  }
  dispatch();
}

void EmulatedPc::disableInterrupts() {
  if (interruptsOn_ && !inHandler_) {
    serviceLinks();
    dispatch();
  }
  setState(false, inHandler_);
}

void EmulatedPc::enableInterrupts() {
  setState(true, inHandler_);
  dispatch();
}

void EmulatedPc::idle() {
  setState(true, inHandler_);
  serviceLinks();
  dispatch();
}

// The changed UARTs' bits of raised_ worked out again.
void EmulatedPc::raiseLines() {
  for (unsigned left = changed_; left; left &= left - 1) {
    int com = std::countr_zero(left) + 1;
    const Uart& u = uarts_[com - 1];
    bool pending = ((u.ier & kIerLine) && u.lineErrors) || ((u.ier & kIerData) && u.dataReady) ||
                   ((u.ier & kIerThre) && u.threPending) ||
                   ((u.ier & kIerModem) && (u.msr & kMsrDeltas));
    if (pending && (u.mcr & kMcrOut2))
      raised_ |= bitOf(com);
    else
      raised_ &= static_cast<uint8_t>(~bitOf(com));
  }
  changed_ = 0;
}

void EmulatedPc::dispatch() {
  // Nothing changed and nothing raised: the common case, at every access.
  if (!(changed_ | raised_) || !interruptsOn_ || inHandler_) return;
  enterHandlers();
}

void EmulatedPc::enterHandlers() {
  for (int entry = 0; entry < kMaxEntriesPerCheck; ++entry) {
    if (changed_) raiseLines();
    if (!raised_) return;
    int chosen = -1;
    for (const UartLine& l : kUartLines) {
      if (inService_ & (1 << l.line)) return;  // it and everything below wait for its end
      if (!(picMask_ & (1 << l.line)) && (raised_ & l.coms)) {
        chosen = l.line;
        break;
      }
    }
    if (chosen < 0) return;
    inService_ |= static_cast<uint8_t>(1 << chosen);
    InterruptHandler handler = vectors_[chosen + kIrqVectorBase];
    if (!handler) return;  // nothing installed: the line stays in service
    ++entries_;
    setState(false, true);
    handler();
    setState(true, false);
  }
}

}  // namespace tolvo
