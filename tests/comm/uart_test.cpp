/*
 * Drives the serial driver against an emulated PC and compares port accesses, registers and ring
 * state with what PC serial hardware needs. A test opens a port, feeds bytes or modem signals
 * through a fake host link, and lets the machine idle so that the interrupt handler can fill the
 * receive ring before it is read. Setting a link's room to 0 stops the line and keeps output
 * queued. The driver's state lives outside the fixture, so tests that build a machine per case
 * reset the driver around each one.
 */
#include "comm/uart.h"

#include <string>
#include <vector>

#include "serialtest.h"

namespace tolvo {
namespace {

// Only its address matters: tests store it in an interrupt vector and check that closing the last
// port on the line puts it back.
void biosHandler() {}

using Accesses = std::vector<std::string>;

class UartTest : public SerialTest {
 protected:
  // An open port with its line set, as the port layer leaves it.
  void openAndSet(int port, uint16_t rx = 2048, uint16_t tx = 256) {
    ASSERT_TRUE(uartOpen(port, rx, tx));
    uartSetLine(port, 38400, 8, 'N', 1);
  }
  std::string received(int port) {
    // Takes what is already in the ring. uartCharWaiting has to be asked first, because uartRead
    // gives 0 both for an empty ring and for a received zero byte.
    std::string s;
    while (uartCharWaiting(port)) s += static_cast<char>(uartRead(port));
    return s;
  }
  // uartWrite waits while the ring is full. With the line stopped and carrier up, a test may send
  // the ring size plus one byte for the holding register; another byte would wait until something
  // moves the line.
  void send(int port, const std::string& bytes) {
    for (char c : bytes) uartWrite(port, static_cast<uint8_t>(c));
  }
};

TEST_F(UartTest, OpenReadsAndWritesRegistersInOrder) {
  struct Case {
    const char* name;
    int port;
    Accesses expected;
  };
  // Open reads the old interrupt enable value, which close writes back, and enables all but the
  // transmitter interrupt (0D). Reading modem status, line status, data and identification clears
  // leftover causes. Unmasking comes last: from B8, clearing bit 4 gives A8 and clearing bit 3
  // gives B0.
  const std::vector<Case> cases = {
      {"COM1 at 3F8h unmasks line 4", 1,
       {"in 3F9", "out 3F9=0D", "in 3FE", "in 3FD", "in 3F8", "in 3FA", "in 21", "out 21=A8"}},
      {"COM2 at 2F8h unmasks line 3", 2,
       {"in 2F9", "out 2F9=0D", "in 2FE", "in 2FD", "in 2F8", "in 2FA", "in 21", "out 21=B0"}},
      {"COM3 at 3E8h unmasks line 4", 3,
       {"in 3E9", "out 3E9=0D", "in 3EE", "in 3ED", "in 3E8", "in 3EA", "in 21", "out 21=A8"}},
      {"COM4 at 2E8h unmasks line 3", 4,
       {"in 2E9", "out 2E9=0D", "in 2EE", "in 2ED", "in 2E8", "in 2EA", "in 21", "out 21=B0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uartReset();
    EmulatedPc machine{table};
    ScopedPlatform withMachine(withPc(machine));
    machine.recordAccesses(true);
    EXPECT_TRUE(uartOpen(c.port, 2048, 256));
    EXPECT_EQ(machine.takeAccesses(), c.expected);
    int vector = c.port % 2 ? 0x0C : 0x0B;
    EXPECT_EQ(machine.vector(static_cast<uint8_t>(vector)), &uartInterrupt);
    const PortState& p = uartPortState(c.port);
    EXPECT_TRUE(p.isOpen);
    EXPECT_EQ(p.rxSize, 2048);
    EXPECT_EQ(p.txSize, 256);
    EXPECT_EQ(p.status, RxEmpty | TxEmpty);
    uartReset();
  }
}

TEST_F(UartTest, OpenRefusals) {
  struct Case {
    const char* name;
    int port;
    uint16_t rx, tx;
  };
  ASSERT_TRUE(uartOpen(2, 16, 16));
  const std::vector<Case> cases = {
      {"an open port is not opened again", 2, 2048, 256},
      {"port 0 is out of range", 0, 2048, 256},
      {"port 5 is out of range", 5, 2048, 256},
      {"an empty receive ring is refused", 1, 0, 256},
      {"an empty transmit ring is refused", 1, 2048, 0},
  };
  pc.recordAccesses(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(uartOpen(c.port, c.rx, c.tx));
    EXPECT_TRUE(pc.takeAccesses().empty());
  }
  EXPECT_EQ(uartPortState(2).rxSize, 16);
  EXPECT_FALSE(uartPortState(1).isOpen);
}

TEST_F(UartTest, SetLineWritesDivisorLineControlAndModemControlInOrder) {
  ASSERT_TRUE(uartOpen(1, 2048, 256));
  pc.recordAccesses(true);
  uartSetLine(1, 38400, 8, 'N', 1);
  // Line control goes out as 03, then as 83, whose bit 7 turns 3F8 and 3F9 into the divisor
  // latches, and as 03 again after the divisor; without that last write, 3F8 would go on giving
  // the divisor instead of data. Modem control 0B raises DTR, RTS and OUT2, and OUT2 lets a PC's
  // serial interrupt through.
  Accesses expected = {"in 3FD",     "in 3F8",     "out 3FB=03", "out 3FB=83", "out 3F8=03",
                       "out 3F9=00", "out 3FB=03", "in 3FE",     "in 3FD",     "in 3F8",
                       "in 3FA",     "out 3FC=0B", "in 3FE",     "in 3FD",     "in 3F8",
                       "in 3FA",     "in 3FA",     "in 3FE",     "in 3FD"};
  EXPECT_EQ(pc.takeAccesses(), expected);
  EXPECT_EQ(com1.speeds, std::vector<uint32_t>{38400});
}

TEST_F(UartTest, SetLineDivisors) {
  struct Case {
    const char* name;
    uint32_t speed;
    uint16_t divisor;
  };
  // The divisor is 115200 over the speed, and 115200 / 16800 = 6.86 is rounded to 7. Speeds are
  // first held between 50 and 115200, so 0 and 49 both give 115200 / 50 = 2304.
  const std::vector<Case> cases = {
      {"300 gives 384", 300, 384},         {"1200 gives 96", 1200, 96},
      {"2400 gives 48", 2400, 48},         {"9600 gives 12", 9600, 12},
      {"14400 gives 8", 14400, 8},         {"19200 gives 6", 19200, 6},
      {"38400 gives 3", 38400, 3},         {"57600 gives 2", 57600, 2},
      {"115200 gives 1", 115200, 1},       {"16800 rounds to 7", 16800, 7},
      {"0 is taken as 50", 0, 2304},       {"49 is taken as 50", 49, 2304},
      {"above 115200 is taken as 115200", 230400, 1},
  };
  ASSERT_TRUE(uartOpen(1, 2048, 256));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc.recordAccesses(true);
    uartSetLine(1, c.speed, 8, 'N', 1);
    Accesses writes;
    // Keeps the writes to the two divisor addresses; reads are logged with "in" and fail the
    // prefix test. For 300 baud, 384 is 0180h, so 80 must go to 3F8 and then 01 to 3F9.
    for (const std::string& a : pc.takeAccesses())
      if (a.rfind("out 3F8=", 0) == 0 || a.rfind("out 3F9=", 0) == 0) writes.push_back(a);
    char low[16], high[16];
    std::snprintf(low, sizeof low, "out 3F8=%02X", c.divisor & 0xFF);
    std::snprintf(high, sizeof high, "out 3F9=%02X", c.divisor >> 8);
    EXPECT_EQ(writes, (Accesses{low, high}));
    EXPECT_EQ(pc.divisor(1), c.divisor);
  }
}

TEST_F(UartTest, SetLineControlByte) {
  struct Case {
    const char* name;
    int dataBits;
    char parity;
    int stopBits;
    uint8_t lcr;
  };
  // Bits 0 and 1 hold the data bits minus 5, bit 2 the second stop bit, bit 3 turns parity on,
  // bits 4 and 5 choose its kind. 7E1 is 02 + 08 + 10 = 1A. Each bad value falls back on its own:
  // data bits to 8, parity to none, stop bits to 1.
  const std::vector<Case> cases = {
      {"8N1", 8, 'N', 1, 0x03},
      {"7E1", 7, 'E', 1, 0x1A},
      {"lower-case odd parity, 2 stop bits", 7, 'o', 2, 0x0E},
      {"5 bits mark parity", 5, 'M', 1, 0x28},
      {"6 bits space parity 2 stop bits", 6, 'S', 2, 0x3D},
      {"unknown letter, 9 bits, 3 stop bits give 8N1", 9, 'X', 3, 0x03},
      {"4 data bits give 8", 4, 'n', 1, 0x03},
  };
  ASSERT_TRUE(uartOpen(3, 2048, 256));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uartSetLine(3, 2400, c.dataBits, c.parity, c.stopBits);
    EXPECT_EQ(pc.lcr(3), c.lcr);
    EXPECT_EQ(pc.mcr(3), 0x0B);
  }
}

TEST_F(UartTest, ClosingSharedLinesKeepsTheHandlerUntilTheLastPort) {
  pc.setVector(0x0C, &biosHandler);
  pc.out(0x3E9, 0x01);  // another program left COM3's IER set
  ASSERT_TRUE(uartOpen(1, 2048, 256));
  ASSERT_TRUE(uartOpen(3, 2048, 256));
  uartClose(1);
  EXPECT_EQ(pc.vector(0x0C), &uartInterrupt);
  EXPECT_EQ(pc.picMask() & 0x10, 0);
  EXPECT_EQ(pc.ier(1), 0x00);
  EXPECT_FALSE(uartPortState(1).isOpen);
  EXPECT_EQ(uartPortState(1).rxBuf, nullptr);

  pc.recordAccesses(true);
  uartClose(3);
  Accesses expected = {"out 3E9=01", "in 21",  "out 21=B8", "in 3EE",
                       "in 3ED",     "in 3E8", "in 3EA"};
  EXPECT_EQ(pc.takeAccesses(), expected);
  EXPECT_EQ(pc.vector(0x0C), &biosHandler);
  EXPECT_EQ(pc.ier(3), 0x01);
  EXPECT_EQ(pc.mcr(3), 0x00);  // close leaves MCR alone
}

TEST_F(UartTest, CloseLeavesModemControlUp) {
  openAndSet(2);
  uartClose(2);
  EXPECT_EQ(pc.mcr(2), 0x0B);
  EXPECT_EQ(pc.picMask() & 0x08, 0x08);
}

TEST_F(UartTest, FlushLetters) {
  struct Case {
    const char* name;
    char letter;
    bool receiveEmptied, transmitEmptied;
  };
  const std::vector<Case> cases = {
      {"I flushes the receive ring", 'I', true, false},
      {"i flushes the receive ring", 'i', true, false},
      {"O flushes the transmit ring", 'O', false, true},
      {"o flushes the transmit ring", 'o', false, true},
      {"B flushes both", 'B', true, true},
      {"b flushes both", 'b', true, true},
      {"any other letter flushes nothing", 'X', false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uartReset();
    EmulatedPc machine{table};
    ScopedPlatform withMachine(withPc(machine));
    com1.room = 0;  // the line takes nothing, so output stays queued
    openAndSet(1, 8, 8);
    com1.receive("abc");
    machine.idle();
    send(1, "xyz");
    // One byte sits in the holding register and two in the ring. Were either ring empty already, a
    // flush that did nothing could pass.
    ASSERT_EQ(uartPortState(1).status & (RxEmpty | TxEmpty), 0);
    uartFlush(1, c.letter);
    const PortState& p = uartPortState(1);
    EXPECT_EQ((p.status & RxEmpty) != 0, c.receiveEmptied);
    EXPECT_EQ((p.status & TxEmpty) != 0, c.transmitEmptied);
    EXPECT_EQ(uartCharWaiting(1), !c.receiveEmptied);
    com1.room.reset();
    uartReset();
  }
}

TEST_F(UartTest, ReceiveRingHoldsItsSizeAndDropsTheNextByte) {
  openAndSet(1);
  // One byte more than the ring holds: bytes 0 to 2047 are kept in order, and byte 2048, the
  // newest, is dropped and noted as RxLost until the next read.
  std::string flood = bytesOf(2049);
  com1.receive(flood);
  pc.idle();
  const PortState& p = uartPortState(1);
  EXPECT_EQ(p.status & (RxFull | RxLost), RxFull | RxLost);
  EXPECT_TRUE(uartCharWaiting(1));
  EXPECT_EQ(uartRead(1), static_cast<uint8_t>(flood[0]));
  EXPECT_EQ(p.status & (RxFull | RxLost), 0);
  std::string rest = received(1);
  EXPECT_EQ(rest, flood.substr(1, 2047));
  EXPECT_EQ(uartRead(1), 0);
  EXPECT_EQ(pc.handlerEntries(), pc.endOfInterrupts());
}

TEST_F(UartTest, RingsWrapAround) {
  openAndSet(1, 8, 4);
  std::string in, out;
  // Five chunks of 5 push 25 bytes through rings of 8 and 4, so the indexes must pass the end
  // several times. The chunks start at 1, 6, 11, 16 and 21.
  for (int round = 0; round < 5; ++round) {
    std::string chunk = bytesOf(5, 1 + round * 5);
    com1.receive(chunk);
    pc.idle();
    in += received(1);
    send(1, chunk);
    out += chunk;
  }
  uartWaitSent(1);
  EXPECT_EQ(in, bytesOf(25));
  EXPECT_EQ(com1.written, out);
}

TEST_F(UartTest, ReadOnEmptyRingChangesNothing) {
  openAndSet(1);
  com1.receive("ab");
  pc.idle();
  received(1);
  const PortState& p = uartPortState(1);
  // The tuple copies the values, since p refers to the driver's live state and would follow a
  // change.
  auto before = std::tuple(p.rxHead, p.rxTail, p.status);
  EXPECT_EQ(uartRead(1), 0);
  EXPECT_EQ(std::tuple(p.rxHead, p.rxTail, p.status), before);
}

TEST_F(UartTest, WriteWaitsWhileTheTransmitRingIsFull) {
  openAndSet(1);
  com1.room = 0;
  std::string bytes = bytesOf(258);
  send(1, bytes.substr(0, 257));  // one in the holding register, 256 in the ring
  EXPECT_TRUE(uartPortState(1).status & TxFull);
  int polls = 0;
  // The 258th byte finds no free slot, so uartWrite polls. At the third poll the line takes the
  // byte in the holding register, the next one moves up from the ring, and the new byte fills the
  // freed slot, which leaves the ring full again.
  com1.onPoll = [&] {
    if (++polls == 3) com1.room = 1;  // the line takes one byte
  };
  uartWrite(1, static_cast<uint8_t>(bytes[257]));
  EXPECT_GE(polls, 3);  // it waited until the line took a byte
  EXPECT_EQ(com1.written, bytes.substr(0, 1));
  EXPECT_TRUE(uartPortState(1).status & TxFull);
  com1.onPoll = nullptr;
  com1.room.reset();
  uartWaitSent(1);
  EXPECT_EQ(com1.written, bytes);
  EXPECT_EQ(pc.ier(1) & 0x02, 0);
  EXPECT_EQ(uartPortState(1).status & (TxEmpty | TxFull | TxRefused), TxEmpty);
}

TEST_F(UartTest, ALineThatTakesNothingHoldsOutputOnlyWhileCarrierLasts) {
  struct Case {
    const char* name;
    bool drain;  // the shutdown's wait for the ring to empty, else a queued write
  };
  const std::vector<Case> cases = {
      {"draining at shutdown after the caller has gone", true},
      {"a write into a full ring after the caller has gone", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uartReset();
    EmulatedPc machine{table};
    ScopedPlatform withMachine(withPc(machine));
    com1.setCarrier(true);
    openAndSet(1, 2048, 4);
    com1.room = 0;  // the wire has stopped moving
    // Four bytes fill the ring and one sits in the holding register. Carrier drops after that, so
    // the driver meets a full ring, a stopped line and an absent caller together.
    send(1, "abcde");
    ASSERT_TRUE(uartPortState(1).status & TxFull);
    com1.setCarrier(false);
    // Should the driver wait for the line after all, the line moves again
    // after a while, so that the case fails instead of hanging.
    int polls = 0;
    com1.onPoll = [&] {
      if (++polls == 1000) com1.room.reset();
    };
    if (c.drain)
      uartWaitSent(1);
    else
      uartWrite(1, 'f');
    EXPECT_LT(polls, 1000);
    com1.onPoll = nullptr;
    com1.room.reset();
    uartReset();
  }
}

TEST_F(UartTest, WaitSentSwitchesTheTransmitterInterruptOff) {
  openAndSet(1);
  send(1, "hello");
  EXPECT_EQ(com1.written, "hello");
  uartWaitSent(1);
  EXPECT_EQ(pc.ier(1), 0x0D);
  EXPECT_TRUE(uartPortState(1).status & TxEmpty);
}

TEST_F(UartTest, Carrier) {
  struct Case {
    const char* name;
    int port;
    bool open, carrier, expected;
  };
  const std::vector<Case> cases = {
      {"an open port with carrier", 1, true, true, true},
      {"an open port without carrier", 1, true, false, false},
      {"a closed port still reads its hardware", 2, false, true, true},
      {"a closed port without carrier", 2, false, false, false},
      {"port 0 has none", 0, false, true, false},
      {"port 5 has none", 5, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uartReset();
    EmulatedPc machine{table};
    ScopedPlatform withMachine(withPc(machine));
    // Every link gets the carrier, so a false for port 0 or 5 comes from the port number and not
    // from a quiet line.
    for (FakeHostLink* l : links) l->setCarrier(c.carrier);
    if (c.open) openAndSet(c.port);
    EXPECT_EQ(uartCarrier(c.port), c.expected);
    uartReset();
  }
}

TEST_F(UartTest, CarrierLossRaisesAModemStatusInterrupt) {
  openAndSet(1);
  int before = pc.handlerEntries();
  // Reading modem status clears the cause; a handler that skipped it would leave the interrupt
  // pending.
  com1.setCarrier(false);
  pc.idle();
  EXPECT_EQ(pc.handlerEntries(), before + 1);
  EXPECT_EQ(pc.in(0x3FA), 0x01);  // serviced: nothing pending
  EXPECT_FALSE(uartCarrier(1));
}

TEST_F(UartTest, LineStatusInterruptIsServiced) {
  openAndSet(1);
  pc.raiseLineError(1, 0x08);
  com1.receive("k");
  pc.idle();
  EXPECT_EQ(pc.in(0x3FA), 0x01);
  EXPECT_EQ(received(1), "k");
  EXPECT_EQ(pc.handlerEntries(), pc.endOfInterrupts());
}

TEST_F(UartTest, FifosLeftOnStillReceiveAndSend) {
  // With FIFOs on, the identification register has its top two bits set, so "nothing pending"
  // reads C1 instead of 01. The handler must still recognise each cause with those bits present.
  pc.setFifosLeftOn(1, true);
  openAndSet(1);
  com1.receive("abc");
  pc.idle();
  EXPECT_EQ(received(1), "abc");
  send(1, "xyz");
  uartWaitSent(1);
  EXPECT_EQ(com1.written, "xyz");
  com1.setCarrier(false);
  pc.idle();
  EXPECT_EQ(pc.in(0x3FA), 0xC1);
}

TEST_F(UartTest, ReopenInstallsTheHandlerAgainAndKeepsTheLine) {
  pc.setVector(0x0C, &biosHandler);
  openAndSet(1);
  com1.receive("old");
  pc.idle();
  uartClose(1);
  EXPECT_EQ(pc.vector(0x0C), &biosHandler);
  ASSERT_TRUE(uartOpen(1, 2048, 256));
  EXPECT_EQ(pc.vector(0x0C), &uartInterrupt);
  EXPECT_FALSE(uartCharWaiting(1));  // the old ring's bytes are gone
  // The reopen sets no line: divisor 3 is left from before the close.
  EXPECT_EQ(pc.divisor(1), 3);
  com1.receive("new");
  pc.idle();
  EXPECT_EQ(received(1), "new");
  send(1, "out");
  uartWaitSent(1);
  EXPECT_EQ(com1.written, "out");
  EXPECT_EQ(com1.speeds, std::vector<uint32_t>{38400});
}

TEST_F(UartTest, OperationsOnAClosedPortDoNothing) {
  pc.recordAccesses(true);
  uartWrite(1, 'x');
  uartSetLine(1, 2400, 8, 'N', 1);
  uartFlush(1, 'B');
  uartWaitSent(1);
  uartClose(1);
  EXPECT_EQ(uartRead(1), 0);
  EXPECT_FALSE(uartCharWaiting(1));
  EXPECT_FALSE(uartCharWaiting(7));
  EXPECT_TRUE(pc.takeAccesses().empty());
  EXPECT_TRUE(com1.written.empty());
}

TEST_F(UartTest, EachHandlerEntryEndsWithOneEndOfInterrupt) {
  openAndSet(1);
  openAndSet(2);
  // Input on two interrupt lines mixes with output here. A missing end of interrupt would leave
  // the controller holding back that line and lower ones.
  com1.receive(bytesOf(300));
  com2.receive(bytesOf(40));
  send(1, bytesOf(100));
  pc.idle();
  EXPECT_GT(pc.handlerEntries(), 0);
  EXPECT_EQ(pc.handlerEntries(), pc.endOfInterrupts());
  EXPECT_EQ(received(1), bytesOf(300));
  EXPECT_EQ(received(2), bytesOf(40));
}

}  // namespace
}  // namespace tolvo
