// tolvo-watch: the sysop's console of a running door from another terminal.
// The door draws its local screen for the watcher with its own renderer and
// decodes the watcher's keys with its own key decoder, so this program only
// carries bytes: the door's to the terminal, the terminal's to the door (in
// bursts, see platform/watchprotocol.h), and keeps Ctrl-] then q for itself.
#include "tolvo-watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "common/doorconfig.h"
#include "common/callerrecord.h"
#include "config/controlfile.h"
#include "door/watch.h"
#include "game/game.h"
#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "platform/linux/signals.h"
#include "platform/linux/terminal.h"
#include "platform/pc/cp437.h"
#include "platform/platform.h"
#include "platform/watchprotocol.h"

namespace tolvo {

namespace {

namespace fs = std::filesystem;

// A door that has not answered by then is busy elsewhere (in a shell).
constexpr int kAnswerWaitMs = 3000;
// Keys that come closer together than this go to the door as one burst.
constexpr int kBurstPauseMs = 10;
// How long the line that says how to leave stays before the screen comes.
constexpr int kBannerMs = 1000;

std::string utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

// The node's control file read as the door reads it; defaults without one.
DoorConfig nodeConfig(const std::string& nodeWord) {
  DoorConfig config;
  CallerRecord record;
  int error = 0;
  if (auto text = fileSystem().tryReadFile(controlFileName(nodeWord), &error))
    parseControlFile(*text, config, record);
  return config;
}

// A connected socket, or -1 with errno set.
int connectTo(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  int err = errno;
  close(fd);
  errno = err;
  return -1;
}

// What a door's socket said on connecting.
struct DoorAnswer {
  enum class Kind { NoDoor, NotAllowed, Silent, NoDoorsWords, Greeted } kind = Kind::NoDoor;
  WatchGreeting greeting;
  std::string refusal;  // the door's line after a Busy or Deny
  std::string screen;   // what came after the greeting of a Watch
  int fd = -1;          // still open after a Watch when kept
};

// Reads one line through reader before the deadline; false when none came.
bool readLine(int fd, WatchLineReader& reader, std::string& rest, int64_t deadline) {
  while (!reader.complete() && !reader.tooLong()) {
    if (!rest.empty()) {
      rest.erase(0, reader.feed(rest));
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    int left = static_cast<int>(std::max<int64_t>(deadline - steadyMs(), 0));
    if (poll(&p, 1, left) <= 0) return false;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    rest.assign(buf, static_cast<size_t>(n));
  }
  return reader.complete();
}

DoorAnswer askDoor(const std::string& path, bool keep) {
  DoorAnswer a;
  a.fd = connectTo(path);
  if (a.fd < 0) {
    a.kind = errno == EACCES || errno == EPERM ? DoorAnswer::Kind::NotAllowed : DoorAnswer::Kind::NoDoor;
    return a;
  }
  const int64_t deadline = steadyMs() + kAnswerWaitMs;
  WatchLineReader reader;
  std::string rest;
  std::optional<WatchGreeting> greeting;
  if (!readLine(a.fd, reader, rest, deadline)) {
    a.kind = reader.tooLong() ? DoorAnswer::Kind::NoDoorsWords : DoorAnswer::Kind::Silent;
  } else if (!(greeting = parseGreeting(reader.line()))) {
    a.kind = DoorAnswer::Kind::NoDoorsWords;
  } else {
    a.kind = DoorAnswer::Kind::Greeted;
    a.greeting = *greeting;
    if (greeting->answer != WatchAnswer::Watch) {
      reader.clear();
      if (readLine(a.fd, reader, rest, deadline)) a.refusal = reader.line();
    }
    a.screen = rest;
  }
  if (!keep || a.kind != DoorAnswer::Kind::Greeted || a.greeting.answer != WatchAnswer::Watch) {
    close(a.fd);
    a.fd = -1;
  }
  return a;
}

// The socket names a door makes: tolvo<node>.sock.
std::optional<int> socketNode(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string head = "tolvo", tail = ".sock";
  if (lower.size() <= head.size() + tail.size() || lower.rfind(head, 0) != 0 ||
      lower.compare(lower.size() - tail.size(), tail.size(), tail) != 0)
    return std::nullopt;
  std::string digits = lower.substr(head.size(), lower.size() - head.size() - tail.size());
  if (digits.size() > 2 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return std::nullopt;
  return std::stoi(digits);
}

// The directory and every WATCHDIR its control files name.
std::set<std::string> watchDirectories() {
  std::set<std::string> dirs{"."};
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(".", ec)) {
    std::string name = entry.path().filename().string();
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (upper.rfind("TOLVO", 0) != 0 || upper.size() < 10 || upper.substr(upper.size() - 4) != ".CTL") continue;
    DoorConfig config = nodeConfig(upper.substr(5, upper.size() - 9));
    if (config.watchOn && !config.watchDir.empty()) dirs.insert(hostPath(config.watchDir));
  }
  return dirs;
}

std::string statusText(const DoorAnswer& a) {
  using Kind = DoorAnswer::Kind;
  switch (a.kind) {
    case Kind::NotAllowed: return "not yours to watch";
    case Kind::Silent: return "not answering (its door may be in a shell)";
    case Kind::NoDoorsWords: return "no door answers there";
    case Kind::NoDoor: return "";
    case Kind::Greeted: break;
  }
  const WatchGreeting& g = a.greeting;
  if (g.answer == WatchAnswer::Deny) return "not yours to watch";
  std::string who = g.caller.empty() ? std::string("(no caller yet)") : utf8(g.caller);
  return who + ", " + std::to_string(g.minutesLeft) + " minutes left" +
         (g.answer == WatchAnswer::Busy ? " (watched)" : "");
}

int listNodes(std::ostream& out) {
  std::multimap<int, std::string> lines;
  std::error_code ec;
  for (const std::string& dir : watchDirectories()) {
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      std::optional<int> node = socketNode(entry.path().filename().string());
      if (!node || !entry.is_socket(ec)) continue;
      DoorAnswer a = askDoor(entry.path().string(), false);
      std::string text = statusText(a);
      if (text.empty()) continue;  // a socket left by a door that was killed
      std::string where = dir == "." ? "" : "  [" + entry.path().string() + "]";
      lines.emplace(*node, "Node " + std::to_string(*node) + ": " + text + where);
    }
  }
  if (lines.empty()) {
    out << "No door is running here.\n";
    return 1;
  }
  for (const auto& [node, line] : lines) out << line << '\n';
  return 0;
}

std::atomic<bool> resized{false};
void onResize(int) { resized = true; }

// The terminal as the node's console for as long as the watcher stays.
class Session {
 public:
  Session(int fd, const WatchGreeting& g, std::string early)
      : fd_(fd), greeting_(g), early_(std::move(early)) {}

  int run(std::ostream& err) {
    if (terminal_.inFd() < 0 || !terminal_.hasOutput()) {
      err << "tolvo-watch needs a terminal to show node " << greeting_.node << " on.\n";
      return 1;
    }
    installSignalHandlers();
    catchResizes();
    terminal_.write("Watching node " + std::to_string(greeting_.node) + ": " + statusLine() +
                    ".  Ctrl-] then q leaves.\r\n");
    terminal_.enterRaw();
    sendSize();
    std::string farewell = loop();
    auto size = terminal_.size();
    int rows = size ? size->second : 25;
    terminal_.write("\x1b[0m\x1b[?25h\x1b[" + std::to_string(rows) + ";1H\r\n" + farewell + "\r\n");
    terminal_.leaveRaw();
    sigprocmask(SIG_SETMASK, &normalMask_, nullptr);
    removeSignalHandlers();
    return 0;
  }

 private:
  std::string statusLine() const {
    std::string who = greeting_.caller.empty() ? std::string("no caller yet") : utf8(greeting_.caller);
    return who + ", " + std::to_string(greeting_.minutesLeft) + " minutes left";
  }
  std::string node() const { return "node " + std::to_string(greeting_.node); }

  // SIGWINCH only inside the wait, so none is missed between a look at the
  // flag and the wait.
  void catchResizes() {
    struct sigaction action{};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGWINCH);
    sigprocmask(SIG_BLOCK, &block, &normalMask_);
    waitMask_ = normalMask_;
    sigdelset(&waitMask_, SIGWINCH);
  }

  bool sendToDoor(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n > 0) at += static_cast<size_t>(n);
      else if (!(n < 0 && errno == EINTR)) return false;
    }
    return true;
  }
  void sendSize() {
    if (auto size = terminal_.size()) sendToDoor(sizeFrame(size->first, size->second));
  }
  bool sendBurst() {
    bool ok = true;
    for (size_t at = 0; ok && at < burst_.size(); at += kMaxKeyFrame)
      ok = sendToDoor(keyFrame(std::string_view(burst_).substr(at, kMaxKeyFrame)));
    burst_.clear();
    return ok;
  }

  // Until the watcher leaves or the door ends; gives the line to end with.
  std::string loop() {
    const int64_t showFrom = steadyMs() + kBannerMs;
    const std::string doorEnded = "The door on " + node() + " has ended.";
    for (;;) {
      int64_t now = steadyMs();
      if (!burst_.empty() && now >= burstDue_ && !sendBurst()) return doorEnded;
      if (resized.exchange(false)) sendSize();
      bool showing = now >= showFrom;
      if (showing && !early_.empty()) terminal_.write(std::exchange(early_, {}));
      int64_t due = showing ? -1 : showFrom;
      if (!burst_.empty() && (due < 0 || burstDue_ < due)) due = burstDue_;
      pollfd fds[3] = {{terminal_.inFd(), POLLIN, 0}, {signalWakeFd(), POLLIN, 0},
                       {showing ? fd_ : -1, POLLIN, 0}};
      int64_t ms = std::max<int64_t>(due - now, 0);
      timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
      if (ppoll(fds, 3, due >= 0 ? &wait : nullptr, &waitMask_) <= 0) continue;
      if (fds[1].revents) {
        drainSignalWake();
        if (int sig = takePendingSignal()) return "Stopped by signal " + std::to_string(sig) + "; the door goes on.";
      }
      if (fds[0].revents && !takeKeys()) {
        if (leave_.left()) return sendBurst() ? "Left " + node() + "; the door goes on." : doorEnded;
        return "The terminal went away; the door goes on.";
      }
      if (fds[2].revents && !takeScreen()) return doorEnded;
    }
  }

  // False when the watcher is done: it left, or its terminal went.
  bool takeKeys() {
    char buf[256];
    ssize_t n = read(terminal_.inFd(), buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    burst_ += leave_.feed(std::string_view(buf, static_cast<size_t>(n)));
    burstDue_ = steadyMs() + kBurstPauseMs;
    return !leave_.left();
  }

  // False once the door has closed its end.
  bool takeScreen() {
    char buf[16384];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    terminal_.write(std::string_view(buf, static_cast<size_t>(n)));
    return true;
  }

  int fd_;
  WatchGreeting greeting_;
  std::string early_;
  LinuxTerminal terminal_;
  LeaveKeys leave_;
  std::string burst_;
  int64_t burstDue_ = 0;
  sigset_t normalMask_{}, waitMask_{};
};

int watchNode(const std::string& nodeWord, std::ostream& err) {
  int node = std::stoi(nodeWord);
  DoorConfig config = nodeConfig(nodeWord);
  std::string name = "Node " + std::to_string(node);
  if (!config.watchOn) {
    err << name << " is not watched: its control file says WATCH OFF.\n";
    return 1;
  }
  std::string path = hostPath(watchSocketPath(node, config.watchDir));
  DoorAnswer a = askDoor(path, true);
  using Kind = DoorAnswer::Kind;
  switch (a.kind) {
    case Kind::NoDoor: err << "No door is running on node " << node << " (" << path << ").\n"; return 1;
    case Kind::NotAllowed: err << name << " may be watched only by its own user or root.\n"; return 1;
    case Kind::Silent: err << name << " does not answer: its door may be in a shell.\n"; return 1;
    case Kind::NoDoorsWords: err << "No door answers at " << path << ".\n"; return 1;
    case Kind::Greeted: break;
  }
  if (a.greeting.answer != WatchAnswer::Watch) {
    err << (a.refusal.empty() ? name + " refused" : a.refusal) << '\n';
    return 1;
  }
  int code = Session(a.fd, a.greeting, a.screen).run(err);
  close(a.fd);
  return code;
}

}  // namespace

int watchMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return listNodes(out);
  auto node = nodeWord(args[0]);
  if (args.size() > 1 || !node) {
    err << "usage: tolvo-watch [NODE]\n"
           "  from the door's directory: NODE (1 to 99) to watch that node's door,\n"
           "  none to list the nodes with a running door\n";
    return 4;
  }
  return watchNode(*node, err);
}

}  // namespace tolvo

#ifndef TOLVO_WATCH_NO_MAIN
int main(int argc, char** argv) {
  tolvo::PosixFileSystem files;
  tolvo::Platform seams;
  seams.files = &files;
  tolvo::ScopedPlatform installed(seams);
  return tolvo::watchMain({argv + 1, argv + argc}, std::cout, std::cerr);
}
#endif
