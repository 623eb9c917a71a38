// The Linux platform as the sysop meets it: a child process installs it on a
// pseudo-terminal, the test reads what reaches the terminal and types keys.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>

#include "platform/linux/linux.h"
#include "platform/linux/signals.h"
#include "platform/platform.h"
#include "platform/line/watchprotocol.h"

namespace tolvo {
namespace {

// What the terminal printed, the renderer's own sequences taken out.
std::string printed(const std::string& out) {
  return std::regex_replace(out, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
}

class Pty {
 public:
  // Runs body in a child on a new pseudo-terminal; its result is the exit code.
  explicit Pty(const std::function<int()>& body) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      alarm(20);  // a child that hangs dies, and its test fails
      int code = 99;
      char name[] = "tolvo";
      char* argv[] = {name, nullptr};
      {
        LinuxPlatform linux(1, argv);
        // As the door does for a local run.
        platform().console->attach({ConsoleChoice::Where::DoorTerminal, "", std::nullopt});
        code = body();
      }
      _exit(code);
    }
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  void type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // Reads until the printed text contains text; false at the end of output.
  bool waitFor(const std::string& text) {
    while (printed(output_).find(text) == std::string::npos)
      if (!readSome()) return false;
    return true;
  }
  // Reads to the end and gives the child's wait status.
  int finish() {
    while (readSome()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }
  termios mode() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }
  const std::string& output() const { return output_; }

 private:
  bool readSome() {
    char buf[4096];
    ssize_t n;
    do n = read(master_, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;  // EIO: the child's side is closed
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string output_;
};

void expectNormalMode(const termios& t) {
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ISIG);
  EXPECT_TRUE(t.c_iflag & ICRNL);
}

int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status); }

TEST(LinuxPlatformOnATerminal, CellsArriveAsGlyphsAndTheModeIsRestored) {
  Pty pty([] {
    localScreen().write("\xDA\xC4\xBF\xB3\xDB\xB1");
    localScreen().write("\x1b[31mred\x1b[2J");  // a caller's sequence, as cells
    waiter().delay(0);
    return 0;
  });
  ASSERT_TRUE(pty.started());
  EXPECT_EQ(exitCode(pty.finish()), 0);
  const std::string& out = pty.output();
  EXPECT_NE(out.find("┌─┐│█▒"), std::string::npos);
  EXPECT_NE(out.find("←[31mred←[2J"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[31m"), std::string::npos);
  // Every ESC that reached the terminal starts one of the renderer's own.
  std::regex own("^\x1b\\[(\\?25[lh]|[0-9]+;[0-9]+H|0m|2J|0;[39][0-7];4[0-7](;5)?m)");
  for (size_t at = out.find('\x1b'); at != std::string::npos; at = out.find('\x1b', at + 1))
    EXPECT_TRUE(std::regex_search(out.substr(at, 20), own)) << "at " << at;
  expectNormalMode(pty.mode());
}

TEST(LinuxPlatformOnATerminal, KeysArriveRawAsPcKeys) {
  Pty pty([] {
    localScreen().write("go");
    localScreen().gotoXY(1, 3);
    for (;;) {
      while (!localKeyboard().keyWaiting()) waiter().waitForInput(1000);
      uint8_t key = localKeyboard().readKey();
      if (key == 'q') return 0;
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X.", key);
      localScreen().write(hex);
    }
  });
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.waitFor("go"));
  struct Step {
    const char* typed;
    const char* keys;
  };
  // An xterm's meta characters are Alt keys: a-umlaut is Alt-D, and an
  // 8-bit terminal's 0xE8 alone, once nothing follows it, Alt-H.
  const Step steps[] = {
      {"\x1b[A", "00.48."},    {"a", "61."},         {"\x03", "03."},   {"\x13", "13."},
      {"\x7f", "08."},         {"\x1b" "b", "00.30."}, {"\xC3\xA4", "00.20."},
      {"\xE8", "00.23."},      {"\x1b", "1B."},       {"\r", "0D."},     {"\x1bOD", "00.4B."},
  };
  std::string expected;
  for (const Step& s : steps) {
    pty.type(s.typed);
    expected += s.keys;
    ASSERT_TRUE(pty.waitFor(expected)) << "after typing the keys for " << s.keys;
  }
  pty.type("q");
  EXPECT_EQ(exitCode(pty.finish()), 0);
  // Nothing typed was echoed.
  EXPECT_EQ(printed(pty.output()).find_first_of("abq^"), std::string::npos);
  expectNormalMode(pty.mode());
}

TEST(LinuxPlatformOnATerminal, ASignalIsTakenOnceAndEndsTheWait) {
  Pty pty([] {
    raise(SIGHUP);
    waiter().waitForInput(600'000);
    StopRequest first = process().takeSignal();
    StopRequest second = process().takeSignal();
    return first == StopRequest::HangUp && second == StopRequest::None ? 0 : 1;
  });
  ASSERT_TRUE(pty.started());
  EXPECT_EQ(exitCode(pty.finish()), 0);
  expectNormalMode(pty.mode());
}

// The size is asked once at the start and again only when the terminal says
// it changed: the SIGWINCH ends the wait, and the next frame fits the window.
TEST(LinuxPlatformOnATerminal, AResizedWindowEndsTheWaitAndTheFrameFitsIt) {
  Pty pty([] {
    localScreen().write("go");
    waiter().delay(0);  // drawn at 80 columns
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 40;
    if (ioctl(STDIN_FILENO, TIOCSWINSZ, &ws) != 0) return 2;
    waiter().waitForInput(600'000);
    localScreen().gotoXY(1, 2);
    localScreen().write(std::string(30, 'a') + std::string(30, 'b'));
    waiter().delay(0);
    return 0;
  });
  ASSERT_TRUE(pty.started());
  EXPECT_EQ(exitCode(pty.finish()), 0);
  std::string shown = printed(pty.output());
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 'b'), 10) << shown;
}

TEST(LinuxPlatformOnATerminal, MoreSignalsNeverCutTheEndShort) {
  // SIGHUP then SIGTERM at once, as a pty's master closing and the BBS's
  // own signal arrive: the program still ends its own way.
  Pty pty([] {
    localScreen().write("go");
    waiter().delay(0);
    raise(SIGHUP);
    raise(SIGTERM);
    raise(SIGHUP);
    StopRequest first = process().takeSignal();
    localScreen().write(" shut-down");
    waiter().delay(50);
    return first == StopRequest::HangUp ? 7 : 1;
  });
  ASSERT_TRUE(pty.started());
  EXPECT_EQ(exitCode(pty.finish()), 7);
  EXPECT_NE(printed(pty.output()).find("shut-down"), std::string::npos);
  expectNormalMode(pty.mode());
}

TEST(LinuxPlatformOnATerminal, AnEndThatHangsIsCutAtTheLimitWithTheTerminalRestored) {
  Pty pty([] {
    localScreen().setCursorVisible(false);
    localScreen().write("go");
    waiter().delay(0);
    raise(SIGTERM);
    for (;;) pause();  // a shutdown stuck for good
    return 0;
  });
  ASSERT_TRUE(pty.started());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exitCode(pty.finish()), kEndLimitExit);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, kEndLimitSeconds - 1);
  EXPECT_LT(seconds, kEndLimitSeconds + 5);
  EXPECT_NE(pty.output().rfind("\x1b[0m\x1b[?25h"), std::string::npos);
  expectNormalMode(pty.mode());
}

TEST(LinuxPlatformOnATerminal, ACrashStillRestoresTheTerminal) {
  for (int sig :
       {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP, SIGXCPU, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(sig));
    Pty pty([sig] {
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      localScreen().write("go");
      waiter().delay(0);
      raise(sig);
      return 0;
    });
    ASSERT_TRUE(pty.started());
    int status = pty.finish();
    EXPECT_TRUE(WIFSIGNALED(status));
    expectNormalMode(pty.mode());
  }
}

TEST(LinuxPlatformOnATerminal, ASignalTheDoorWasStartedIgnoringStaysIgnored) {
  // As a BBS starting its doors in the background leaves SIGQUIT, or one
  // that wants EFBIG rather than death leaves SIGXFSZ.
  for (int sig : {SIGQUIT, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(sig));
    struct sigaction ignore{}, saved{};
    ignore.sa_handler = SIG_IGN;
    sigaction(sig, &ignore, &saved);
    Pty pty([sig] {
      raise(sig);
      return 0;
    });
    sigaction(sig, &saved, nullptr);
    ASSERT_TRUE(pty.started());
    EXPECT_EQ(exitCode(pty.finish()), 0);
  }
}

TEST(LinuxPlatformOnATerminal, AProgramGetsTheTerminalAsItsStandardInputAndOutput) {
  // The BBS may have given the door the caller's line as standard input and
  // output; the sysop's shell belongs on the sysop's terminal all the same.
  char dirPattern[] = "/tmp/tolvo-run-XXXXXX";
  std::string dir = mkdtemp(dirPattern);
  std::string script = dir + "/shell", report = dir + "/where";
  std::ofstream(script) << "#!/bin/sh\nexec 3> " << report
                        << "\ntty >&3; tty <&1 >&3; tty <&2 >&3\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  Pty pty([&] {
    int elsewhere = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(elsewhere, fd);
    return process().runProgram(script) ? 0 : 1;
  });
  ASSERT_TRUE(pty.started());
  EXPECT_EQ(exitCode(pty.finish()), 0);
  std::ifstream in(report);
  std::string where((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(std::regex_match(where, std::regex("((/dev/tty|/dev/pts/[0-9]+)\n){3}"))) << where;
}

TEST(LinuxPlatformOnATerminal, AProgramGetsTheTerminalInItsNormalMode) {
  char dirPattern[] = "/tmp/tolvo-run-XXXXXX";
  std::string dir = mkdtemp(dirPattern);
  std::string script = dir + "/shell", report = dir + "/stty";
  std::ofstream(script) << "#!/bin/sh\nstty -a > " << report << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  Pty pty([&] {
    localScreen().write("before");
    waiter().delay(0);
    bool ran = process().runProgram(script);
    bool missing = process().runProgram(dir + "/no-such-program");
    termios t{};
    tcgetattr(STDIN_FILENO, &t);
    bool rawAgain = !(t.c_lflag & (ICANON | ECHO | ISIG));
    waiter().delay(0);
    return ran && !missing && rawAgain ? 0 : 1;
  });
  ASSERT_TRUE(pty.started());
  EXPECT_EQ(exitCode(pty.finish()), 0);
  std::ifstream in(report);
  std::string stty((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove_all(dir);
  std::regex on("(^|[ \\n])icanon([ \\n]|$)"), echo("(^|[ \\n])echo([ \\n]|$)");
  EXPECT_TRUE(std::regex_search(stty, on)) << stty;
  EXPECT_TRUE(std::regex_search(stty, echo)) << stty;
  // The screen is drawn whole again once the program is done.
  const std::string& out = pty.output();
  size_t first = out.find("\x1b[2J");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.find("\x1b[2J", first + 1), std::string::npos);
  EXPECT_NE(out.find("\x1b[0m\x1b[?25h"), std::string::npos);
}

// A watcher of the node in a child on its own terminal: connected to the
// door's socket in dir, as tolvo-watch does.
class WatchedNode {
 public:
  WatchedNode() {
    char pattern[] = "/tmp/tolvo-watched-XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/tolvo1.sock";
  }
  ~WatchedNode() {
    if (fd_ >= 0) close(fd_);
    std::filesystem::remove_all(dir_);
  }
  // Opens the watch point as the door does.
  bool open() {
    return platform().watch->open(path_, [] { return WatchStatus{1, "JANE DOE", 57}; }) ==
           WatchOpen::Listening;
  }
  bool socketThere() const { return std::filesystem::exists(path_); }
  // Connects once the child listens; true when the door let it in.
  bool attach() {
    for (int i = 0; i < 100 && !socketThere(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    char buf[8];
    return recv(fd_, buf, 7, MSG_WAITALL) == 7 && std::string(buf, 7) == "TOLVO1 ";
  }
  void send(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }

 private:
  std::string dir_, path_;
  int fd_ = -1;
};

TEST(LinuxPlatformOnATerminal, AWatchersKeysJoinTheConsolesMarkedAsTheirs) {
  WatchedNode node;
  Pty pty([&] {
    if (!node.open()) return 2;
    std::string got;  // each key, then C or W for where it came from
    while (got.size() < 6) {
      waiter().waitForInput(1000);
      while (got.size() < 6 && localKeyboard().keyWaiting()) {
        got += static_cast<char>(localKeyboard().readKey());
        got += localKeyboard().lastKeySource() == KeySource::Watcher ? 'W' : 'C';
      }
    }
    // The console's c and the watcher's Alt-A, in whichever order they came.
    using namespace std::string_literals;
    return got == "cC\0W\x1eW"s || got == "\0W\x1eWcC"s ? 0 : 3;
  });
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(node.attach());
  node.send(keyFrame("\x1b" "a"));
  pty.type("c");
  EXPECT_EQ(exitCode(pty.finish()), 0);
  EXPECT_FALSE(node.socketThere()) << "the socket goes when the program ends";
}

TEST(LinuxPlatformOnATerminal, TheWatchSocketGoesOnTheEmergencyPathToo) {
  // A crash or an abort ends the program at once, past every shutdown handler.
  for (int sig : {SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(sig));
    WatchedNode node;
    Pty pty([&] {
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      if (!node.open()) return 2;
      raise(sig);
      return 0;
    });
    ASSERT_TRUE(pty.started());
    int status = pty.finish();
    EXPECT_NE(exitCode(status), 2);
    EXPECT_NE(exitCode(status), 0);
    EXPECT_FALSE(node.socketThere());
  }
}

}  // namespace
}  // namespace tolvo
