#include "platform/pc/emulatedpc.h"

#include <cstdio>
#include <utility>

#include "platform/hostlink.h"
#include "platform/pc/uart8250.h"

namespace tolvo {

using namespace pc;

namespace {

// A handler that leaves its condition standing must not hang the machine.
constexpr int kMaxEntriesPerCheck = 64;

uint16_t baseOf(int com) { return kComPorts[com - 1].base; }

uint8_t msrLines(const ModemLines& m) {
  return static_cast<uint8_t>((m.dcd ? kMsrDcd : 0) | (m.ri ? kMsrRi : 0) | (m.dsr ? kMsrDsr : 0) |
                              (m.cts ? kMsrCts : 0));
}

}  // namespace

EmulatedPc::EmulatedPc() = default;

int EmulatedPc::uartAt(uint16_t port) const {
  static_assert((kComPorts[0].base | kComPorts[1].base | kComPorts[2].base | kComPorts[3].base) %
                    kUartPorts ==
                0);
  switch (port & ~(kUartPorts - 1)) {
    case kComPorts[0].base: return 1;
    case kComPorts[1].base: return 2;
    case kComPorts[2].base: return 3;
    case kComPorts[3].base: return 4;
    default: return 0;
  }
}

HostLink* EmulatedPc::wire(int com) {
  Uart& u = uarts_[com - 1];
  HostLink* link = hostLink(com);
  if (!u.wired) {
    u.wired = true;
    if (link && link->open()) u.msr = msrLines(link->modemLines());
  }
  return link && link->isOpen() ? link : nullptr;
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

uint8_t EmulatedPc::in(uint16_t port) {
  if (interruptsOn_ && !inHandler_) {
    serviceLinks();
    dispatch();
  }
  if (recording_) note("in", port, nullptr);
  uint8_t value = 0xFF;  // nothing on the bus
  if (port == kPicMask)
    value = picMask_;
  else if (port == kPicCommand)
    value = 0;
  else if (int com = uartAt(port))
    value = readUart(com, port - baseOf(com));
  dispatch();
  return value;
}

void EmulatedPc::out(uint16_t port, uint8_t value) {
  if (recording_) note("out", port, &value);
  if (port == kPicMask) {
    picMask_ = value;
  } else if (port == kPicCommand) {
    if (value == kEndOfInterrupt) {
      ++eois_;
      inService_ &= static_cast<uint8_t>(inService_ - 1);  // the highest priority in service
    }
  } else if (int com = uartAt(port)) {
    writeUart(com, port - baseOf(com), value);
  }
  dispatch();
}

uint8_t EmulatedPc::iir(int com) const {
  const Uart& u = uarts_[com - 1];
  uint8_t fifoBits = u.fifo ? kIirFifos : 0x00;
  if ((u.ier & kIerLine) && u.lineErrors) return fifoBits | kIirLine;
  if ((u.ier & kIerData) && u.dataReady) {
    if (!u.fifo) return kIirData;
    HostLink* link = hostLink(com);
    bool more = link && link->isOpen() && link->inputWaiting();
    return fifoBits | (more ? kIirData : kIirTimeout);
  }
  if ((u.ier & kIerThre) && u.threPending) return fifoBits | kIirThre;
  if ((u.ier & kIerModem) && (u.msr & kMsrDeltas)) return fifoBits | kIirModem;
  return fifoBits | kIirNone;
}

uint8_t EmulatedPc::readUart(int com, int offset) {
  Uart& u = uarts_[com - 1];
  if (!u.wired) wire(com);
  bool latch = u.lcr & kLcrDlab;
  switch (offset) {
    case kData: {
      if (latch) return static_cast<uint8_t>(u.divisor & 0xFF);
      uint8_t byte = u.rbr;
      u.dataReady = false;
      loadReceiver(com);
      return byte;
    }
    case kIer:
      return latch ? static_cast<uint8_t>(u.divisor >> 8) : u.ier;
    case kIir: {
      uint8_t value = iir(com);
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
    case kMsr: {
      refreshModemStatus(com);
      uint8_t value = u.msr;
      u.msr &= kMsrLines;
      return value;
    }
    default:
      return u.scratch;
  }
}

void EmulatedPc::writeUart(int com, int offset, uint8_t value) {
  Uart& u = uarts_[com - 1];
  if (!u.wired) wire(com);
  bool latch = u.lcr & kLcrDlab;
  switch (offset) {
    case kData:
      if (latch) {
        u.divisor = static_cast<uint16_t>((u.divisor & 0xFF00) | value);
      } else {
        u.thr = value;
        u.thrFull = true;
        u.threPending = false;
        transmit(com);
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
    case kLcr: {
      bool latchClosed = latch && !(value & kLcrDlab);
      u.lcr = value;
      HostLink* link = wire(com);
      if (latchClosed && link && u.divisor != 0) link->setSpeed(kUartClockRate / u.divisor);
      break;
    }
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

void EmulatedPc::raiseLineError(int com, uint8_t bits) { uarts_[com - 1].lineErrors |= bits & kLsrErrors; }

void EmulatedPc::loadReceiver(int com) {
  Uart& u = uarts_[com - 1];
  HostLink* link = wire(com);
  uint8_t byte = 0;
  if (!u.dataReady && link && link->readByte(byte)) {
    u.rbr = byte;
    u.dataReady = true;
  }
}

void EmulatedPc::transmit(int com) {
  Uart& u = uarts_[com - 1];
  if (!u.thrFull) return;
  HostLink* link = wire(com);
  // With no device behind it, or no caller on the line, the byte leaves onto
  // a dead wire: an 8250 shifts it out whether anyone listens or not, so a
  // line that has stopped taking bytes holds output only while the carrier
  // lasts, and the drain at shutdown cannot wait for ever.
  if (link && !link->write(u.thr) && link->modemLines().dcd) return;
  u.thrFull = false;
  u.threPending = true;
}

void EmulatedPc::refreshModemStatus(int com) {
  Uart& u = uarts_[com - 1];
  HostLink* link = wire(com);
  ModemLines m = link ? link->modemLines() : ModemLines{};
  uint8_t lines = msrLines(m);
  uint8_t old = u.msr;
  uint8_t deltas = old & kMsrDeltas;
  if ((old ^ lines) & kMsrCts) deltas |= kMsrDeltaCts;
  if ((old ^ lines) & kMsrDsr) deltas |= kMsrDeltaDsr;
  if ((old & kMsrRi) && !(lines & kMsrRi)) deltas |= kMsrTrailingRing;
  if ((old ^ lines) & kMsrDcd) deltas |= kMsrDeltaDcd;
  u.msr = lines | deltas;
}

void EmulatedPc::serviceLinks() {
  for (int com = 1; com <= 4; ++com) {
    const Uart& u = uarts_[com - 1];
    if (!u.wired) continue;
    HostLink* link = wire(com);
    // A link changes only when pumped, and is pumped only when a byte can
    // have arrived or the holding register waits on it: the driver's
    // interrupts-off around each character then costs no system call.
    if (!link || !(u.thrFull || link->pollDue())) continue;
    link->poll();
    transmit(com);
    loadReceiver(com);
    refreshModemStatus(com);
  }
}

void EmulatedPc::disableInterrupts() {
  if (interruptsOn_ && !inHandler_) {
    serviceLinks();
    dispatch();
  }
  interruptsOn_ = false;
}

void EmulatedPc::enableInterrupts() {
  interruptsOn_ = true;
  dispatch();
}

void EmulatedPc::idle() {
  interruptsOn_ = true;
  serviceLinks();
  dispatch();
}

namespace {
// The lines with a UART behind them, highest priority first, and the two
// UARTs on each; nothing else in this machine raises an interrupt, so no
// other line is ever pending or in service.
struct UartLine {
  int line;
  int coms[2];
};
constexpr UartLine kUartLines[] = {{kComPorts[1].irq, {2, 4}}, {kComPorts[0].irq, {1, 3}}};
static_assert(kComPorts[1].irq < kComPorts[0].irq && kComPorts[2].irq == kComPorts[0].irq &&
              kComPorts[3].irq == kComPorts[1].irq);
}  // namespace

bool EmulatedPc::linePending(int line) const {
  for (const UartLine& l : kUartLines) {
    if (l.line != line) continue;
    for (int com : l.coms)
      if ((uarts_[com - 1].mcr & kMcrOut2) && !(iir(com) & kIirNone)) return true;
  }
  return false;
}

void EmulatedPc::dispatch() {
  if (!interruptsOn_ || inHandler_) return;
  for (int entry = 0; entry < kMaxEntriesPerCheck; ++entry) {
    int chosen = -1;
    for (const UartLine& l : kUartLines) {
      if (inService_ & (1 << l.line)) return;  // it and everything below wait for its end
      if (!(picMask_ & (1 << l.line)) && linePending(l.line)) {
        chosen = l.line;
        break;
      }
    }
    if (chosen < 0) return;
    inService_ |= static_cast<uint8_t>(1 << chosen);
    InterruptHandler handler = vectors_[chosen + kIrqVectorBase];
    if (!handler) return;  // nothing installed: the line stays in service
    ++entries_;
    interruptsOn_ = false;
    inHandler_ = true;
    handler();
    inHandler_ = false;
    interruptsOn_ = true;
  }
}

}  // namespace tolvo
