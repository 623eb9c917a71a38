/*
 * Drives the port calls through both drivers, the FOSSIL reached by software interrupts and the
 * internal UART, against fake lines and a fake clock. The first tests pin what is particular to
 * one driver: the exact interrupt sequence, or the UART's registers and port states. The
 * BothDrivers tests then run one body over each driver, so that the door sees the same behaviour
 * from either. A driver is selected before the port is opened, and sent bytes count as delivered
 * only once a wait, a key poll or a drain has handed them on.
 */
#include "comm/driverport.h"

#include <string>
#include <vector>

#include "platform/pc/residentfossil.h"
#include "serialtest.h"

namespace tolvo {
namespace {

TEST_F(DriverPortTest, StartValues) {
  EXPECT_EQ(port.driverKind, DriverPort::DriverKind::InternalUart);
  EXPECT_EQ(port.portNumber, 1);
  EXPECT_EQ(port.inBufferSize, 2048);
  EXPECT_EQ(port.outBufferSize, 256);
}

TEST_F(DriverPortTest, FossilCallsInTheFixedOrder) {
  RecordingInterrupts driver;
  bool dataReady = false;
  // Plays a FOSSIL: 1954h is the signature that makes the open succeed. The two status words
  // differ only in bit 0100h, data ready; both have 0080h, carrier, set.
  driver.answer = [&](Registers& r) {
    if (r.ah() == 0x04) r.ax = 0x1954;
    if (r.ah() == 0x03) r.ax = dataReady ? 0x6188 : 0x6088;
    if (r.ah() == 0x02) r.ax = 'q';
  };
  ScopedPlatform withDriver(withInterrupts(driver));
  commSelectFossil();
  commOpen(2);
  EXPECT_TRUE(openOk());
  // FOSSIL ports count from 0, so port 2 is 1 here and in DX of every call below.
  EXPECT_EQ(port.fossilPort, 1);
  commSetSpeed(2400);
  commSendChar('A');
  EXPECT_FALSE(commCharWaiting());
  // Receiving asks for the status first and gives 0 when nothing is ready; the read call, AH=02,
  // would otherwise appear twice in the list.
  EXPECT_EQ(commReceiveChar(), 0);
  dataReady = true;
  EXPECT_EQ(commReceiveChar(), 'q');
  EXPECT_TRUE(commCarrier());
  commDrainOutput();
  commClose();
  const std::vector<std::string> expected = {
      "14: AH=05 AL=00 BX=0000 DX=0001",  // open: deinit, then init
      "14: AH=04 AL=00 BX=0000 DX=0001",
      "14: AH=00 AL=A3 BX=0000 DX=0001",  // 2400 bps, 8N1
      "14: AH=01 AL=41 BX=0000 DX=0001",
      "14: AH=03 AL=00 BX=0000 DX=0001",  // char waiting
      "14: AH=03 AL=00 BX=0000 DX=0001",  // receive, nothing ready
      "14: AH=03 AL=00 BX=0000 DX=0001",  // receive, data ready
      "14: AH=02 AL=00 BX=0000 DX=0001",
      "14: AH=03 AL=00 BX=0000 DX=0001",  // carrier
      "14: AH=08 AL=00 BX=0000 DX=0001",  // drain
      "14: AH=05 AL=00 BX=0000 DX=0001",  // close
  };
  // The whole list is compared, so an extra, missing or reordered call fails.
  EXPECT_EQ(driver.callTexts(), expected);
}

TEST_F(DriverPortTest, FossilOpenOk) {
  struct Case {
    const char* name;
    bool loaded;
    bool openable;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"the resident service with a device answers", true, true, true},
      {"the resident service without a device does not", true, false, false},
      {"no driver at all does not", false, true, false},
  };
  RecordingInterrupts absent;
  // Each case takes the next port, so none meets the state an earlier one left on its line.
  uint8_t number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cast gives both branches of the conditional one type, the shared interface.
    ScopedPlatform withService(withInterrupts(c.loaded ? static_cast<SoftwareInterrupts&>(resident) : absent));
    link(number).openable = c.openable;
    commSelectFossil();
    commOpen(number);
    EXPECT_EQ(openOk(), c.expected);
    ++number;
  }
}

TEST_F(DriverPortTest, InternalOpenClosesAnyOpenPortAndSetsTheLine) {
  commSelectInternal();
  commOpen(1);
  ASSERT_TRUE(uartPortState(1).isOpen);
  commOpen(2);
  EXPECT_TRUE(openOk());
  EXPECT_FALSE(uartPortState(1).isOpen);
  EXPECT_TRUE(uartPortState(2).isOpen);
  EXPECT_EQ(uartPortState(2).rxSize, 2048);
  EXPECT_EQ(uartPortState(2).txSize, 256);
  commSetSpeed(38400);
  // The UART's divisor is 115200 / speed, here 115200 / 38400 = 3. Line control 03h is 8N1; modem
  // control 0Bh raises DTR, RTS and OUT2.
  EXPECT_EQ(pc.divisor(2), 3);
  EXPECT_EQ(pc.lcr(2), 0x03);
  EXPECT_EQ(pc.mcr(2), 0x0B);
  EXPECT_EQ(com2.speeds, std::vector<uint32_t>{38400});
}

TEST_F(DriverPortTest, InternalPortOutOfRangeLeavesNoPortOpen) {
  // The numbers just outside 1 to 4. Port 1 is opened first, to show that a failed open still
  // closes it and that the byte sent afterwards does not reach it.
  for (uint8_t number : {uint8_t{0}, uint8_t{5}}) {
    SCOPED_TRACE(number);
    commSelectInternal();
    commOpen(1);
    commOpen(number);
    EXPECT_FALSE(openOk());
    for (int p = 1; p <= 4; ++p) EXPECT_FALSE(uartPortState(p).isOpen);
    commSendChar('x');
    EXPECT_FALSE(commCharWaiting());
    EXPECT_EQ(commReceiveChar(), 0);
    EXPECT_FALSE(commCarrier());
    commDrainOutput();
    EXPECT_EQ(com1.written, "");
  }
}

// Both drivers, on the resident service and the emulated PC.
class BothDrivers : public DriverPortTest, public ::testing::WithParamInterface<bool> {
 protected:
  BothDrivers() {
    if (GetParam())
      commSelectFossil();
    else
      commSelectInternal();
  }
};

TEST_P(BothDrivers, BytesBothWaysAndCarrierLoss) {
  commOpen(1);
  EXPECT_TRUE(openOk());
  commSetSpeed(9600);
  com1.receive("hi");
  EXPECT_EQ(receiveAll(), "hi");
  for (char c : std::string("welcome")) commSendChar(static_cast<uint8_t>(c));
  EXPECT_EQ(com1.delivered, "");  // gathered until the program waits
  waiter().waitForInput(10);
  EXPECT_EQ(com1.delivered, "welcome");
  commSendChar('?');
  // Called for its effect on the output; the answer does not matter here.
  commCharWaiting();  // a key poll hands it on too
  EXPECT_EQ(com1.delivered, "welcome?");
  EXPECT_TRUE(commCarrier());
  com1.dropCarrierAt(20000);
  // The wait must end at the carrier's drop, at 20000 on the fake clock, not after its full
  // minute.
  waiter().waitForInput(60000);
  EXPECT_EQ(fake.clock.monotonicMs(), 20000);
  EXPECT_FALSE(commCarrier());
}

// The FOSSIL's rate codes stop at 38400 and read 57600 or 14400 as 19200:
// the line must still run at the speed the door opens the port with.
TEST_P(BothDrivers, TheLineRunsAtTheSpeedTheDoorOpensItWith) {
  for (uint16_t speed : {2400, 14400, 38400, 57600}) {
    SCOPED_TRACE(speed);
    // Cleared each round, so the comparison sees this round's speeds alone: exactly one, and the
    // exact one.
    com1.speeds.clear();
    commOpen(1);
    commSetSpeed(speed);
    EXPECT_EQ(com1.speeds, std::vector<uint32_t>{speed});
    commClose();
  }
}

TEST_P(BothDrivers, DrainHandsEverythingOn) {
  commOpen(1);
  commSetSpeed(2400);
  // More than the 256 bytes of the output buffer, so the internal driver cannot simply hold them
  // all until the drain.
  for (char c : bytesOf(600)) commSendChar(static_cast<uint8_t>(c));
  commDrainOutput();
  EXPECT_EQ(com1.delivered, bytesOf(600));
  commClose();
}

TEST_P(BothDrivers, ReopenAfterCloseKeepsTheSpeed) {
  commOpen(1);
  commSetSpeed(19200);
  commClose();
  commOpen(1);
  EXPECT_TRUE(openOk());
  com1.receive("back");
  EXPECT_EQ(receiveAll(), "back");
  commSendChar('!');
  commDrainOutput();
  EXPECT_EQ(com1.delivered, "!");
  // One entry for two opens: the speed is not set again after the reopen.
  EXPECT_EQ(com1.speeds, std::vector<uint32_t>{19200});
  EXPECT_EQ(com1.opens, 1);  // the device stayed open
}

TEST_P(BothDrivers, AFloodIsCutToTheRingAndTheLineGoesOn) {
  commOpen(1);
  commSetSpeed(38400);
  // 65536 bytes against an input buffer of 2048. How many survive is left open; only some must,
  // and later bytes must still arrive, in order, at the end.
  com1.receive(std::string(1 << 16, 'x'));
  std::string got = receiveAll();
  EXPECT_FALSE(got.empty());
  com1.receive("after");
  got = receiveAll();
  EXPECT_EQ(got.substr(got.size() - 5), "after");
}

INSTANTIATE_TEST_SUITE_P(Drivers, BothDrivers, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Fossil" : "Internal"; });

}  // namespace
}  // namespace tolvo
