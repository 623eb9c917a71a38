// The real program for benchmarks, run as a BBS runs it: build/tolvo in a
// node directory of its own (a control file, a DOOR.SYS for COM1, and a
// score file when asked), its line a pseudo-terminal named by TOLVO_COM1 (or
// an accepted loopback TCP socket it inherits, as a telnet BBS passes one),
// and as its terminal either nothing or a pseudo-terminal of 80 by 25 that
// becomes its controlling terminal.  The benchmark plays the caller on the
// line's other side and keeps both drained.  Linux only.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "common/callerrecord.h"
#include "game/game.h"

extern char** environ;

namespace tolvo::bench {

inline double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class NodeDir {
 public:
  // controlExtra: more control file lines, each ending in CR LF.
  explicit NodeDir(const std::string& controlExtra = "") {
    char tmpl[] = "/tmp/tolvo-bench-node-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    path = tmpl;
    std::ofstream(path / "Tolvo1.CTL", std::ios::binary)
        << "BBSTYPE DOORSYS\r\nBBSPATH " << path.string() << "\r\nBBSNAME The Bench Board\r\n"
        << "TURNS 2\r\nANSBUL tolvo.ans\r\nASCBUL tolvo.asc\r\n" << controlExtra;
    const char* lines[] = {"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "John Smith",
                           "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "60",
                           "GR"};
    std::ofstream doorSys(path / "DOOR.SYS", std::ios::binary);
    for (const char* l : lines) doorSys << l << "\r\n";
  }
  ~NodeDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  NodeDir(const NodeDir&) = delete;
  NodeDir& operator=(const NodeDir&) = delete;

  // This month's score file with the given number of callers, dated today.
  void writeScores(int callers) {
    time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    Date today{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    std::string date = dateText(today);
    std::vector<ScoreRecord> recs = {newScoreRecord("BEST", date), newScoreRecord("LAST", date)};
    recs[0].score = 30000;
    for (int i = 0; i < callers; ++i) {
      ScoreRecord r = newScoreRecord("CALLER NUMBER " + std::to_string(i), date);
      r.score = static_cast<int16_t>(callers - i);
      r.turns = 2;
      recs.push_back(r);
    }
    std::ofstream(path / "tolvo.dat", std::ios::binary) << encodeScores(recs);
  }
  // What a run leaves behind that the next one must not find.
  void clearRun() {
    std::error_code ignored;
    std::filesystem::remove(path / "tolvouse.flg", ignored);
  }

  std::filesystem::path path;
};

struct PtyPair {
  PtyPair() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    // Asked afterwards: GCC 12 at -O3 takes a name buffer handed to openpty
    // for a dangling pointer.
    if (const char* name = ttyname(slave)) slaveName = name;
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &ws);
  }
  ~PtyPair() {
    closeMaster();
    closeSlave();
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  void closeMaster() {
    if (master >= 0) close(master);
    master = -1;
  }
  void closeSlave() {
    if (slave >= 0) close(slave);
    slave = -1;
  }
  int master = -1, slave = -1;
  std::string slaveName;
};

class DoorProcess {
 public:
  struct Options {
    bool terminal = false;      // a pty as the controlling terminal, else none
    bool outputOnLine = false;  // standard input and output on the line (a hello), not the terminal
    std::vector<std::string> wrapper;  // a program the door runs under (a profiler)
    // The line a TCP socket the door inherits as descriptor 3 (fd:3), not a pty.
    bool socketLine = false;

    static Options withTerminal() {
      Options o;
      o.terminal = true;
      return o;
    }
    static Options greetingOnLine() {
      Options o;
      o.outputOnLine = true;
      return o;
    }
    static Options under(std::vector<std::string> wrapper) {
      Options o;
      o.wrapper = std::move(wrapper);
      return o;
    }
    static Options onSocket() {
      Options o;
      o.socketLine = true;
      return o;
    }
  };

  DoorProcess(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir, Options options)
      : options_(options) {
    if (line_.master < 0 || (options.terminal && terminal_.master < 0)) return;
    if (options.socketLine && !connectSocket()) return;
    std::string lineName = options.socketLine ? std::string("fd:3") : line_.slaveName;
    std::vector<std::string> env{"TOLVO_COM1=" + lineName};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("TOLVO_COM", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore = options.wrapper;
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    started = nowSeconds();
    pid = fork();
    if (pid == 0) childMain(argStore[0], dir, argv.data(), envp.data());
    line_.closeSlave();
    terminal_.closeSlave();
    closeFd(doorSocket_);
  }
  ~DoorProcess() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    closeFd(callerSocket_);
    closeFd(doorSocket_);
  }
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  bool ok() const { return pid > 0; }

  // Takes in what either side has sent within ms milliseconds; the first
  // byte on the line is timed.
  void pump(int ms) {
    pollfd p[2] = {{callerEnd(), POLLIN, 0}, {terminal_.master, POLLIN, 0}};
    // A side that hangs up with nothing to read (the terminal before the
    // door opens it, the line after the door ends) is left out until the
    // next pump, so that the wait neither spins nor stops early.
    for (double end = nowSeconds() + ms / 1000.0;;) {
      int left = std::max(0, static_cast<int>((end - nowSeconds()) * 1000));
      if (poll(p, 2, left) <= 0) return;
      bool readable = false;
      for (pollfd& q : p) {
        if (q.revents & POLLIN)
          readable = true;
        else if (q.revents)
          q.fd = -1;
      }
      if (readable) break;
      if (left == 0) return;
    }
    char buf[65536];
    if (p[0].revents & POLLIN) {
      ssize_t n = read(callerEnd(), buf, sizeof buf);
      if (n > 0) {
        if (line.empty()) firstByteAt = nowSeconds();
        line.append(buf, static_cast<size_t>(n));
      }
    }
    if (p[1].revents & POLLIN) {
      ssize_t n = read(terminal_.master, buf, sizeof buf);
      if (n > 0) terminalBytes += n;
    }
  }
  // Pumps until the line has shown text since byte `from`; false after limitMs.
  bool lineShows(const std::string& text, int limitMs = 10000, size_t from = 0) {
    double end = nowSeconds() + limitMs / 1000.0;
    while (line.find(text, from) == std::string::npos) {
      if (nowSeconds() >= end) return false;
      pump(20);
    }
    return true;
  }
  // Pumps for ms milliseconds.
  void pumpFor(int ms) {
    for (double end = nowSeconds() + ms / 1000.0; nowSeconds() < end;) pump(20);
  }
  void type(const std::string& keys) {
    ssize_t n = write(callerEnd(), keys.data(), keys.size());
    (void)n;
  }
  void hangUp() {
    line_.closeMaster();
    closeFd(callerSocket_);
  }
  // The exit code after a hang-up, or nothing within limitMs.
  std::optional<int> exitCode(int limitMs = 5000) {
    for (double end = nowSeconds() + limitMs / 1000.0; nowSeconds() < end;) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      pollfd p{terminal_.master, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buf[4096];
        if (read(terminal_.master, buf, sizeof buf) <= 0) terminal_.closeMaster();
      }
    }
    return std::nullopt;
  }
  // The peak resident set of the process so far, in kilobytes (VmHWM).
  long peakKb() const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long kb = -1;
    while (status >> key) {
      if (key == "VmHWM:") {
        status >> kb;
        break;
      }
    }
    return kb;
  }
  // Processor time of the whole process so far, in seconds.
  double cpuSeconds() const {
    clockid_t clock{};
    timespec ts{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return -1;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }

  pid_t pid = -1;
  double started = 0, firstByteAt = 0;
  std::string line;  // everything the line has carried
  long terminalBytes = 0;

 private:
  [[noreturn]] void childMain(const std::string& program, const std::string& dir, char** argv,
                              char** envp) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(dir.c_str()) != 0) _exit(127);
    int in = null, out = null;
    if (options_.terminal) {
      // Opened without O_NOCTTY in a new session: the controlling terminal.
      int tty = open(terminal_.slaveName.c_str(), O_RDWR);
      if (tty < 0) _exit(127);
      in = out = tty;
    }
    if (options_.outputOnLine) in = out = line_.slave;
    dup2(in, 0);
    dup2(out, 1);
    dup2(null, 2);
    line_.closeMaster();
    terminal_.closeMaster();
    if (!options_.outputOnLine) line_.closeSlave();
    terminal_.closeSlave();
    // Last, as 3 may have been one of those: without close-on-exec, so that
    // the door inherits it.
    if (doorSocket_ == 3) fcntl(3, F_SETFD, 0);
    else if (doorSocket_ >= 0) dup2(doorSocket_, 3);
    execvpe(program.c_str(), argv, envp);  // a wrapper is found on the PATH
    _exit(127);
  }

  // The caller's side of the line: the socket's other end, else the pty's master.
  int callerEnd() const { return options_.socketLine ? callerSocket_ : line_.master; }
  static void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // A loopback connection: the caller's end and the door's accepted one.
  bool connectSocket() {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* a = reinterpret_cast<sockaddr*>(&address);
    bool ok = listener >= 0 && bind(listener, a, size) == 0 && listen(listener, 1) == 0 &&
              getsockname(listener, a, &size) == 0;
    callerSocket_ = ok ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    ok = ok && callerSocket_ >= 0 && connect(callerSocket_, a, size) == 0;
    doorSocket_ = ok ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (listener >= 0) ::close(listener);
    return doorSocket_ >= 0;
  }

  Options options_;
  PtyPair line_;
  PtyPair terminal_;
  int callerSocket_ = -1, doorSocket_ = -1;
};

// A caller's visit as far as the standings: the title, one game begun and
// quit, no other (the scores are saved, the bulletins written), and the
// standings on the line.  False when a step did not show within its time.
inline bool visitToTheStandings(DoorProcess& door) {
  const std::pair<const char*, const char*> steps[] = {
      {"start playing", "\r"}, {"to Begin:", "\r"}, {"BALL PICKED IS", "q"},
      {"Play Another Game", "n"}};
  for (auto [shown, key] : steps) {
    if (!door.lineShows(shown, 20000, 0)) return false;
    door.type(key);
  }
  size_t at = door.line.rfind("Play Another Game");
  if (!door.lineShows("Current Scores", 20000, at)) return false;
  door.pumpFor(300);
  return true;
}

}  // namespace tolvo::bench
