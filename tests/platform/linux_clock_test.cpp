#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/linux/clock.h"
#include "platform/linux/process.h"
#include "platform/linux/signals.h"
#include "platform/linux/speaker.h"

namespace tolvo {
namespace {

TEST(LinuxWaiter, EveryWaitFlushesFirst) {
  LinuxWaiter waiter(nullptr);
  int flushes = 0;
  waiter.addFlushHook([&] { ++flushes; });
  waiter.delay(0);
  waiter.waitForInput(0);
  EXPECT_EQ(flushes, 2);
}

TEST(LinuxWaiter, AWatchedDescriptorEndsTheWaitUntilUnwatched) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(10);  // a wait that does not end kills the child, failing the test
    int fds[2];
    if (pipe(fds) != 0 || write(fds[1], "x", 1) != 1) _exit(2);
    LinuxWaiter waiter(nullptr);
    waiter.watchInput(fds[0]);
    waiter.waitForInput(600'000);
    waiter.unwatchInput(fds[0]);
    // The pipe is still readable, but no longer ends a wait.
    int64_t before = steadyMs();
    waiter.waitForInput(200);
    _exit(steadyMs() - before >= 200 ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(LinuxWaiter, RoomForOutputEndsTheWaitWhileWatchedAndWakeHooksRunAfter) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(10);
    int fds[2];
    if (pipe(fds) != 0) _exit(2);
    LinuxWaiter waiter(nullptr);
    int wakes = 0;
    waiter.addWakeHook([&] { ++wakes; });
    waiter.watchOutput(fds[1]);  // an empty pipe has room
    waiter.waitForInput(600'000);
    if (wakes != 1) _exit(4);
    waiter.unwatchOutput(fds[1]);
    int64_t before = steadyMs();
    waiter.waitForInput(200);
    _exit(steadyMs() - before >= 200 && wakes == 2 ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// In a child, with the door's signal handlers: a SIGTERM sent 100 ms into a
// ten-minute pause ends it and stays pending; a stop check that turns true
// (a carrier gone) ends one too; a check that stays false lets it run out.
TEST(LinuxWaiter, APauseEndsEarlyWhenTheStopCheckSaysSo) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    installSignalHandlers();
    LinuxWaiter waiter(nullptr);
    waiter.setStopCheck([] { return pendingSignalNumber() != 0; });
    pid_t parent = getpid();
    if (fork() == 0) {
      usleep(100'000);
      kill(parent, SIGTERM);
      _exit(0);
    }
    int64_t before = steadyMs();
    if (waiter.delay(600'000)) _exit(2);
    if (steadyMs() - before > 5000) _exit(3);
    if (takePendingSignal() != SIGTERM) _exit(4);
    wait(nullptr);
    before = steadyMs();
    waiter.setStopCheck([before] { return steadyMs() >= before + 300; });
    if (waiter.delay(600'000) || steadyMs() - before > 5000) _exit(5);
    before = steadyMs();
    waiter.setStopCheck([] { return false; });
    if (!waiter.delay(300) || steadyMs() - before < 300) _exit(6);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(LinuxClock, LocalTimeAndDate) {
  LinuxClock clock;
  // The same clock as the door's: time() reads a coarser one that can lag a
  // few milliseconds behind across a second's edge.
  auto now = [] {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
  };
  time_t before = now();
  Date d = clock.today();
  TimeOfDay t = clock.timeOfDay();
  time_t after = now();
  tm b{}, a{};
  localtime_r(&before, &b);
  localtime_r(&after, &a);
  bool sameDay = (d.year == b.tm_year + 1900 && d.month == b.tm_mon + 1 && d.day == b.tm_mday) ||
                 (d.year == a.tm_year + 1900 && d.month == a.tm_mon + 1 && d.day == a.tm_mday);
  EXPECT_TRUE(sameDay);
  int s = secondsOfDay(t);
  int sb = b.tm_hour * 3600 + b.tm_min * 60 + b.tm_sec, sa = a.tm_hour * 3600 + a.tm_min * 60 + a.tm_sec;
  EXPECT_TRUE((s >= sb && s <= sa) || sa < sb);  // or midnight passed
  EXPECT_GE(t.hundredth, 0);
  EXPECT_LE(t.hundredth, 99);
  EXPECT_LE(clock.monotonicMs(), clock.monotonicMs());
}

TEST(LinuxRandom, UniformCoversTheRangeBothEndsIncluded) {
  LinuxRandom random;
  std::set<int> seen;
  for (int i = 0; i < 500; ++i) {
    int v = random.uniform(1, 4);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 4);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(random.uniform(7, 7), 7);
  int reversed = random.uniform(3, 1);
  EXPECT_TRUE(reversed >= 1 && reversed <= 3);
}

TEST(LinuxProcess, ArgumentsAndEnvironment) {
  char a0[] = "tolvo", a1[] = "2", a2[] = "/L";
  char* argv[] = {a0, a1, a2, nullptr};
  LinuxProcess p(3, argv, nullptr, nullptr);
  EXPECT_EQ(p.arguments(), (std::vector<std::string>{"2", "/L"}));
  setenv("TOLVO_TEST_VALUE", "x y", 1);
  EXPECT_EQ(p.environment("TOLVO_TEST_VALUE"), "x y");
  unsetenv("TOLVO_TEST_VALUE");
  EXPECT_EQ(p.environment("TOLVO_TEST_VALUE"), std::nullopt);
  // The sysop's shell stands in for the DOS command processor.
  unsetenv("COMSPEC");
  setenv("SHELL", "/bin/bash", 1);
  EXPECT_EQ(p.environment("COMSPEC"), "/bin/bash");
  unsetenv("SHELL");
  EXPECT_EQ(p.environment("COMSPEC"), "/bin/sh");
  setenv("COMSPEC", "/bin/dash", 1);
  EXPECT_EQ(p.environment("COMSPEC"), "/bin/dash");
  unsetenv("COMSPEC");
}

TEST(LinuxProcess, AProgramInheritsOnlyStandardInputAndOutput) {
  // A descriptor the door was given without close-on-exec (the BBS's line to
  // the caller, say) must not reach the sysop's shell.
  char pattern[] = "/tmp/tolvo-fds-XXXXXX";
  std::string dir = mkdtemp(pattern);
  std::string marker = dir + "/inherited-marker", script = dir + "/shell", report = dir + "/fds";
  int leaked = open(marker.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(leaked, 3);
  std::ofstream(script) << "#!/bin/sh\nls -l /proc/$$/fd > " << report << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  LinuxProcess p(0, nullptr, nullptr, nullptr);
  EXPECT_TRUE(p.runProgram(script));
  close(leaked);
  std::ifstream in(report);
  std::string fds((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove_all(dir);
  EXPECT_NE(fds.find("0 ->"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("inherited-marker"), std::string::npos) << fds;
}

TEST(LinuxSpeaker, SilentOnATerminalThatIsNoConsole) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  LinuxSpeaker speaker(slave);
  EXPECT_FALSE(speaker.onConsole());
  speaker.tone(440);
  speaker.off();
  EXPECT_FALSE(LinuxSpeaker(-1).onConsole());
  close(slave);
  close(master);
}

}  // namespace
}  // namespace tolvo
