// The port layer through either driver to a real pseudo-terminal: the
// caller's bytes typed on the master reach commReceiveChar, and what the
// door sends reaches the master.
#include <string>

#include "comm/driverport.h"
#include "comm/uart.h"
#include "platform/linux/serialdevice.h"
#include "pty.h"
#include "serialtest.h"

namespace tolvo {
namespace {

struct Setup {
  bool fossil;
  bool byDescriptor;  // TOLVO_COM1=fd:N rather than the device's path
};

class EndToEnd : public ::testing::TestWithParam<Setup> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    fake.process.env["TOLVO_COM1"] =
        GetParam().byDescriptor ? "fd:" + std::to_string(pty.slave) : pty.slaveName;
    uartReset();
    if (GetParam().fossil)
      commSelectFossil();
    else
      commSelectInternal();
  }
  void TearDown() override {
    uartReset();
  }

  // Each try waits on the slave for up to 5 s, then takes everything the port has, so the result
  // can be longer than count; after 50 tries it returns what came, and the caller's comparison
  // fails.
  std::string receive(size_t count) {
    std::string got;
    for (int tries = 0; tries < 50 && got.size() < count; ++tries) {
      pty.awaitSlave();
      while (commCharWaiting()) got += static_cast<char>(commReceiveChar());
    }
    return got;
  }
  void send(const std::string& bytes) {
    for (char c : bytes) commSendChar(static_cast<uint8_t>(c));
  }
  bool carrierAfterHangUp() {
    for (int tries = 0; tries < 50; ++tries) {
      pty.awaitSlave();
      // The answer is ignored: the call is there to make the port layer look at the line, so that
      // a hang-up is taken in before commCarrier is asked.
      commCharWaiting();
      if (!commCarrier()) return false;
    }
    return true;
  }

  Pty pty;
  SerialDevice device{1};
  FakePlatform fake{{.links = {&device, nullptr, nullptr, nullptr}}};
  DriverPort port;
  ScopedPort installedPort{&port};
};

TEST_P(EndToEnd, ACallerTalksToTheDoorAndHangsUp) {
  commOpen(1);
  ASSERT_TRUE(openOk());
  commSetSpeed(38400);
  termios t = pty.slaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));

  pty.type("play\r\x1b[B");
  // Eight bytes: play, a carriage return and a three-byte cursor key.
  EXPECT_EQ(receive(8), "play\r\x1b[B");
  const std::string colours = "\x1b[0;37;40m\x1b[40m";
  send(colours + "Bingo!\r\n");
  EXPECT_FALSE(pty.masterHasData());  // gathered until the door waits
  waiter().waitForInput(100);
  EXPECT_EQ(pty.readMaster(colours.size() + 8), colours + "Bingo!\r\n");
  EXPECT_TRUE(commCarrier());

  // Around a DOS shell: closed, reopened, the speed not set again.
  commClose();
  commOpen(1);
  EXPECT_TRUE(openOk());
  send("back");
  commDrainOutput();
  EXPECT_EQ(pty.readMaster(4), "back");
  t = pty.slaveSettings();
  // B38400 here means that the close and reopen between them kept the speed set before the shell.
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
  pty.type("k");
  EXPECT_EQ(receive(1), "k");

  pty.closeMaster();
  EXPECT_FALSE(carrierAfterHangUp());
  send("gone");  // dropped, and nothing waits on it
  commDrainOutput();
  commClose();
}

INSTANTIATE_TEST_SUITE_P(Drivers, EndToEnd,
                         ::testing::Values(Setup{true, false}, Setup{true, true},
                                           Setup{false, false}, Setup{false, true}),
                         [](const auto& info) {
                           return std::string(info.param.fossil ? "Fossil" : "Internal") +
                                  (info.param.byDescriptor ? "Descriptor" : "Path");
                         });

}  // namespace
}  // namespace tolvo
