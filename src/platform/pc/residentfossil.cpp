#include "platform/pc/residentfossil.h"

#include "platform/hostlink.h"
#include "platform/pc/fossilcall.h"

namespace tolvo {

using namespace fossil;

namespace {

// Revision 5, highest function 1Bh: what a FOSSIL driver reports in BX.
constexpr uint16_t kRevisionAndMax = 0x051B;
constexpr int kWaitSliceMs = 1000;
constexpr size_t kMaxTakenPerFill = 1 << 20;

}  // namespace

uint32_t ResidentFossil::speedOf(uint8_t parameters) { return fossil::speedOf(parameters); }

// The link is looked at only when something can have arrived there: a send
// or a status call per character costs no system call, and no look at the
// link, of its own.
inline void ResidentFossil::fill(HostLink& link, ReceiveBuffer& buffer) {
  bool due = link.pollDue();
  if (due || buffer.linkMayHold) take(link, buffer, due);
}

void ResidentFossil::take(HostLink& link, ReceiveBuffer& buffer, bool due) {
  if (due) link.poll();
  buffer.linkMayHold = false;
  if (!link.inputWaiting()) return;
  uint8_t byte = 0;
  // Bounded, so a caller who never stops sending cannot hold the door here.
  size_t taken = 0;
  for (; taken < kMaxTakenPerFill && link.readByte(byte); ++taken) {
    if (buffer.count == kReceiveBufferSize) continue;  // overrun: the byte is lost
    buffer.bytes[(buffer.head + buffer.count) % kReceiveBufferSize] = byte;
    ++buffer.count;
    if (!link.inputWaiting() && link.pollDue()) link.poll();
  }
  if (taken == kMaxTakenPerFill) buffer.linkMayHold = true;
}

uint16_t ResidentFossil::status(HostLink& link, ReceiveBuffer& buffer) {
  fill(link, buffer);
  uint8_t al = kAlwaysSet | (link.modemLines().dcd ? kCarrier : 0);
  return static_cast<uint16_t>(status(buffer) | al);
}

// AH of the status as the buffer gives it; output always has room and is
// empty, as the link gathers whatever it is given.
uint16_t ResidentFossil::status(const ReceiveBuffer& buffer) {
  uint8_t ah = kOutputRoom | kOutputEmpty | (buffer.count > 0 ? kDataReady : 0);
  return static_cast<uint16_t>(ah << 8);
}

uint16_t ResidentFossil::receiveWaiting(HostLink& link, ReceiveBuffer& buffer) {
  for (;;) {
    fill(link, buffer);
    if (buffer.count > 0) {
      uint8_t byte = buffer.bytes[buffer.head];
      buffer.head = (buffer.head + 1) % kReceiveBufferSize;
      --buffer.count;
      return byte;
    }
    // A caller who has gone will send nothing more: give 0 rather than hang.
    if (!link.modemLines().dcd) return 0;
    waiter_.waitForInput(kWaitSliceMs);
  }
}

// A send comes for every character: nothing is done beyond handing the
// byte to the link, straight into its room while it has some.  What the
// caller sends meanwhile is taken in by the next status or receive call,
// which every wait for a key makes.
void ResidentFossil::interrupt(uint8_t number, Registers& regs) {
  HostLink* link = regs.dx < 4 ? links_[regs.dx] : nullptr;
  if (number != kInterrupt || regs.ah() != kSend || !link) return serve(number, regs, link);
  ReceiveBuffer& buffer = buffers_[regs.dx];
  if (!link->putInRoom(regs.al())) {
    if (!link->isOpen()) return serve(number, regs, link);
    if (!link->write(regs.al())) sendWaiting(*link, buffer, regs.al());
  }
  regs.setAh(static_cast<uint8_t>(status(buffer) >> 8));
}

void ResidentFossil::sendWaiting(HostLink& link, ReceiveBuffer& buffer, uint8_t byte) {
  do {
    link.poll();  // full: the line is pumped until it takes the byte
    buffer.linkMayHold = true;
    if (!link.modemLines().dcd) return;  // nobody to wait for
  } while (!link.write(byte));
}

void ResidentFossil::serve(uint8_t number, Registers& regs, HostLink* link) {
  if (number != kInterrupt) return;
  uint8_t function = regs.ah();
  if (function == kInit) {
    if (link && link->open()) {
      regs.ax = kSignature;
      regs.bx = kRevisionAndMax;
    }
    return;
  }
  if (!link || !link->isOpen()) {
    // No line: nothing ready, no carrier, so the carrier watch ends the call.
    if (function <= kStatus) regs.ax = 0;
    return;
  }
  ReceiveBuffer& buffer = buffers_[regs.dx];
  switch (function) {
    case kSetRate:
      // A locked port keeps its speed; only the line's format is set.
      link->setSpeed(link->lockedSpeed() ? link->lockedSpeed() : speedOf(regs.al()));
      regs.ax = status(*link, buffer);
      break;
    case kReceive:
      regs.ax = receiveWaiting(*link, buffer);
      break;
    case kStatus:
      regs.ax = status(*link, buffer);
      break;
    case kDeinit:
      // The device stays open, as the hardware stays in the PC; nothing gathered
      // is held back while the program is away.
      link->flush();
      break;
    case kFlushOutput:
      link->drain();
      break;
    default:
      break;
  }
}

}  // namespace tolvo
