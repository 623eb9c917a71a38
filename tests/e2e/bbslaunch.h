// Launching the real build/tolvo the ways Linux BBSes start doors: on a
// pseudo-terminal that is the door's controlling terminal (as forkpty and
// node-pty do: setsid, TIOCSCTTY, descriptors 0, 1 and 2 on the slave), on
// an accepted loopback TCP socket it inherits (as DOOR32.SYS socket doors
// get), or both at once (Envy).  The test is the caller: it reads what the
// door sends through the caller's ANSI model and types back.  Every wait
// polls with a deadline.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/terminal.h"

extern char** environ;

namespace tolvo::e2e {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Bounds only, so that a fault fails the test instead of hanging it.
inline constexpr auto kLaunchStepLimit = std::chrono::seconds(15);
inline constexpr auto kLaunchExitLimit = std::chrono::seconds(12);
// The descriptor number the door inherits its socket as (Synchronet's %H).
inline constexpr int kSocketFd = 5;

enum class Reach {
  Pty,           // the caller is on the door's standard I/O, a pty that is its terminal
  Socket,        // the caller is on an inherited TCP socket; standard I/O elsewhere
  PtyAndSocket,  // both, as Envy: its own pty and the caller's socket in DOOR32.SYS
  Pipes,         // standard input and output are pipes (a page each), no terminal
};

struct BbsLaunch {
  const char* name;
  Reach reach;
  const char* ctlLines;    // beyond BBSTYPE, BBSPATH, BBSNAME and TURNS
  const char* dropName;    // in node1/
  std::string dropFile;    // "%H" stands for the socket's descriptor number
  bool rawPty = false;     // the BBS sets the pty raw itself (binary mode)
  bool telnetCaller = false;  // the caller's telnet bytes reach the door unfiltered
  const char* env = nullptr;  // one more NAME=value for the door
  friend void PrintTo(const BbsLaunch& l, std::ostream* os) { *os << l.name; }
};

// DOOR32.SYS: comm type, handle, the rest of a caller with ANSI on node 1.
inline std::string door32(const char* commType, const char* handle, const char* timeLeft = "30") {
  return std::string(commType) + "\r\n" + handle + "\r\n38400\r\nTest BBS 1.0\r\n1\r\nJohn Smith\r\n" +
         "Johnny\r\n100\r\n" + timeLeft + "\r\n1\r\n1\r\n";
}

// What a telnet client sends first: WILL NAWS and its report for 80 columns
// (0x50, a P), DO ECHO, WILL TTYPE with its answer, DO SUPPRESS-GO-AHEAD.
inline const std::string kTelnetOpening =
    "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0\xFF\xFD\x01\xFF\xFB\x18"
    "\xFF\xFA\x18\x00" "ANSI\xFF\xF0\xFF\xFD\x03"s;
// Window-size reports for 81 columns (0x51, a Q) and 80 (a P).
inline const std::string kTelnetResizes =
    "\xFF\xFA\x1F\x00\x51\x00\x18\xFF\xF0\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"s;

class BbsLauncher {
 public:
  explicit BbsLauncher(const BbsLaunch& launch) : launch_(launch) {}
  ~BbsLauncher() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    closeCaller();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  BbsLauncher(const BbsLauncher&) = delete;
  BbsLauncher& operator=(const BbsLauncher&) = delete;

  const fs::path& dir() const { return dir_; }
  pid_t pid() const { return pid_; }
  const std::string& received() const { return received_; }

  // The node directory, its files, and the door started; false on a failure
  // of the test's own set-up.
  bool start() {
    char tmpl[] = "/tmp/tolvo-bbs-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    dir_ = tmpl;
    fs::create_directory(dir_ / "node1");
    std::ofstream(dir_ / "Tolvo1.CTL") << "BBSTYPE DOOR32\r\nBBSPATH " << (dir_ / "node1").string()
                                       << "\r\nBBSNAME The Demo Board\r\nTURNS 2\r\n"
                                       << launch_.ctlLines;
    std::string drop = launch_.dropFile;
    if (size_t at = drop.find("%H"); at != std::string::npos)
      drop.replace(at, 2, std::to_string(kSocketFd));
    std::ofstream(dir_ / "node1" / launch_.dropName) << drop;
    // A shell that leaves a mark: the sysop's Alt-D must never start it for a caller.
    std::ofstream(dir_ / "shell.sh") << "#!/bin/sh\necho ran > " << (dir_ / "shell-ran.txt").string()
                                     << "\n";
    fs::permissions(dir_ / "shell.sh", fs::perms::owner_all);

    int slave = -1, doorSocket = -1;
    if (launch_.reach == Reach::Pty || launch_.reach == Reach::PtyAndSocket) {
      winsize size{};
      size.ws_row = 24;
      size.ws_col = 80;
      if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return false;
      if (launch_.rawPty) {
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
      }
    }
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (launch_.reach == Reach::Pipes) {
      if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
      fcntl(out[1], F_SETPIPE_SZ, 4096);
      pipeIn_ = in[1];
      master_ = out[0];
    } else if (launch_.reach != Reach::Pty && !socketPair(doorSocket)) {
      return false;
    }
    pid_ = fork();
    if (pid_ == 0) child(slave, doorSocket, in[0], out[1]);
    for (int fd : {slave, in[0], out[1]})
      if (fd >= 0) close(fd);
    if (doorSocket >= 0) close(doorSocket);
    return pid_ > 0;
  }

  // The caller's side: the socket when there is one, else the pty.
  int callerFd() const { return socket_ >= 0 ? socket_ : pipeIn_ >= 0 ? pipeIn_ : master_; }

  void type(const std::string& bytes) {
    ASSERT_EQ(write(callerFd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Takes in what the door sent within ms milliseconds, on the caller's side
  // and on the door's own pty (for Envy, what it would pass on too).
  void pump(int ms) {
    std::vector<pollfd> fds;
    for (int fd : {socket_, master_})
      if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    if (fds.empty() || poll(fds.data(), fds.size(), ms) <= 0) return;
    for (pollfd& p : fds) {
      if (!(p.revents & POLLIN)) continue;
      char buf[8192];
      ssize_t n = read(p.fd, buf, sizeof buf);
      if (n <= 0) continue;
      bool callers = p.fd == socket_ || socket_ < 0;
      (callers ? received_ : ptyOnly_).append(buf, static_cast<size_t>(n));
    }
  }
  bool until(const std::function<bool()>& done) {
    for (auto end = std::chrono::steady_clock::now() + kLaunchStepLimit;
         std::chrono::steady_clock::now() < end;) {
      if (done()) return true;
      pump(100);
    }
    return done();
  }
  // The caller's screen from everything received so far.
  Terminal screen() const {
    Terminal t;
    t.feed(received_);
    return t;
  }
  bool shows(int col, int row, const std::string& text) {
    return until([&] { return screen().text(col, row, text.size()) == text; });
  }
  // What reached the door's pty without being the caller's (Envy's case).
  const std::string& ptyOnly() const { return ptyOnly_; }

  void closeCaller() {
    for (int* fd : {&socket_, &master_, &pipeIn_})
      if (*fd >= 0) close(*fd), *fd = -1;
  }
  void closeSocket() {
    if (socket_ >= 0) close(socket_), socket_ = -1;
  }
  void closePty() {
    if (master_ >= 0) close(master_), master_ = -1;
  }

  std::optional<int> exitCode() {
    for (auto end = std::chrono::steady_clock::now() + kLaunchExitLimit;
         std::chrono::steady_clock::now() < end;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      pump(20);  // keeps a pty from filling while the door says goodbye
    }
    return std::nullopt;
  }
  bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  void signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }
  // The settings of the pty's terminal side, read through the BBS's end.
  std::optional<termios> ptySettings() const {
    termios t{};
    if (master_ < 0 || tcgetattr(master_, &t) != 0) return std::nullopt;
    return t;
  }

 private:
  bool socketPair(int& doorSocket) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bool ok = bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
              listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    socket_ = ok ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    ok = ok && connect(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0;
    doorSocket = ok ? accept(listener, nullptr, nullptr) : -1;
    close(listener);
    return doorSocket >= 0;
  }

  [[noreturn]] void child(int slave, int doorSocket, int in, int out) {
    setsid();
    if (slave >= 0) {
      ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    } else {
      int none = open("/dev/null", O_RDWR);
      int log = open((dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in >= 0 ? in : none, 0);
      dup2(out >= 0 ? out : none, 1);
      dup2(log, 2);
    }
    if (doorSocket >= 0 && doorSocket != kSocketFd) {
      dup2(doorSocket, kSocketFd);
      close(doorSocket);
    }
    // Only what a BBS hands over: 0, 1, 2 and the socket.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != kSocketFd || doorSocket < 0) close(fd);
    if (chdir(dir_.c_str()) != 0) _exit(127);
    std::vector<std::string> env{"COMSPEC=" + (dir_ / "shell.sh").string()};
    if (launch_.env) env.emplace_back(launch_.env);
    for (char** e = environ; *e; ++e) {
      std::string v(*e);
      if (v.rfind("TOLVO_", 0) != 0 && v.rfind("COMSPEC=", 0) != 0) env.push_back(v);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(TOLVO_BINARY), const_cast<char*>("1"), nullptr};
    execve(TOLVO_BINARY, argv, envp.data());
    _exit(127);
  }

  BbsLaunch launch_;
  fs::path dir_;
  int master_ = -1;
  int socket_ = -1;
  int pipeIn_ = -1;
  pid_t pid_ = -1;
  std::string received_;
  std::string ptyOnly_;
};

}  // namespace tolvo::e2e
