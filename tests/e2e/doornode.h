// One node of the real program as a BBS runs it: build/tolvo <node> with the
// shared door directory as its working directory, the caller's line on a
// pseudo-terminal whose master side is the test (the caller), its own
// terminal /dev/null.  Every wait is bounded, so a fault fails the test
// instead of hanging it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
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
using SteadyClock = std::chrono::steady_clock;

constexpr auto kStepLimit = std::chrono::seconds(15);

// The node's control file in the door directory and its DOOR.SYS in a
// directory of its own, for a caller of the given name.
inline void prepareNode(const fs::path& door, int node, const std::string& callerName,
                        const std::string& extraControl = "") {
  fs::path dropDir = door / ("node" + std::to_string(node));
  fs::create_directories(dropDir);
  std::ofstream(door / ("Tolvo" + std::to_string(node) + ".CTL"))
      << "BBSTYPE DOORSYS\r\nBBSPATH " << dropDir.string() << "\r\nBBSNAME The Demo Board\r\n"
      << extraControl;
  const std::string lines[] = {"COM1:", "38400", "8", std::to_string(node), "38400", "Y", "Y", "Y", "Y",
                               callerName, "Town", "555", "555", "PASS", "100", "5", "01-01-26",
                               "3600", "60", "GR"};
  std::ofstream doorSys(dropDir / "DOOR.SYS");
  for (const std::string& l : lines) doorSys << l << "\r\n";
}

class DoorNode {
 public:
  DoorNode() = default;
  DoorNode(const DoorNode&) = delete;
  DoorNode& operator=(const DoorNode&) = delete;
  ~DoorNode() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    hangUp();
  }

  // NAME=value entries the door's environment gets, in place of the test's
  // own of those names.
  std::vector<std::string> extraEnv;

  // How the door is told its line: the pty's path, or the pty handed over
  // open as a descriptor (TOLVO_COM1=fd:N), as a BBS that holds it would.
  enum class LineBy { Path, Descriptor };

  // Starts the node; with a gate (a pipe), the program is started only once
  // the gate's write end is closed, so that several nodes start together.
  bool start(const fs::path& door, int node, const int* gate = nullptr,
             LineBy by = LineBy::Path) {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return false;
    fcntl(master_, F_SETFD, FD_CLOEXEC);  // no other node may keep this line up
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    std::string line = by == LineBy::Path ? name : "fd:" + std::to_string(slave);
    std::vector<std::string> env{"TOLVO_COM1=" + line};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    auto given = [&](const std::string& entry) {
      for (const std::string& e : extraEnv)
        if (entry.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
      return false;
    };
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("TOLVO_", 0) != 0 && !given(*e)) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string dir = door.string(), nodeArg = std::to_string(node), errors = errorFile.string();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int null = open("/dev/null", O_RDWR);
      if (null < 0 || chdir(dir.c_str()) != 0) _exit(127);
      dup2(null, 0);
      dup2(null, 1);
      int err = errors.empty() ? null : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err < 0 ? null : err, 2);
      close(master_);
      if (by == LineBy::Path) close(slave);
      char c;
      if (gate) {
        close(gate[1]);
        while (read(gate[0], &c, 1) > 0) {
        }
        close(gate[0]);
      }
      char* argv[] = {const_cast<char*>(TOLVO_BINARY), nodeArg.data(), nullptr};
      execve(TOLVO_BINARY, argv, envp.data());
      _exit(127);
    }
    close(slave);
    return pid_ > 0;
  }

  // Takes in what the door has sent within the next ms milliseconds.
  void pump(int ms) {
    if (master_ < 0) return;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return;
    char buf[8192];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return;
    screen_.feed(std::string_view(buf, static_cast<size_t>(n)));
    received_.append(buf, static_cast<size_t>(n));
  }
  // Every byte the door has sent so far, as it came.
  const std::string& received() const { return received_; }
  bool receivedHas(const std::string& bytes) {
    return until([&] { return received_.find(bytes) != std::string::npos; });
  }
  bool until(const std::function<bool()>& done, SteadyClock::duration limit = kStepLimit) {
    for (auto end = SteadyClock::now() + limit; SteadyClock::now() < end;) {
      if (done()) return true;
      pump(20);
    }
    return done();
  }
  bool shows(int col, int row, const std::string& text) {
    return until([&] { return screen_.text(col, row, text.size()) == text; });
  }
  // The text anywhere on the caller's screen.
  bool screenHas(const std::string& text) const {
    for (int row = 1; row <= Terminal::kRows; ++row)
      if (screen_.text(1, row, Terminal::kCols).find(text) != std::string::npos) return true;
    return false;
  }
  bool type(const std::string& keys) {
    return write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }
  // Menu, begin, and the first ball drawn: the next key decides the game.
  bool toTheFirstBall() {
    return shows(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:") &&
           type("\r") && shows(21, 24, "Quit, PickNewCard or ENTER to Begin:") && type("\r") &&
           shows(29, 9, "BALL PICKED IS: ") && shows(2, 19, "1");
  }
  void hangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  void killHard() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // The program's process id while it runs.
  pid_t pid() const { return pid_; }
  // The exit code (minus the signal for a killed one), or nothing if the
  // door has not ended within the limit.
  std::optional<int> exitCode(SteadyClock::duration limit = std::chrono::seconds(10)) {
    for (auto end = SteadyClock::now() + limit; SteadyClock::now() < end;) {
      int status = 0;
      rusage usage{};
      if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        pid_ = -1;
        peakKb_ = usage.ru_maxrss;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      pump(20);
    }
    return std::nullopt;
  }
  // As exitCode, with sig sent over and over as fast as it goes until the
  // program has ended: whatever moment of its end one lands in.
  std::optional<int> exitCodeWhileSending(int sig, SteadyClock::duration limit = std::chrono::seconds(12)) {
    for (auto end = SteadyClock::now() + limit; pid_ > 0 && SteadyClock::now() < end;) {
      for (int i = 0; i < 1000; ++i) {
        ::kill(pid_, sig);
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
      }
      pump(0);
    }
    return std::nullopt;
  }
  const Terminal& screen() const { return screen_; }
  // Set before start: a file for the program's standard error (none:
  // /dev/null).
  fs::path errorFile;
  // The ended program's peak resident memory, once exitCode() saw it end.
  long peakKb() const { return peakKb_; }
  // Sends bytes as fast as the line takes them, reading the door's side all
  // along so that neither end waits on the other.
  bool flood(const std::string& bytes, SteadyClock::duration limit = kStepLimit) {
    size_t sent = 0;
    for (auto end = SteadyClock::now() + limit; sent < bytes.size() && SteadyClock::now() < end;) {
      pollfd p{master_, POLLOUT | POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      if (p.revents & POLLIN) pump(0);
      if (!(p.revents & POLLOUT)) continue;
      ssize_t n = write(master_, bytes.data() + sent, std::min<size_t>(bytes.size() - sent, 4096));
      if (n > 0) sent += static_cast<size_t>(n);
    }
    return sent == bytes.size();
  }

 private:
  long peakKb_ = -1;
  int master_ = -1;
  pid_t pid_ = -1;
  Terminal screen_;
  std::string received_;
};

inline std::string fileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a directory that a save's temporary would have.
inline std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".tmp", 0) == 0) out.push_back(e.path().filename());
  return out;
}

}  // namespace tolvo::e2e
