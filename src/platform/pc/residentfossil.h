// What answers interrupt 14h in place of a FOSSIL driver loaded before the
// door: functions 00h (set rate; on a port whose host link is locked at a
// speed, as a BBS machine's FOSSIL is set up, only the format), 01h (send, waiting for room), 02h
// (receive, waiting), 03h (status), 04h (initialise: 1954h when the port's
// host device could be opened), 05h (deinitialise) and 08h (flush output,
// waiting until sent), for port indices 0 to 3 over the host links.  Other
// functions leave the registers as they were, and so does an initialisation
// that finds no device; on a port with no open device the transfer and
// status functions answer 0 (nothing ready, no carrier).
//
// Like a resident driver it keeps a receive buffer of its own per port, of
// fixed size: what the line delivers while the buffer is full is lost, so a
// flood from the caller cannot bury the door's prompts under a backlog.
#pragma once

#include <array>
#include <cstddef>

#include "platform/hostlink.h"
#include "platform/pc/softint.h"
#include "platform/waiter.h"

namespace tolvo {

class ResidentFossil : public SoftwareInterrupts {
 public:
  // links: the host ends of port indices 0 to 3; waiter: what a receive
  // that finds nothing waits with.
  ResidentFossil(const HostLinkTable& links, Waiter& waiter) : links_(links), waiter_(waiter) {}

  void interrupt(uint8_t number, Registers& regs) override;

  // The speed in bits per second of a parameter byte's bits 5 to 7.
  static uint32_t speedOf(uint8_t parameters);

  static constexpr size_t kReceiveBufferSize = 2048;

 private:
  struct ReceiveBuffer {
    std::array<uint8_t, kReceiveBufferSize> bytes{};
    size_t head = 0, count = 0;
    // The link may hold bytes taken in since this buffer last emptied it (a
    // pump while output waited, a fill cut at its bound): looked at then
    // even when no look is due.
    bool linkMayHold = true;
  };

  // Every function but a send to an open link.
  void serve(uint8_t number, Registers& regs, HostLink* link);
  // Takes in what the line has, dropping what does not fit.
  void fill(HostLink& link, ReceiveBuffer& buffer);
  void take(HostLink& link, ReceiveBuffer& buffer, bool due);
  uint16_t status(HostLink& link, ReceiveBuffer& buffer);
  static uint16_t status(const ReceiveBuffer& buffer);
  uint16_t receiveWaiting(HostLink& link, ReceiveBuffer& buffer);
  static void sendWaiting(HostLink& link, ReceiveBuffer& buffer, uint8_t byte);

  HostLinkTable links_;
  Waiter& waiter_;
  std::array<ReceiveBuffer, 4> buffers_{};
};

}  // namespace tolvo
