// The host link on a socket the BBS hands over: the telnet layer where the
// line is a TCP socket (or the door is told so), and every way the other
// side can go counted as a hang-up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/serialdevice.h"
#include "support/fakes/fakes.h"

namespace tolvo {
namespace {

using namespace std::string_literals;

// A connected pair: first the door's end, second the caller's.
std::pair<int, int> tcpPair() {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return {-1, -1};
  int caller = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(caller, reinterpret_cast<sockaddr*>(&address), size) != 0) return {-1, -1};
  int door = accept(listener, nullptr, nullptr);
  close(listener);
  return {door, caller};
}

std::pair<int, int> unixPair() {
  int fds[2] = {-1, -1};
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  return {fds[0], fds[1]};
}

class SocketLine : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int fd : {door_, caller_})
      if (fd >= 0) close(fd);
  }
  void connect(bool tcp) {
    std::tie(door_, caller_) = tcp ? tcpPair() : unixPair();
    ASSERT_GE(door_, 0);
    ASSERT_GE(caller_, 0);
  }
  LineSpec descriptor(std::optional<bool> telnet = std::nullopt,
                      Charset charset = Charset::Cp437) {
    return LineSpec{LineKind::Descriptor, door_, "", telnet, charset};
  }
  static void write(SerialDevice& dev, std::string_view bytes) {
    for (char c : bytes) dev.write(static_cast<uint8_t>(c));
  }
  static std::span<const uint8_t> span(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(::send(caller_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  std::string take(SerialDevice& dev, size_t count) {
    std::string got;
    for (int tries = 0; tries < 50 && got.size() < count && !dev.hungUp(); ++tries) {
      pollfd p{door_, POLLIN, 0};
      ::poll(&p, 1, 100);
      dev.poll();
      uint8_t b = 0;
      while (dev.readByte(b)) got += static_cast<char>(b);
    }
    return got;
  }
  std::string received(size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{caller_, POLLIN, 0};
      char buf[256];
      if (::poll(&p, 1, 5000) <= 0) break;
      ssize_t n = recv(caller_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

  FakePlatform fake;
  int door_ = -1, caller_ = -1;
};

TEST_F(SocketLine, TelnetOnATcpSocketUnlessTold) {
  struct Case {
    const char* name;
    bool tcp;
    std::optional<bool> telnet;
    bool filtered;
  } cases[] = {
      {"a TCP socket has telnet", true, std::nullopt, true},
      {"TELNET OFF on a TCP socket (Synchronet's own telnet)", true, false, false},
      {"a Unix socket has none", false, std::nullopt, false},
      {"TELNET ON on a Unix socket", false, true, true},
  };
  // A client's opening, window-size reports for 80 and 81 columns (P and Q
  // in their payload), then an A and a doubled 0xFF.
  const std::string opening =
      "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0\xFF\xFD\x01"
      "\xFF\xFA\x1F\x00\x51\x00\x18\xFF\xF0"
      "A\xFF\xFF"s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    connect(c.tcp);
    SerialDevice dev(1);
    dev.useLine(descriptor(c.telnet));
    ASSERT_TRUE(dev.open());
    EXPECT_EQ(dev.telnet(), c.filtered);
    send(opening);
    EXPECT_EQ(take(dev, c.filtered ? 2 : opening.size()), c.filtered ? "A\xFF" : opening);
    for (uint8_t b : {uint8_t{'x'}, uint8_t{0xFF}, uint8_t{'y'}}) dev.write(b);
    dev.flush();
    EXPECT_EQ(received(c.filtered ? 4 : 3), c.filtered ? "x\xFF\xFFy" : "x\xFFy");
    dev.close();
  }
}

// The character set nearer the door than telnet: glyphs are encoded before
// the doubling (the one 0xFF, a no-break space, stays one character) and
// decoded after the commands are out (IAC WILL 0x18 brings no key).
TEST_F(SocketLine, AUtf8CallerGetsUnicodeAndTypesCodePage437) {
  for (bool tcp : {true, false}) {
    SCOPED_TRACE(tcp ? "TCP, with telnet" : "a Unix socket, without");
    TearDown();
    connect(tcp);
    SerialDevice dev(1);
    dev.useLine(descriptor(std::nullopt, Charset::Utf8));
    ASSERT_TRUE(dev.open());
    ASSERT_EQ(dev.telnet(), tcp);
    write(dev, "\xC9\xCD\xBB\f\xFF\x1b[1;31mA\x1b[MFcde\x0e\r\n\a"s);
    dev.flush();
    const std::string wire = "\u2554\u2550\u2557\x1b[2J\x1b[H\u00A0\x1b[1;31mA\r\n\a";
    EXPECT_EQ(received(wire.size()), wire);
    send((tcp ? "\xFF\xFB\x18"s : ""s) + "k\xC3");
    EXPECT_EQ(take(dev, 1), "k") << "the half character waits";
    send("\xA9\u2550\u263A!");
    EXPECT_EQ(take(dev, 3), "\x82\xCD!") << "e acute, the double bar; the face has no upper byte";
    dev.close();
  }
}

TEST_F(SocketLine, RawBytesPassEveryFilterAfterWhatWasGathered) {
  connect(true);
  SerialDevice dev(1);
  dev.useLine(descriptor(std::nullopt, Charset::Utf8));
  ASSERT_TRUE(dev.open());
  write(dev, "\xCD");
  dev.writeRaw(span("\r\xE2\x95\x90\x1b[6n"));
  const std::string wire = "\u2550\r\xE2\x95\x90\x1b[6n";
  EXPECT_EQ(received(wire.size()), wire);
}

// As after the door asked the terminal: the link read as code page 437, the
// bytes it gave are given back and read again as the new set reads them,
// and what was gathered before the change goes out as it was written.
TEST_F(SocketLine, TheCharsetChangesOnAnOpenLine) {
  connect(false);
  SerialDevice dev(1);
  dev.useLine(descriptor());
  ASSERT_TRUE(dev.open());
  send("x\xC3");
  EXPECT_EQ(take(dev, 2), "x\xC3");
  write(dev, "\xCD");
  dev.useCharset(Charset::Utf8);
  dev.unread(span("x\xC3"));
  send("\xA9");
  EXPECT_EQ(take(dev, 2), "x\x82");
  write(dev, "\xCD");
  dev.useCharset(Charset::Cp437);
  write(dev, "\xCD");
  dev.flush();
  EXPECT_EQ(received(5), "\xCD\u2550\xCD");
}

TEST_F(SocketLine, EveryWayTheCallerGoesIsAHangUp) {
  struct Case {
    const char* name;
    bool tcp;
    bool reset;  // SO_LINGER 0: the close sends a reset
  } cases[] = {
      {"a TCP caller closes", true, false},
      {"a TCP connection is reset", true, true},
      {"a Unix socket's other end closes", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    connect(c.tcp);
    SerialDevice dev(1);
    dev.useLine(descriptor());
    ASSERT_TRUE(dev.open());
    if (c.reset) {
      linger hard{1, 0};
      setsockopt(caller_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    close(caller_);
    caller_ = -1;
    take(dev, 1);
    EXPECT_TRUE(dev.hungUp());
    EXPECT_FALSE(dev.modemLines().dcd);
  }
}

TEST_F(SocketLine, ALineThatCannotBeOpenedSaysWhy) {
  struct Case {
    const char* name;
    LineSpec line;
    int error;
  } cases[] = {
      {"a path that does not exist", {LineKind::Device, -1, "/nonexistent/tty", {}}, ENOENT},
      {"a descriptor that is not open", {LineKind::Descriptor, 999, "", {}}, EBADF},
      {"a malformed descriptor", {LineKind::Descriptor, -1, "", {}}, EBADF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialDevice dev(1);
    dev.useLine(c.line);
    EXPECT_FALSE(dev.open());
    EXPECT_EQ(dev.openError(), c.error);
  }
}

}  // namespace
}  // namespace tolvo
