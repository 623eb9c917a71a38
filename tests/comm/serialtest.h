// Fakes for the serial seams: four fake host links, a fresh emulated PC and
// the UART driver's port table at its start values.
#pragma once

#include <gtest/gtest.h>

#include "comm/uart.h"
#include "platform/emulatedpc.h"
#include "platform/fakes.h"
#include "platform/fakeserial.h"
#include "platform/hostlink.h"
#include "platform/pchardware.h"
#include "platform/softint.h"

namespace tolvo {

class SerialTest : public ::testing::Test {
 protected:
  SerialTest() {
    uartReset();
    installHostLinks(&table);
    installPcHardware(&pc);
  }
  ~SerialTest() override {
    uartReset();
    installSoftwareInterrupts(nullptr);
    installPcHardware(nullptr);
    installHostLinks(nullptr);
  }

  FakeHostLink& link(int com) { return *links[com - 1]; }

  FakePlatform fake;
  FakeHostLink com1{fake.clock}, com2{fake.clock}, com3{fake.clock}, com4{fake.clock};
  FakeHostLink* links[4] = {&com1, &com2, &com3, &com4};
  HostLinkTable table{&com1, &com2, &com3, &com4};
  EmulatedPc pc;
};

inline std::string bytesOf(int count, int from = 1) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>((from + i) % 251 + 1);
  return s;
}

}  // namespace tolvo
