// The serial side of a DOS PC behind the hardware seam: four 8250 UARTs at
// COM1 to COM4's addresses, wired to the host links, and the 8259 interrupt
// controller (mask register at 21h, end of interrupt at 20h).
//
// A UART's wire is instant: a received byte waits in the receive buffer as
// soon as the host link has it, and the holding register empties as soon as
// the link takes the byte.  Interrupts follow the 8250's rules (priorities
// line status, received data, transmitter empty, modem status; the
// transmitter-empty condition cleared by reading IIR or writing the holding
// register and raised again when IER bit 1 is switched on with the register
// empty); OUT2 gates a UART's interrupt onto its line.  The 8259 calls the
// line's vector whenever interrupts are enabled and an unmasked line is
// pending and not in service; a non-specific end of interrupt ends service.
// Nothing here runs on its own, so the machine catches up with the host
// links whenever the program could have been interrupted: before it
// disables interrupts, when it reads a register with interrupts enabled,
// and at every turn of a wait loop.
// Loopback mode and the FIFO control register are not emulated; FIFOs left
// on by another program can be imitated in what IIR reports.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hostlink.h"
#include "platform/pc/pchardware.h"

namespace tolvo {

class EmulatedPc : public PcHardware {
 public:
  // links: the host ends behind COM1 to COM4 (null: nothing on that port).
  explicit EmulatedPc(const HostLinkTable& links = {});

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  void disableInterrupts() override;
  void enableInterrupts() override;
  InterruptHandler vector(uint8_t number) const override { return vectors_[number]; }
  void setVector(uint8_t number, InterruptHandler handler) override { vectors_[number] = handler; }
  void idle() override;

  // Every port access as "in 3FD" or "out 3F9=0D", while recording is on.
  void recordAccesses(bool on);
  std::vector<std::string> takeAccesses();
  // A 16550 whose FIFOs another program left enabled: IIR carries bits 6 and
  // 7, and the last byte the link has is reported with the timeout code 0Ch.
  void setFifosLeftOn(int com, bool on) { uarts_[com - 1].fifo = on; }
  // LSR error bits (overrun 02h, parity 04h, framing 08h, break 10h).
  void raiseLineError(int com, uint8_t bits);

  uint8_t picMask() const { return picMask_; }
  int endOfInterrupts() const { return eois_; }
  int handlerEntries() const { return entries_; }
  uint16_t divisor(int com) const { return uarts_[com - 1].divisor; }
  uint8_t lcr(int com) const { return uarts_[com - 1].lcr; }
  uint8_t mcr(int com) const { return uarts_[com - 1].mcr; }
  uint8_t ier(int com) const { return uarts_[com - 1].ier; }

 private:
  struct Uart {
    uint8_t rbr = 0, thr = 0, ier = 0, lcr = 0, mcr = 0, msr = 0, scratch = 0;
    uint8_t lineErrors = 0;
    uint16_t divisor = 12;
    bool dataReady = false, thrFull = false, threPending = false, fifo = false;
    bool wired = false;  // its host link has been looked up
  };

  // The link of COM<com>, 1 to 4; the same while it is open.
  HostLink* linkOf(int com) const { return links_[com - 1]; }
  HostLink* liveLink(int com) const;
  HostLink* wire(int com);
  bool registerOnly(int com) const;
  void setState(bool interruptsOn, bool inHandler);
  uint8_t inChecked(uint16_t port, int com);
  void outChecked(uint16_t port, int com, uint8_t value);
  uint8_t readUart(int com, int offset);
  void writeUart(int com, int offset, uint8_t value);
  static uint8_t iirOf(const Uart& u, bool more);
  bool linkHasMore(int com) const;
  // The accesses that reach the link, apart from those answered at once.
  uint8_t takeReceived(int com);
  uint8_t readFifoIir(int com);
  uint8_t readModemStatus(int com);
  void writeHolding(int com, uint8_t value);
  void writeLineControl(int com, uint8_t value);
  void loadReceiver(int com);
  void transmit(int com);
  void refreshModemStatus(int com);
  void serviceLinks();
  void dispatch();
  void enterHandlers();
  void raiseLines();
  void note(const char* what, uint16_t port, const uint8_t* value);

  HostLinkTable links_;
  std::array<Uart, 4> uarts_;
  std::array<InterruptHandler, 256> vectors_{};
  // Which UARTs have their interrupt standing on their line (something
  // pending and OUT2 on), bit com-1.  An access only marks its UART changed;
  // the bits are worked out again where an interrupt can be taken, so that
  // accesses with interrupts off or inside the handler cost no look at
  // what is pending.
  uint8_t raised_ = 0;
  uint8_t changed_ = 0;
  uint8_t wired_ = 0;      // the UARTs whose links have been looked up
  // wired_ while no interrupt can be taken and nothing is recorded, else 0:
  // the UARTs an access reaches with nothing else to do.
  uint8_t registerOnly_ = 0;
  uint8_t picMask_ = 0xB8;  // as the BIOS leaves it: lines 3, 4, 5 and 7 masked
  uint8_t inService_ = 0;
  bool interruptsOn_ = true;
  bool inHandler_ = false;
  int eois_ = 0;
  int entries_ = 0;
  bool recording_ = false;
  std::vector<std::string> accesses_;
};

}  // namespace tolvo
