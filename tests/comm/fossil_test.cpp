/*
 * Checks both ends of one INT 14h register protocol. The first fixture runs the fossil functions
 * against a recording interrupt service whose replies each test scripts, then compares the
 * registers sent and the values returned. The second turns this round: it raises the interrupt
 * itself on the resident service and watches the four fake host links behind it. There a test
 * opens its port with AH=04h before it expects traffic on the link.
 */
#include "comm/fossil.h"

#include <string>
#include <vector>

#include "platform/pc/residentfossil.h"
#include "serialtest.h"

namespace tolvo {
namespace {

// Member order matters: withDriver is built from a reference to driver, so driver must be
// constructed first and destroyed last.
class FossilTest : public SerialTest {
 protected:
  RecordingInterrupts driver;
  ScopedPlatform withDriver{withInterrupts(driver)};
};

TEST_F(FossilTest, ParameterByteTable) {
  struct Case {
    uint16_t speed;
    uint8_t byte;
  };
  // The speed code sits in the top three bits over a constant 00011: 4800 is 110, giving C3h, and
  // 38400 wraps round to 001, giving 23h. Only exact matches count, so 2401 gets the same 03h as
  // 19200, and so does 600.
  const std::vector<Case> cases = {{300, 0x43},   {1200, 0x83}, {2400, 0xA3},  {4800, 0xC3},
                                   {9600, 0xE3},  {19200, 0x03}, {38400, 0x23}, {0, 0x03},
                                   {600, 0x03},   {14400, 0x03}, {57600, 0x03}, {2401, 0x03}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    EXPECT_EQ(fossilRateByte(c.speed), c.byte);
  }
}

TEST_F(FossilTest, EachOperationIsOneCallWithItsRegisters) {
  struct Case {
    const char* name;
    std::function<void()> operation;
    std::vector<std::string> calls;
  };
  uint8_t byte = 0;
  const std::vector<Case> cases = {
      {"send passes the byte in AL", [] { fossilSend(0, 'A'); },
       {"14: AH=01 AL=41 BX=0000 DX=0000"}},
      {"status for data waiting", [] { fossilCharWaiting(1); },
       {"14: AH=03 AL=00 BX=0000 DX=0001"}},
      {"status for carrier", [] { fossilCarrier(2); }, {"14: AH=03 AL=00 BX=0000 DX=0002"}},
      {"init with BX 0", [] { fossilInit(1); }, {"14: AH=04 AL=00 BX=0000 DX=0001"}},
      {"deinit", [] { fossilDeinit(3); }, {"14: AH=05 AL=00 BX=0000 DX=0003"}},
      {"flush output", [] { fossilFlushOutput(0); }, {"14: AH=08 AL=00 BX=0000 DX=0000"}},
      {"set rate 38400 sends 23h", [] { fossilSetRate(0, 38400); },
       {"14: AH=00 AL=23 BX=0000 DX=0000"}},
      {"set rate 57600 sends 03h", [] { fossilSetRate(1, 57600); },
       {"14: AH=00 AL=03 BX=0000 DX=0001"}},
      {"receive with nothing ready makes only the status call",
       [&] { fossilReceive(0, byte); }, {"14: AH=03 AL=00 BX=0000 DX=0000"}},
  };
  // AH=60h has bit 0 clear, so fossilReceive stops after the status call. The expected texts still
  // show AH=03 AL=00, because a call is recorded before this reply overwrites AX.
  driver.answer = [](Registers& r) {
    if (r.ah() == 0x03) r.ax = 0x6088;  // nothing ready, carrier
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder accumulates over the whole test, so each case starts from an empty list.
    driver.calls.clear();
    c.operation();
    EXPECT_EQ(driver.callTexts(), c.calls);
  }
}

TEST_F(FossilTest, AnswersTheProgramUses) {
  struct Case {
    const char* name;
    uint16_t statusAx;
    bool waiting, carrier;
  };
  // FE7Fh is the complement of 0180h: every bit set except the two that count, so a test of the
  // wrong bit shows up.
  const std::vector<Case> cases = {
      {"AH bit 0 is data ready", 0x0100, true, false},
      {"AL bit 7 is carrier", 0x0080, false, true},
      {"other bits mean nothing", 0xFE7F, false, false},
      {"both", 0x6188, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver.answer = [&](Registers& r) {
      if (r.ah() == 0x03) r.ax = c.statusAx;
    };
    EXPECT_EQ(fossilCharWaiting(0), c.waiting);
    EXPECT_EQ(fossilCarrier(0), c.carrier);
  }
}

TEST_F(FossilTest, ReceiveTakesTheByteOnlyWhenDataIsReady) {
  // 6108h has data ready but no carrier, so a byte already received is still delivered. The second
  // condition sees AH as the first left it, 61h, and cannot match on a status call.
  driver.answer = [](Registers& r) {
    if (r.ah() == 0x03) r.ax = 0x6108;
    if (r.ah() == 0x02) r.ax = 0x0078;
  };
  uint8_t byte = 0;
  EXPECT_TRUE(fossilReceive(1, byte));
  EXPECT_EQ(byte, 'x');
  EXPECT_EQ(driver.callTexts(), (std::vector<std::string>{"14: AH=03 AL=00 BX=0000 DX=0001",
                                                          "14: AH=02 AL=00 BX=0000 DX=0001"}));
  driver.answer = [](Registers& r) {
    if (r.ah() == 0x03) r.ax = 0x6088;
  };
  // A nonzero start value proves that a failed receive writes 0 to the byte.
  byte = 'q';
  EXPECT_FALSE(fossilReceive(1, byte));
  EXPECT_EQ(byte, 0);
}

TEST_F(FossilTest, InitIsTrueOnlyForTheSignature) {
  struct Case {
    const char* name;
    std::optional<uint16_t> ax;
    bool expected;
  };
  // 5419h is the signature with its bytes swapped. With no answer AX stays 0400h, the function
  // number in AH.
  const std::vector<Case> cases = {
      {"1954h is a driver", 0x1954, true},
      {"1953h is not", 0x1953, false},
      {"5419h is not", 0x5419, false},
      {"no driver leaves AX as passed", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver.answer = [&](Registers& r) {
      if (c.ax) r.ax = *c.ax;
    };
    EXPECT_EQ(fossilInit(0), c.expected);
  }
}

// The resident service that stands in for a loaded driver.
class ResidentFossilTest : public SerialTest {
 protected:
  Registers call(uint8_t ah, uint16_t dx, uint8_t al = 0) {
    Registers r;
    r.setAh(ah);
    r.setAl(al);
    r.dx = dx;
    resident.interrupt(0x14, r);
    return r;
  }
};

TEST_F(ResidentFossilTest, InitAnswersTheSignatureWhenTheDeviceOpens) {
  struct Case {
    const char* name;
    uint16_t dx;
    bool openable;
    uint16_t ax;
  };
  const std::vector<Case> cases = {
      {"COM1's device opens", 0, true, 0x1954},
      {"COM4's device opens", 3, true, 0x1954},
      {"a device that cannot be opened leaves AX", 1, false, 0x0400},
      {"port index 4 has no device", 4, true, 0x0400},
      {"port index FFh has no device", 0xFF, true, 0x0400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening is allowed on all four links at once, so indexes 4 and FFh fail for their number
    // alone.
    for (FakeHostLink* l : links) l->openable = c.openable;
    EXPECT_EQ(call(0x04, c.dx).ax, c.ax);
  }
}

TEST_F(ResidentFossilTest, SetRateGivesTheLinkTheSpeedOfTheCode) {
  struct Case {
    uint8_t al;
    uint32_t speed;
  };
  // 63h for 600 is a code fossilRateByte does not produce, but another program may send it.
  const std::vector<Case> cases = {{0x43, 300},   {0x63, 600},   {0x83, 1200},
                                   {0xA3, 2400},  {0xC3, 4800},  {0xE3, 9600},
                                   {0x03, 19200}, {0x23, 38400}};
  call(0x04, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    com1.speeds.clear();
    call(0x00, 0, c.al);
    EXPECT_EQ(com1.speeds, std::vector<uint32_t>{c.speed});
  }
}

// A port locked at a speed, as a BBS machine's FOSSIL is set up: the rate
// call sets the line's format but leaves the speed, whatever its code says.
TEST_F(ResidentFossilTest, SetRateOnALockedPortKeepsTheLockedSpeed) {
  call(0x04, 0);
  com1.lockSpeed(57600);
  for (uint8_t al : {0x03, 0x23, 0x43, 0xA3, 0xE3}) {
    SCOPED_TRACE(al);
    com1.speeds.clear();
    call(0x00, 0, al);
    EXPECT_EQ(com1.speeds, std::vector<uint32_t>{57600});
  }
  // COM2 is opened only now and takes 19200 from code 03h, while COM1 stays at 57600.
  call(0x04, 1);
  call(0x00, 1, 0x03);
  EXPECT_EQ(com2.speeds, std::vector<uint32_t>{19200}) << "the lock is the one port's";
}

TEST_F(ResidentFossilTest, StatusReceiveSendFlush) {
  call(0x04, 1);
  Registers idle = call(0x03, 1);
  EXPECT_EQ(idle.ah() & 0x01, 0);
  EXPECT_EQ(idle.al() & 0x80, 0x80);
  com2.receive("Z");
  EXPECT_EQ(call(0x03, 1).ah() & 0x01, 0x01);
  EXPECT_EQ(call(0x02, 1).al(), 'Z');
  call(0x01, 1, 'k');
  EXPECT_EQ(com2.written, "k");
  EXPECT_EQ(com2.delivered, "");
  // Sending only hands the byte to the link; it counts as delivered after this flush, which drains
  // the link once.
  call(0x08, 1);
  EXPECT_EQ(com2.delivered, "k");
  EXPECT_EQ(com2.drains, 1);
  com2.setCarrier(false);
  EXPECT_EQ(call(0x03, 1).al() & 0x80, 0);
}

TEST_F(ResidentFossilTest, ItsReceiveBufferKeepsWhatFitsAndLosesTheRest) {
  call(0x04, 0);
  std::string burst;
  // The cycling alphabet shows which end was lost: dropping the oldest 100 would make the result
  // start with 'w' (100 % 26 = 22), not 'a'.
  for (size_t i = 0; i < ResidentFossil::kReceiveBufferSize + 100; ++i)
    burst += static_cast<char>('a' + i % 26);
  com1.receive(burst);
  std::string got;
  while (call(0x03, 0).ah() & 0x01) got += static_cast<char>(call(0x02, 0).al());
  EXPECT_EQ(got, burst.substr(0, ResidentFossil::kReceiveBufferSize));
  com1.receive("!");  // room again once the buffer has been read
  EXPECT_EQ(call(0x02, 0).al(), '!');
}

TEST_F(ResidentFossilTest, APortWithNoDeviceHasNothingAndNoCarrier) {
  com3.openable = false;
  EXPECT_NE(call(0x04, 2).ax, 0x1954);
  // AL goes in as 41h, so an AX of 0 must have been written by the service. Function 02h also
  // returns at once instead of waiting for a byte.
  for (uint8_t function : {0x00, 0x01, 0x02, 0x03}) {
    SCOPED_TRACE(function);
    EXPECT_EQ(call(function, 2, 0x41).ax, 0);
  }
  EXPECT_EQ(call(0x03, 9).ax, 0);
  EXPECT_EQ(com3.written, "");
}

TEST_F(ResidentFossilTest, ReceiveWaitsForAByteOnTheClock) {
  call(0x04, 0);
  // The byte is due at 5000 ms on the fake clock, so the receive call itself has to move time
  // forward to reach it.
  com1.receive("w", 5000);
  EXPECT_EQ(call(0x02, 0).al(), 'w');
  EXPECT_EQ(fake.clock.monotonicMs(), 5000);
}

TEST_F(ResidentFossilTest, ReceiveAfterTheCallerHasGoneGivesZero) {
  call(0x04, 0);
  // Loss of carrier ends the wait at 3000 ms; no byte is ever due on this line.
  com1.dropCarrierAt(3000);
  EXPECT_EQ(call(0x02, 0).ax, 0);
  EXPECT_EQ(fake.clock.monotonicMs(), 3000);
}

}  // namespace
}  // namespace tolvo
