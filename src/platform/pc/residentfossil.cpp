#include "platform/pc/residentfossil.h"

#include "platform/hostlink.h"
#include "platform/pc/fossilcall.h"
#include "platform/platform.h"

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
// or a status call per character costs no system call of its own.
void ResidentFossil::fill(HostLink& link, ReceiveBuffer& buffer) {
  if (link.pollDue()) link.poll();
  if (!link.inputWaiting()) return;  // the rule within a burst of output
  uint8_t byte = 0;
  // Bounded, so a caller who never stops sending cannot hold the door here.
  for (size_t taken = 0; taken < kMaxTakenPerFill && link.readByte(byte); ++taken) {
    if (buffer.count == kReceiveBufferSize) continue;  // overrun: the byte is lost
    buffer.bytes[(buffer.head + buffer.count) % kReceiveBufferSize] = byte;
    ++buffer.count;
    if (!link.inputWaiting() && link.pollDue()) link.poll();
  }
}

uint16_t ResidentFossil::status(HostLink& link, ReceiveBuffer& buffer) {
  fill(link, buffer);
  uint8_t ah = kOutputRoom | kOutputEmpty | (buffer.count > 0 ? kDataReady : 0);
  uint8_t al = kAlwaysSet | (link.modemLines().dcd ? kCarrier : 0);
  return static_cast<uint16_t>((ah << 8) | al);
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
    waiter().waitForInput(kWaitSliceMs);
  }
}

void ResidentFossil::sendWaiting(HostLink& link, uint8_t byte) {
  while (!link.write(byte)) {
    link.poll();  // full: the line is pumped until it takes the byte
    if (!link.modemLines().dcd) return;  // nobody to wait for
  }
}

void ResidentFossil::interrupt(uint8_t number, Registers& regs) {
  if (number != kInterrupt) return;
  HostLink* link = regs.dx < 4 ? hostLink(regs.dx + 1) : nullptr;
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
    case kSend:
      sendWaiting(*link, regs.al());
      regs.setAh(static_cast<uint8_t>(status(*link, buffer) >> 8));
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
