// What an idle remote door costs: a caller on a pseudo-terminal who types
// nothing for a few seconds while the door waits at a prompt, through each
// driver, on the real Linux platform and the real host serial link (as the
// program runs it: TOLVO_COM1 names the line, the port layer's own driver
// port and devices).  Only the door's thread is timed; the caller's thread
// sleeps.  Beside it, in the same run, a bare poll loop with the door's
// tick over the same time.  The goal is at most 0.1% of one core, with a
// watcher attached too.
//
//   bench_remote_idle [benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "comm/commport.h"
#include "comm/driverport.h"
#include "door/input.h"
#include "door/runtime.h"
#include "common/callerrecord.h"
#include "platform/linux/linux.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/line/watchprotocol.h"
#include "anchors.h"
#include "cputime.h"
#include "idlecaller.h"

namespace tolvo {
namespace {

using namespace tolvo::bench;

constexpr int kIdleMs = 5000;



// The caller's side: reads whatever the door sends and, once the idle time
// is over, presses one key.
class IdleCaller {
 public:
  explicit IdleCaller(int master) : master_(master), thread_([this] { run(); }) {}
  ~IdleCaller() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    const double keyAt = wallSeconds() + kIdleMs / 1000.0;
    bool sent = false;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
        char buf[4096];
        if (::read(master_, buf, sizeof buf) <= 0) return;
      }
      if (!sent && wallSeconds() >= keyAt) sent = ::write(master_, "x", 1) == 1;
    }
  }
  int master_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A sysop watching with tolvo-watch: connected to the door's socket, it
// takes in every frame the door sends.
class IdleWatcher {
 public:
  explicit IdleWatcher(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    std::string size = sizeFrame(80, 25);
    attached_ = ::send(fd_, size.data(), size.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(size.size());
    thread_ = std::thread([this] { run(); });
  }
  ~IdleWatcher() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  bool attached() const { return attached_; }
  size_t received() const { return received_; }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[16384];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return;
      received_ += static_cast<size_t>(n);
    }
  }
  int fd_ = -1;
  bool attached_ = false;
  std::atomic<size_t> received_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One line for the whole run: the serial devices stay open until the
// process ends, as they do in the program.
struct Line {
  Line() {
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) setenv("TOLVO_COM1", name, 1);
  }
  int master = -1, slave = -1;
};

void idleAtAPrompt(benchmark::State& state, bool fossil, bool watched = false) {
  static Line line;
  if (line.master < 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  LinuxPlatform onLinux(0, nullptr);
  // The sysop's terminal, when the benchmark runs in one, as a local run has it.
  platform().console->attach({ConsoleChoice::Where::DoorTerminal, "", std::nullopt});
  for (auto _ : state) {
    remoteCallerWithTime();
    ScopedPort installedPort(&systemPort());
    fossil ? commSelectFossil() : commSelectInternal();
    commOpen(1);
    if (!openOk() && fossil) state.SkipWithError("the line did not open");
    commSetSpeed(38400);
    std::string dir = std::filesystem::temp_directory_path() / "tolvo-bench-watch";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/tolvo1.sock";
    std::optional<IdleWatcher> watcher;
    if (watched) {
      if (platform().watch->open(path, [] { return WatchStatus{1, "IDLE CALLER", 60}; }) !=
          WatchOpen::Listening)
        state.SkipWithError("no watch socket");
      watcher.emplace(path);
      if (!watcher->attached()) state.SkipWithError("the watcher could not attach");
    }
    IdleCaller caller(line.master);
    double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
    int code = runProgramMain([] { benchmark::DoNotOptimize(doorGetKey()); });
    double cpu = threadCpuSeconds() - cpu0, wall = wallSeconds() - wall0;
    commClose();
    if (watcher) {
      state.counters["watcher_bytes"] = static_cast<double>(watcher->received());
      if (watcher->received() == 0) state.SkipWithError("the watcher got no screen");
      watcher.reset();
      platform().watch->close();
    }
    std::filesystem::remove_all(dir);
    if (code != 0) state.SkipWithError("the visit ended at the prompt");
    if (state.error_occurred()) continue;
    double share = 100.0 * cpu / wall;
    state.counters["cpu_ms"] = cpu * 1000.0;
    state.counters["wall_ms"] = wall * 1000.0;
    state.counters["cpu_pct_of_core"] = share;
    printAnchored(std::string(fossil ? "FOSSIL" : "internal") + " driver, idle at a prompt" +
                      (watched ? " with a watcher attached" : "") + ", share of a core",
                  share, "a bare poll loop with the same tick", bareLoopPercent(wall), "%",
                  figureAtMost(0.1, "% of a core"));
  }
}

void BM_RemoteIdleFossil(benchmark::State& state) { idleAtAPrompt(state, true); }
void BM_RemoteIdleInternal(benchmark::State& state) { idleAtAPrompt(state, false); }
BENCHMARK(BM_RemoteIdleFossil)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoteIdleInternal)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_RemoteIdleWatched(benchmark::State& state) { idleAtAPrompt(state, true, true); }
BENCHMARK(BM_RemoteIdleWatched)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvo

int main(int argc, char** argv) { return tolvo::bench::runAnchored(argc, argv); }
