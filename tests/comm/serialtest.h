// Fakes for the serial seams on a fresh program (a VisitRig): four fake host
// links, a fresh emulated PC and the resident FOSSIL over them, installed
// with the other fakes.
#pragma once

#include <gtest/gtest.h>

#include "comm/driverport.h"
#include "comm/uart.h"
#include "platform/pc/emulatedpc.h"
#include "support/fakes/fakes.h"
#include "support/fakes/fakeserial.h"
#include "support/visitrig.h"
#include "platform/hostlink.h"
#include "platform/pc/pchardware.h"
#include "platform/pc/residentfossil.h"
#include "platform/pc/softint.h"

namespace tolvo {

class SerialTest : public ::testing::Test, protected VisitRig {
 protected:
  FakeHostLink& link(int com) { return *links[com - 1]; }
  // The serial fakes with another service answering the FOSSIL's
  // interrupt, or another PC behind the internal driver.
  Platform withInterrupts(SoftwareInterrupts& service) {
    return fake.with({.links = table, .pc = &pc, .interrupts = &service});
  }
  Platform withPc(PcHardware& machine) {
    return fake.with({.links = table, .pc = &machine, .interrupts = &resident});
  }

  FakeHostLink com1{fake.clock}, com2{fake.clock}, com3{fake.clock}, com4{fake.clock};
  FakeHostLink* links[4] = {&com1, &com2, &com3, &com4};
  SerialSeams serial{fake, {&com1, &com2, &com3, &com4}};
  HostLinkTable& table = serial.links;
  EmulatedPc& pc = serial.pc;
  ResidentFossil& resident = serial.fossil;
};

// The driver port installed over the serial fakes, with the resident FOSSIL
// at hand for a test that selects it.
class DriverPortTest : public SerialTest {
 protected:
  std::string receiveAll() {
    std::string s;
    while (commCharWaiting()) s += static_cast<char>(commReceiveChar());
    return s;
  }

  DriverPort port;
  ScopedPort installedPort{&port};
};

inline std::string bytesOf(int count, int from = 1) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>((from + i) % 251 + 1);
  return s;
}

}  // namespace tolvo
