#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/linux/clock.h"
#include "platform/linux/process.h"
#include "platform/linux/signals.h"
#include "platform/platform.h"

namespace tolvo {
namespace {

TEST(CommandLineWords, EachArgumentIsSplitOnBlanks) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<const char*> argv;
    Words words;
  } cases[] = {
      {"separate arguments stay as they are", {"tolvo", "1", "/N3"}, {"1", "/N3"}},
      {"one argument holding the whole line", {"tolvo", "1 /N3  /B38400"}, {"1", "/N3", "/B38400"}},
      {"blank arguments give no words", {"tolvo", "", "  "}, {}},
      {"no arguments", {"tolvo"}, {}},
      {"a tab is not a blank", {"tolvo", "1\t/N3"}, {"1\t/N3"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(commandLineWords(static_cast<int>(c.argv.size()), c.argv.data()), c.words) << c.name;
}

TEST(EndProgram, HandlersRunNewestFirstOnceEachAndTheLastCodeWins) {
  Shutdown shutdown;
  Platform seams;
  seams.shutdown = &shutdown;
  ScopedPlatform installed(seams);
  std::vector<int> order;
  registerShutdownHandler([&] { order.push_back(1); });
  registerShutdownHandler([&] {
    order.push_back(2);
    endProgram(7);  // a handler that fails ends the program again
  });
  registerShutdownHandler([&] { order.push_back(3); });
  EXPECT_EQ(runProgramMain([] { endProgram(0); }), 7);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(runProgramMain([] {}), 0);
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(shutdown.endingCode(), 7);
}

// Each set of seams has its own registrations: one installed for a while
// neither runs nor keeps the handlers of the set around it.
TEST(EndProgram, ASetOfSeamsRunsOnlyItsOwnHandlers) {
  Shutdown outer, inner;
  Platform seams;
  seams.shutdown = &outer;
  ScopedPlatform installed(seams);
  std::vector<char> ran;
  registerShutdownHandler([&] { ran.push_back('o'); });
  {
    Platform nested = seams;
    nested.shutdown = &inner;
    ScopedPlatform again(nested);
    registerShutdownHandler([&] { ran.push_back('i'); });
    EXPECT_EQ(runProgramMain([] { endProgram(3); }), 3);
  }
  EXPECT_EQ(ran, std::vector<char>{'i'});
  EXPECT_EQ(runProgramMain([] { endProgram(0); }), 0);
  EXPECT_EQ(ran, (std::vector<char>{'i', 'o'}));
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

// A BBS's descriptor came through the exec, so it is not close-on-exec;
// every descriptor the door opens is, and does not count as handed over.
TEST(LinuxProcessDescriptors, OnlyOnesNotCloseOnExecCountAsHandedOver) {
  LinuxProcess process(0, nullptr, [] {}, [] {});
  int handed = open("/dev/null", O_RDONLY);
  int own = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(handed, 0);
  ASSERT_GE(own, 0);
  EXPECT_TRUE(process.inheritedDescriptorOpen(handed));
  EXPECT_FALSE(process.inheritedDescriptorOpen(own));
  close(handed);
  close(own);
  EXPECT_FALSE(process.inheritedDescriptorOpen(handed)) << "closed since";
  EXPECT_FALSE(process.inheritedDescriptorOpen(-1));
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

namespace fs = std::filesystem;

// body in a child process of its own, since signal handlers belong to the
// whole process: its exit code, or minus the signal that ended it.
int inChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// A stop that comes after the handlers are gone, on the way to the exit,
// must not kill a program that has saved and given up everything; before
// the end has begun their old actions come back.
TEST(SignalHandlers, OnceTheEndHasBegunStopsStayIgnoredUpToTheExit) {
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    EXPECT_EQ(inChild([sig] {
                installSignalHandlers();
                beginBoundedEnd();
                removeSignalHandlers();
                raise(sig);
                return 0;
              }),
              0);
    EXPECT_EQ(inChild([sig] {
                installSignalHandlers();
                removeSignalHandlers();
                raise(sig);
                return 0;
              }),
              -sig);
  }
}

class ProgramStop : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-shell-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The shell and a program it started in the background, each noting the
    // hang-up it gets; neither ends by itself for half a minute.
    std::ofstream(dir_ / "shell.sh")
        << "#!/bin/sh\ncd " << dir_.string() << "\n"
        << "(trap 'echo started > hup-started; exit 0' HUP; sleep 30 & wait) &\n"
        << "trap 'echo shell > hup-shell; exit 0' HUP\n"
        << "echo up > up\n"
        << "sleep 30 & wait\n";
    fs::permissions(dir_ / "shell.sh", fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }
  bool appears(const char* name) {
    for (int i = 0; i < 200 && !fs::exists(dir_ / name); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(dir_ / name);
  }
  fs::path dir_;
};

// A stop while the sysop's shell runs, a signal to the door or the caller's
// line gone, reaches the shell's whole process group as SIGHUP at once, and
// the door has the shell back long before it would have ended by itself.
TEST_F(ProgramStop, AStopPassesAHangUpToTheShellsWholeGroup) {
  for (bool byLine : {false, true}) {
    SCOPED_TRACE(byLine ? "the caller's line hung up" : "SIGTERM to the door");
    for (const char* f : {"up", "hup-shell", "hup-started"}) fs::remove(dir_ / f);
    int code = inChild([&] {
      int line[2];
      if (pipe2(line, O_CLOEXEC) != 0) return 10;
      installSignalHandlers();
      LinuxProcess process(0, nullptr, nullptr, nullptr, nullptr,
                           [&] { return std::vector<int>{line[0]}; });
      std::thread stopper([&] {
        if (!appears("up")) return;
        if (byLine)
          close(line[1]);
        else
          kill(getpid(), SIGTERM);
      });
      const int64_t start = steadyMs();
      bool ran = process.runProgram((dir_ / "shell.sh").string());
      const int64_t took = steadyMs() - start;
      stopper.join();
      if (!ran) return 11;
      if (took > 5000) return 12;
      if (!byLine && takePendingSignal() != SIGTERM) return 13;  // left for the door
      return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(appears("hup-shell"));
    EXPECT_TRUE(appears("hup-started")) << "what the shell started got it too";
  }
}

}  // namespace
}  // namespace tolvo
