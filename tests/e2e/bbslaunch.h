// Launching the real build/tolvo the ways Linux BBSes start doors, as the
// README's recipes set them up (tests/e2e/readme.h): on a pseudo-terminal
// that is the door's controlling terminal (as forkpty and node-pty do:
// setsid, TIOCSCTTY, descriptors 0, 1 and 2 on the slave), on an accepted
// loopback TCP socket it inherits (as DOOR32.SYS socket doors get), or both
// at once (Envy; WWIV's socket chain, whose pty is wwivd's terminal).  The
// command runs through /bin/bash -c from the folder the BBS starts doors in,
// and the test copies the door's bytes to the caller as that BBS does:
// straight, one byte per turn until the door has gone (WWIV's stdio pump),
// or decoded from the door's encoding and re-encoded as UTF-8, form feed
// and all, with the menu drawn the moment the door ends (ENiGMA½).  The
// test is the caller: an ANSI-BBS terminal or an xterm (tests/game/
// terminal.h), which answers cursor position requests.  Every wait polls
// with a deadline.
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
#include <regex>
#include <string>
#include <vector>

#include "e2e/readme.h"
#include "game/terminal.h"
#include "platform/pc/cp437.h"

extern char** environ;

namespace tolvo::e2e {

namespace fs = std::filesystem;
using namespace std::string_literals;
using SteadyTime = std::chrono::steady_clock::time_point;

// Bounds only, so that a fault fails the test instead of hanging it.
inline constexpr auto kLaunchStepLimit = std::chrono::seconds(15);
inline constexpr auto kLaunchExitLimit = std::chrono::seconds(12);
// The descriptor number the door inherits its socket as (Synchronet's %H).
inline constexpr int kSocketFd = 5;
// What the README's blocks name, and what stands for it here.
inline constexpr const char* kReadmeProgram = "/path/to/tolvo";
inline constexpr const char* kReadmeDoorFolder = "/path/to/door";

enum class Reach {
  Pty,              // the caller is on the door's standard I/O, a pty that is its terminal
  Socket,           // the caller is on an inherited TCP socket; standard I/O elsewhere
  PtyAndSocket,     // the caller's socket, and a pty of the BBS's as the door's terminal
  PtyAndSocketIn,   // the same with only standard input on the pty (WWIV's socket chain)
  Pipes,            // standard input and output are pipes (a page each), no terminal
};

// How the BBS copies the door's output to the caller.
enum class Pump {
  Straight,
  WwivOneByte,   // one byte per turn, waitpid first, stops once the door has gone; LF to CR LF
  EnigmaCp437,   // read as code page 437, sent as UTF-8 (controls as they are)
  EnigmaUtf8,    // read as UTF-8, sent as UTF-8
};

// Where the BBS runs the command from.
enum class StartIn { DoorFolder, BbsFolder, RecipeCwd };

struct BbsLaunch {
  const char* name;  // the recipe's test name in the README
  Reach reach;
  const char* dropName;  // in node<N>/
  std::string dropFile;  // "%H" stands for the socket's descriptor number
  StartIn startIn = StartIn::DoorFolder;
  Pump pump = Pump::Straight;
  Terminal::Kind callerTerminal = Terminal::Kind::AnsiBbs;
  bool rawPty = false;        // the BBS sets the pty raw itself (binary mode)
  bool telnetCaller = false;  // the caller's telnet bytes reach the door unfiltered
  const char* env = nullptr;  // one more NAME=value for the door
  // Not from the README: this control file (after BBSTYPE, BBSPATH) and
  // the program run with the node.
  const char* ownControl = nullptr;
  // The recipe's command without its /F: the door started where the BBS is.
  bool withoutFolderSwitch = false;
  friend void PrintTo(const BbsLaunch& l, std::ostream* os) { *os << l.name; }
};

// DOOR32.SYS: comm type, handle, the rest of a caller with ANSI on node 1.
inline std::string door32(const char* commType, const char* handle, const char* timeLeft = "30",
                          const char* software = "Test BBS 1.0", const char* end = "\r\n",
                          const char* node = "1") {
  std::string e = end;
  return std::string(commType) + e + handle + e + "38400" + e + software + e + "1" + e +
         "John Smith" + e + "Johnny" + e + "100" + e + timeLeft + e + "1" + e + node + e;
}

// CHAIN.TXT as WWIV 5 writes it (LF ends): the caller, 5400 seconds left, on
// its port 1 at 38400, the board "Tolvo Test Board".
inline std::string chainTxt() {
  const char* lines[] = {"1", "JOHN SMITH", "John Smith", "", "30", "M", "      0.00", "01/01/26",
                         "80", "25", "100", "0", "0", "1", "1", "    5400.00", "/wwiv/gfiles/",
                         "/wwiv/data/", "260101.log", "38400", "1", "Tolvo Test Board", "The Sysop",
                         "0", "0", "0", "0", "0", "0", "8N1", "38400", "0", "N", "N", "N", "0", "0"};
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\n";
  return out;
}

// What a telnet client sends first: WILL NAWS and its report for 80 columns
// (0x50, a P), DO ECHO, WILL TTYPE with its answer, DO SUPPRESS-GO-AHEAD.
inline const std::string kTelnetOpening =
    "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0\xFF\xFD\x01\xFF\xFB\x18"
    "\xFF\xFA\x18\x00" "ANSI\xFF\xF0\xFF\xFD\x03"s;
// Window-size reports for 81 columns (0x51, a Q) and 80 (a P).
inline const std::string kTelnetResizes =
    "\xFF\xFA\x1F\x00\x51\x00\x18\xFF\xF0\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"s;
// What ENiGMA½ draws the moment a door ends.
inline const std::string kEnigmaMenu = "\x1b[2J\x1b[HENiGMA DOORS MENU";

inline std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

class BbsLauncher {
 public:
  // door: a door folder shared with another launcher (empty: one of its own).
  explicit BbsLauncher(const BbsLaunch& launch, int node = 1, fs::path door = {})
      : launch_(launch), node_(node), caller_(launch.callerTerminal) {
    if (!door.empty()) door_ = std::move(door);
  }
  ~BbsLauncher() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    closeCaller();
    if (ownDirs_)
      for (const fs::path& d : {dir_, door_})
        if (!d.empty()) fs::remove_all(d);
  }
  BbsLauncher(const BbsLauncher&) = delete;
  BbsLauncher& operator=(const BbsLauncher&) = delete;

  // The door's folder (the control files, the score file, the log).
  const fs::path& dir() const { return door_; }
  pid_t pid() const { return pid_; }
  const std::string& received() const { return received_; }
  const std::string& fromDoor() const { return fromDoor_; }
  // The recipe's control file as written for this node; empty until start.
  const std::string& control() const { return control_; }
  int turnsPerDay() const {
    std::smatch m;
    return std::regex_search(control_, m, std::regex("TURNS[ =](\\d+)")) ? std::stoi(m[1]) : 4;
  }

  // The folders, the recipe's files, and the door started; false on a
  // failure of the test's own set-up (a recipe missing from the README).
  bool start() {
    if (!makeFolders() || !writeFiles()) return false;
    int slave = -1, doorSocket = -1;
    bool pty = launch_.reach == Reach::Pty || launch_.reach == Reach::PtyAndSocket ||
               launch_.reach == Reach::PtyAndSocketIn;
    if (pty) {
      winsize size{};
      size.ws_row = 24;
      size.ws_col = 80;
      if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return false;
      fcntl(master_, F_SETFD, FD_CLOEXEC);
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
    if (launch_.reach == Reach::PtyAndSocketIn && pipe2(out, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) child(slave, doorSocket, in[0], out[1]);
    for (int fd : {slave, in[0], out[1]})
      if (fd >= 0) close(fd);
    if (launch_.reach == Reach::PtyAndSocketIn) bbsPipe_ = out[0];
    if (doorSocket >= 0) close(doorSocket);
    return pid_ > 0;
  }

  // The caller's side: the socket when there is one, else the pty.
  int callerFd() const { return socket_ >= 0 ? socket_ : pipeIn_ >= 0 ? pipeIn_ : master_; }

  void type(const std::string& bytes) {
    ASSERT_EQ(write(callerFd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Takes in what the door sent within ms milliseconds, as the BBS copies
  // it, on the caller's side and on the door's own pty (for Envy, what it
  // would pass on too).
  void pump(int ms) {
    if (launch_.pump == Pump::WwivOneByte) return pumpOneByte(ms);
    std::vector<pollfd> fds;
    for (int fd : {socket_, master_})
      if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    if (fds.empty() || poll(fds.data(), fds.size(), ms) <= 0) {
      noticeExit();
      return;
    }
    for (pollfd& p : fds) {
      if (!(p.revents & POLLIN)) continue;
      char buf[8192];
      ssize_t n = read(p.fd, buf, sizeof buf);
      if (n <= 0) continue;
      std::string bytes(buf, static_cast<size_t>(n));
      bool callers = p.fd == socket_ || socket_ < 0;
      if (callers)
        fromTheDoor(bytes);
      else
        ptyOnly_ += bytes;
    }
    noticeExit();
  }
  bool until(const std::function<bool()>& done) {
    for (auto end = std::chrono::steady_clock::now() + kLaunchStepLimit;
         std::chrono::steady_clock::now() < end;) {
      if (done()) return true;
      pump(100);
    }
    return done();
  }
  // The caller's screen, as the caller's terminal drew what it was sent.
  const Terminal& screen() const { return caller_; }
  bool shows(int col, int row, const std::string& text) {
    return until([&] { return screen().text(col, row, text.size()) == text; });
  }
  bool anywhere(const std::string& text) const {
    for (int row = 1; row <= Terminal::kRows; ++row)
      if (caller_.text(1, row, Terminal::kCols).find(text) != std::string::npos) return true;
    return false;
  }
  // When the BBS drew its menu over the door's screen (ENiGMA½).
  std::optional<SteadyTime> menuDrawnAt() const { return menuAt_; }
  // What reached the door's pty without being the caller's (Envy's case).
  const std::string& ptyOnly() const { return ptyOnly_; }

  void closeCaller() {
    for (int* fd : {&socket_, &master_, &pipeIn_, &bbsPipe_})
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
      if (reap(WNOHANG)) break;
      pump(20);  // keeps a pty from filling while the door says goodbye
    }
    pump(0);  // ENiGMA½ draws its menu
    return status_;
  }
  bool running() {
    if (status_) return false;
    return pid_ > 0 && !reap(WNOHANG);
  }
  void signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }
  // What the caller typed that the door has not read yet (its input pipe).
  int untakenInput() const {
    int n = 0;
    return pipeIn_ >= 0 && ioctl(pipeIn_, FIONREAD, &n) == 0 ? n : -1;
  }
  // The settings of the pty's terminal side, read through the BBS's end.
  std::optional<termios> ptySettings() const {
    termios t{};
    if (master_ < 0 || tcgetattr(master_, &t) != 0) return std::nullopt;
    return t;
  }

 private:
  bool makeFolders() {
    char tmpl[] = "/tmp/tolvo-bbs-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    dir_ = tmpl;
    ownDirs_ = door_.empty();
    if (door_.empty()) door_ = dir_ / "door";
    fs::create_directories(door_);
    fs::create_directories(dir_ / "bbs");
    fs::create_directories(nodeDir());
    return true;
  }
  fs::path nodeDir() const { return door_ / ("node" + std::to_string(node_)); }
  std::string nodeText() const { return std::to_string(node_); }

  // The recipe's control file and command, the README's paths made this
  // test's; the drop file; a shell the sysop's Alt-D must never start.
  bool writeFiles() {
    std::string command;
    if (launch_.ownControl) {
      control_ = "BBSTYPE DOOR32\r\nBBSPATH X\r\n" + std::string(launch_.ownControl);
      command = std::string(kReadmeProgram) + " %N";
    } else {
      std::optional<Recipe> recipe = readmeRecipe(launch_.name);
      EXPECT_TRUE(recipe) << "README.md has no recipe (`" << launch_.name << "`)";
      if (!recipe || !recipe->controlFile()) return false;
      recipe_ = *recipe;
      control_ = *recipe->controlFile();
      command = recipeCommand();
      EXPECT_FALSE(command.empty()) << "no command in the recipe " << launch_.name;
      if (command.empty()) return false;
    }
    control_ = std::regex_replace(control_, std::regex("BBSPATH [^\r\n]*"),
                                  "BBSPATH " + nodeDir().string());
    std::ofstream(door_ / ("Tolvo" + nodeText() + ".CTL")) << control_;
    for (const auto& [from, to] :
         {std::pair{std::string(kReadmeProgram), std::string(TOLVO_BINARY)},
          std::pair{std::string(kReadmeDoorFolder), door_.string()}, std::pair{"%N"s, nodeText()},
          std::pair{"%#"s, nodeText()}, std::pair{"<node>"s, nodeText()},
          std::pair{"{node}"s, nodeText()}, std::pair{"%H"s, std::to_string(kSocketFd)}})
      command = replaceAll(command, from, to);
    if (launch_.withoutFolderSwitch) command = std::regex_replace(command, std::regex(" /F\\S+"), "");
    command_ = command;
    std::string drop = replaceAll(launch_.dropFile, "%H", std::to_string(kSocketFd));
    std::ofstream(nodeDir() / launch_.dropName, std::ios::binary) << drop;
    std::ofstream(dir_ / "shell.sh") << "#!/bin/sh\necho ran > " << (dir_ / "shell-ran.txt").string()
                                     << "\n";
    fs::permissions(dir_ / "shell.sh", fs::perms::owner_all);
    switch (launch_.startIn) {
      case StartIn::DoorFolder: startDir_ = door_; break;
      case StartIn::BbsFolder: startDir_ = dir_ / "bbs"; break;
      case StartIn::RecipeCwd:
        startDir_ = replaceAll(recipe_.value("hjson", "cwd").value_or(""), kReadmeDoorFolder,
                               door_.string());
        break;
    }
    return true;
  }

 public:
  // Made by the shell the sysop's Alt-D would start.
  fs::path shellMark() const { return dir_ / "shell-ran.txt"; }

 private:
  // The command as the recipe gives it: WWIV's chain or event, ENiGMA½'s
  // menu entry, or the command line in the prose.
  std::string recipeCommand() const {
    if (auto f = recipe_.value("json", "filename")) return *f;
    if (auto f = recipe_.value("ini", "LOGON_CMD")) return *f;
    if (auto cmd = recipe_.value("hjson", "cmd")) {
      std::string line = *cmd;
      std::string args = recipe_.value("hjson", "args").value_or("");
      static const std::regex kQuoted("\"([^\"]*)\"");
      for (std::sregex_iterator it(args.begin(), args.end(), kQuoted), end; it != end; ++it)
        line += " " + (*it)[1].str();
      return line;
    }
    return recipe_.commandInProse(kReadmeProgram).value_or("");
  }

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
      if (launch_.reach == Reach::PtyAndSocketIn) {
        dup2(out, 1);
        dup2(out, 2);
      }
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
    if (chdir(startDir_.c_str()) != 0) _exit(127);
    std::vector<std::string> env{"COMSPEC=" + (dir_ / "shell.sh").string()};
    if (launch_.env) env.emplace_back(launch_.env);
    for (char** e = environ; *e; ++e) {
      std::string v(*e);
      if (v.rfind("TOLVO_", 0) != 0 && v.rfind("COMSPEC=", 0) != 0) env.push_back(v);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // As WWIV runs every chain (bash runs a lone command in its own process).
    char* argv[] = {const_cast<char*>("/bin/bash"), const_cast<char*>("-c"), command_.data(), nullptr};
    execve("/bin/bash", argv, envp.data());
    _exit(127);
  }

  // The door's bytes as the BBS passes them on, then the caller's terminal's
  // answers back to the door.
  void fromTheDoor(const std::string& bytes) {
    fromDoor_ += bytes;
    std::string out;
    switch (launch_.pump) {
      case Pump::Straight: out = bytes; break;
      case Pump::WwivOneByte: out = bytes == "\n" ? "\r\n" : bytes; break;
      case Pump::EnigmaCp437:
        for (char c : bytes) {
          auto b = static_cast<uint8_t>(c);
          if (b < 0x80)
            out += c;
          else
            appendUtf8(out, cp437ToUnicode(b));
        }
        break;
      case Pump::EnigmaUtf8: out = bytes; break;  // re-encoded as it came, for a UTF-8 caller
    }
    deliver(out);
  }
  void deliver(const std::string& out) {
    received_ += out;
    caller_.feed(out);
    if (!caller_.replies.empty()) {
      std::string answer = std::exchange(caller_.replies, {});
      if (callerFd() >= 0) (void)!write(callerFd(), answer.data(), answer.size());
    }
  }

  // WWIV's pump: select, waitpid, then one byte; once the door has gone the
  // rest is never read.
  void pumpOneByte(int ms) {
    if (pumpStopped_ || master_ < 0) return;
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, ms) > 0) {
      ms = 0;
      if (reap(WNOHANG)) {
        pumpStopped_ = true;
        return;
      }
      char c;
      if (read(master_, &c, 1) != 1) return;
      fromTheDoor(std::string(1, c));
    }
    if (reap(WNOHANG)) pumpStopped_ = true;
  }

  // ENiGMA½ draws its menu the moment the door has gone, in the same burst
  // as the door's last bytes.
  void noticeExit() {
    if (launch_.pump != Pump::EnigmaCp437 && launch_.pump != Pump::EnigmaUtf8) return;
    if (menuAt_ || !(status_ || reap(WNOHANG))) return;
    char buf[8192];
    for (pollfd p{master_, POLLIN, 0}; master_ >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      fromTheDoor(std::string(buf, static_cast<size_t>(n)));
    }
    menuAt_ = std::chrono::steady_clock::now();
    deliver(kEnigmaMenu);
  }

  bool reap(int flags) {
    if (status_) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, flags) != pid_) return false;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return true;
  }

  BbsLaunch launch_;
  int node_;
  Recipe recipe_;
  std::string control_, command_;
  fs::path dir_, door_, startDir_;
  bool ownDirs_ = true;
  int master_ = -1;
  int socket_ = -1;
  int pipeIn_ = -1;
  int bbsPipe_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool pumpStopped_ = false;
  Terminal caller_;
  std::string received_, fromDoor_;
  std::optional<SteadyTime> menuAt_;
  std::string ptyOnly_;
};

}  // namespace tolvo::e2e
