#include "platform/linux/serialdevice.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/clock.h"
#include "support/fakes/fakes.h"
#include "pty.h"

namespace tolvo {
namespace {

class SerialDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.ok()); }
  std::string takeInput(SerialDevice& dev, size_t count) {
    std::string got;
    for (int tries = 0; tries < 50 && got.size() < count; ++tries) {
      pty.awaitSlave();
      dev.poll();
      uint8_t b = 0;
      while (dev.readByte(b)) got += static_cast<char>(b);
    }
    return got;
  }
  FakePlatform fake;
  Pty pty;
};

TEST_F(SerialDeviceTest, DeviceNames) {
  struct Case {
    const char* name;
    int port;
    const char* env;  // TOLVO_COM<port>, or none
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"the variable names the device", 1, "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"a descriptor passed by the BBS", 2, "fd:5", "fd:5"},
      {"without the variable COM3 is ttyS2", 3, nullptr, "/dev/ttyS2"},
      {"an empty variable counts as none", 4, "", "/dev/ttyS3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.process.env.clear();
    if (c.env) fake.process.env["TOLVO_COM" + std::to_string(c.port)] = c.env;
    EXPECT_EQ(hostDeviceName(c.port), c.expected);
  }
}

TEST_F(SerialDeviceTest, OpensRawWithoutHangUpOnClose) {
  for (std::string name : {pty.slaveName, "fd:" + std::to_string(pty.slave)}) {
    SCOPED_TRACE(name);
    SerialDevice dev(1, name);
    ASSERT_TRUE(dev.open());
    termios t = pty.slaveSettings();
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // With HUPCL clear, closing the terminal does not drop the modem lines and so does not hang up
    // the caller.
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | HUPCL), 0u);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_TRUE(dev.modemLines().dcd);  // a pty has no modem lines: connected
    dev.close();
    EXPECT_TRUE(pty.slaveSettings().c_lflag & ICANON);  // its settings are given back
  }
}

TEST_F(SerialDeviceTest, NamesThatCannotBeOpened) {
  // After fd: a number of 0 or more is needed; fd:60000 is well formed and has to fail on the
  // descriptor itself.
  for (const char* name : {"/nonexistent/tty", "fd:", "fd:x", "fd:-1", "fd:60000"}) {
    SCOPED_TRACE(name);
    SerialDevice dev(1, name);
    EXPECT_FALSE(dev.open());
    EXPECT_FALSE(dev.isOpen());
  }
}

// A descriptor handed over as the line must be one: a BBS's drop file that
// names the score file's or the log's descriptor must not get the screen
// written over it.  A terminal, a socket and a pipe are lines.
TEST_F(SerialDeviceTest, ADescriptorThatIsNoLineIsRefusedUntouched) {
  char tmpl[] = "/tmp/tolvo-line-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, file = dir + "/tolvo.dat";
  {
    std::ofstream(file) << "the month's scores";
  }
  struct Case {
    const char* name;
    int fd;
    const char* failure;  // empty: a line
  };
  int regular = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  int directory = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int pipeEnds[2], pair[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const std::vector<Case> cases = {
      {"a regular file", regular, "it is a regular file, not a terminal, a socket or a pipe"},
      {"a directory", directory, "it is a directory, not a terminal, a socket or a pipe"},
      {"/dev/null", null, "it is a character device that is no terminal, not a terminal, a socket or a pipe"},
      {"a terminal", pty.slave, ""},
      {"a pipe", pipeEnds[1], ""},
      {"a socket", pair[0], ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialDevice dev(1, "fd:" + std::to_string(c.fd));
    EXPECT_EQ(dev.open(), *c.failure == '\0');
    EXPECT_EQ(dev.openFailure(), *c.failure ? c.failure : std::strerror(0));
    if (!dev.isOpen()) continue;
    dev.write('x');
    dev.flush();
    dev.close();
  }
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the month's scores");
  EXPECT_EQ(lseek(regular, 0, SEEK_CUR), 0) << "nothing was written to it";
  for (int fd : {regular, directory, null, pipeEnds[0], pipeEnds[1], pair[0], pair[1]}) ::close(fd);
  std::filesystem::remove_all(dir);
}

TEST_F(SerialDeviceTest, SpeedIsTheNearestTheDeviceHas) {
  struct Case {
    uint32_t bps;
    speed_t code;
  };
  // 16457 is 2743 from 19200 but 6857 from 9600, so it goes up. 7 becomes 50, the lowest real
  // rate: B0 is closer in number but means hang up in termios.
  const std::vector<Case> cases = {
      {300, B300}, {2400, B2400}, {38400, B38400}, {16457, B19200}, {115200, B115200}, {7, B50}};
  SerialDevice dev(1, pty.slaveName);
  ASSERT_TRUE(dev.open());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bps);
    dev.setSpeed(c.bps);
    termios t = pty.slaveSettings();
    EXPECT_EQ(cfgetospeed(&t), c.code);
    EXPECT_EQ(cfgetispeed(&t), c.code);
  }
}

TEST_F(SerialDeviceTest, InputArrivesUnchanged) {
  SerialDevice dev(1, pty.slaveName);
  ASSERT_TRUE(dev.open());
  // A terminal in its usual mode would act on these: 03h raises an interrupt, 11h and 13h are flow
  // control, 7Fh erases and the carriage return becomes a newline. B3h checks that the eighth bit
  // survives.
  const std::string bytes = "hi\r\n\x03\x11\x13\x1b[A\xB3\x7F";
  pty.type(bytes);
  EXPECT_EQ(takeInput(dev, bytes.size()), bytes);
}

TEST_F(SerialDeviceTest, OutputIsGatheredUntilFlushed) {
  SerialDevice dev(1, pty.slaveName);
  ASSERT_TRUE(dev.open());
  for (char c : std::string("abc")) dev.write(static_cast<uint8_t>(c));
  EXPECT_FALSE(pty.masterHasData());
  dev.flush();
  EXPECT_EQ(pty.readMaster(3), "abc");
  EXPECT_EQ(dev.writeCalls(), 1);
  std::string big(5000, 'z');
  for (char c : big) dev.write(static_cast<uint8_t>(c));
  // One write for 5000 bytes and another at the flush put the gathering buffer between about 2500
  // and 5000 bytes; a size outside that breaks these counts.
  EXPECT_EQ(dev.writeCalls(), 2);  // a full gathering is written at once
  dev.flush();
  EXPECT_EQ(pty.readMaster(big.size()), big);
  EXPECT_EQ(dev.writeCalls(), 3);
}

// The PC's serial side stores each byte straight into the room the device
// offers: those go out in order with the written ones, a full gathering is
// written at once, and a line closed or hung up offers no room.
TEST_F(SerialDeviceTest, BytesPutInTheRoomGoOutInOrderWithTheWrittenOnes) {
  SerialDevice dev(1, pty.slaveName);
  EXPECT_FALSE(dev.putInRoom('x'));  // not open yet
  ASSERT_TRUE(dev.open());
  std::string sent;
  for (int i = 0; i < 5000; ++i) {
    auto c = static_cast<uint8_t>('a' + i % 26);
    if (i % 7 == 0 || !dev.putInRoom(c)) dev.write(c);
    sent += static_cast<char>(c);
  }
  EXPECT_EQ(dev.writeCalls(), 1);
  dev.flush();
  EXPECT_EQ(pty.readMaster(sent.size()), sent);
  EXPECT_EQ(dev.writeCalls(), 2);
  EXPECT_TRUE(dev.putInRoom('y'));
  pty.closeMaster();
  pty.awaitSlave();
  dev.poll();
  ASSERT_TRUE(dev.hungUp());
  EXPECT_FALSE(dev.putInRoom('z'));
  dev.close();
  EXPECT_FALSE(dev.putInRoom('z'));
}

// Reads the caller's side in the background: at once, or only after a
// while, so that a writer stuck on a full line is freed and its case fails
// instead of hanging the suite.
class CallerReader {
 public:
  CallerReader(const Pty& pty, bool atOnce) : thread_([this, &pty, atOnce] {
      for (int i = 0; !atOnce && i < 500 && !done_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // True only when the 5 s wait (500 times 10 ms) ran out with the writer still busy, which
      // means the reader and not the stall limit let it go.
      freed_ = !done_ && !atOnce;
      while (!done_ || pty.masterHasData()) {
        pollfd p{pty.master, POLLIN, 0};
        char buf[4096];
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
          ssize_t n = ::read(pty.master, buf, sizeof buf);
          if (n > 0) got_.append(buf, static_cast<size_t>(n));
        }
      }
    }) {}
  // Stops the reader once everything sent has been read.
  std::string finish() {
    // got_ has no lock, so it is read only after the join. This must run once before the object
    // goes, as destroying a thread that was not joined ends the program.
    done_ = true;
    thread_.join();
    return got_;
  }
  bool freedTheWriter() const { return freed_; }

 private:
  std::atomic<bool> done_{false}, freed_{false};
  std::string got_;
  // Declared last so that the flags and got_ exist before the thread starts to use them.
  std::thread thread_;
};

TEST_F(SerialDeviceTest, ALineThatStopsTakingOutputIsHungUpAfterTheStallLimit) {
  struct Case {
    const char* name;
    bool callerReads;
    bool hungUp;
  };
  const std::vector<Case> cases = {
      {"a caller who reads gets every byte", true, false},
      {"a caller who takes nothing is let go", false, true},
  };
  const std::string flood = std::string(1 << 20, 'q');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty line;
    ASSERT_TRUE(line.ok());
    SerialDevice dev(1, line.slaveName);
    ASSERT_TRUE(dev.open());
    // The reading caller gets 60 s, so a slow machine does not count as a stall; with 0 the line
    // is given up as soon as it stops taking bytes.
    dev.setStallLimitMs(c.callerReads ? 60000 : 0);
    CallerReader reader(line, c.callerReads);
    for (char b : flood) dev.write(static_cast<uint8_t>(b));
    dev.flush();
    dev.drain();
    bool freed = reader.freedTheWriter();
    std::string got = reader.finish();
    EXPECT_FALSE(freed);
    EXPECT_EQ(dev.hungUp(), c.hungUp);
    EXPECT_EQ(dev.modemLines().dcd, !c.hungUp);
    if (c.callerReads) {
      EXPECT_EQ(got, flood);
    }
  }
}

TEST_F(SerialDeviceTest, ClosingTheOtherSideIsAHangUp) {
  SerialDevice dev(1, "fd:" + std::to_string(pty.slave));
  ASSERT_TRUE(dev.open());
  pty.closeMaster();
  pty.awaitSlave();
  dev.poll();
  EXPECT_TRUE(dev.hungUp());
  EXPECT_FALSE(dev.modemLines().dcd);
  EXPECT_TRUE(dev.write('x'));  // dropped, as on a dead wire
  dev.flush();
  dev.drain();
}

// Under the real waiter, which says what each wait saw on the line, the
// device is due a look after a wait found it readable (a byte, or the other
// side gone) or once the look interval has passed, and not in between.
TEST_F(SerialDeviceTest, ALookIsDueOnlyWhenSomethingCanHaveArrived) {
  LinuxWaiter linuxWaiter(nullptr);
  ScopedPlatform withWaiter(fake.with({.waiter = &linuxWaiter}));
  SerialDevice dev(1, pty.slaveName);
  ASSERT_TRUE(dev.open());
  EXPECT_TRUE(dev.pollDue()) << "the first look";
  dev.poll();
  EXPECT_FALSE(dev.pollDue()) << "just looked";
  pty.type("a");
  EXPECT_FALSE(dev.pollDue()) << "nothing has told it yet";
  linuxWaiter.waitForInput(5000);
  EXPECT_TRUE(dev.pollDue()) << "the wait saw the byte";
  EXPECT_EQ(takeInput(dev, 1), "a");
  EXPECT_FALSE(dev.pollDue());
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * SerialDevice::kLookIntervalMs + 5));
  // Between looks the clock is read only every few asks.
  bool due = false;
  for (int ask = 0; ask < 64 && !due; ++ask) due = dev.pollDue();
  EXPECT_TRUE(due && dev.pollDue()) << "the interval has passed, until the next look";
  dev.poll();
  linuxWaiter.waitForInput(0);
  ASSERT_FALSE(dev.pollDue());
  const uint8_t back[] = {'\r'};
  dev.unread(back);
  EXPECT_TRUE(dev.pollDue()) << "a key given back to the line is due at once";
  uint8_t again = 0;
  EXPECT_TRUE(dev.readByte(again) && again == '\r');
  pty.closeMaster();
  linuxWaiter.waitForInput(5000);
  EXPECT_TRUE(dev.pollDue()) << "the wait saw the other side gone";
  dev.poll();
  EXPECT_TRUE(dev.hungUp());
  dev.close();
}

}  // namespace
}  // namespace tolvo
