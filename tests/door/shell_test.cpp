/*
 * Runs dosShell and checks which program starts, what happens to the port around it and that the
 * screen comes back. The fixture swaps in a process that draws over the local screen and copies
 * the port's call list, which separates the calls made before the program from those made after
 * it. The last test puts a LinuxProcess in its place and runs a script, whose marker file proves
 * that it ran.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "door/hotkeys.h"
#include "door/input.h"
#include "door/shell.h"
#include "platform/linux/process.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

// A program that draws over the whole screen and notes what the port had
// been asked by the time it ran.
class ScribblingProcess : public FakeProcess {
 public:
  explicit ScribblingProcess(RecordingPort& port) : port_(port) {}
  bool runProgram(const std::string& path) override {
    portCallsWhileRunning = port_.calls;
    localScreen().gotoXY(1, 1);
    // Thirty lines scroll a 24-row window past its whole height, so the old text comes back only
    // if dosShell restores it. The drawing happens before the result is returned, so the case that
    // cannot start is drawn over too.
    for (int i = 0; i < 30; ++i) localScreen().writeLine("shell output");
    return FakeProcess::runProgram(path);
  }
  std::vector<std::string> portCallsWhileRunning;

 private:
  RecordingPort& port_;
};

class ShellTest : public DoorTest {
 protected:
  ShellTest() : shell(port) {
    remoteAnsiCaller();
    caller().comPort = 2;
    caller().timeLeft = 60;
    runtime().startMs = 0;  // the fake clock's start
    fake.screen.setWindow(1, 24);
    bindHotKeys();
  }
  ScribblingProcess shell;
  // Declared after shell because it is given a pointer to it: members are destroyed in reverse
  // order, so the platform is put back before shell goes.
  ScopedPlatform withShell{fake.with({.process = &shell})};
};

TEST_F(ShellTest, WhichProgramRuns) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* program;
  } cases[] = {
      {"the program named by COMSPEC", {{"COMSPEC", "/opt/bbs/cmd"}, {"SHELL", "/bin/bash"}},
       "/opt/bbs/cmd"},
      {"without COMSPEC the user's shell", {{"SHELL", "/bin/bash"}}, "/bin/bash"},
      {"an empty COMSPEC counts as none", {{"COMSPEC", ""}, {"SHELL", "/bin/zsh"}}, "/bin/zsh"},
      {"with neither, /bin/sh", {}, "/bin/sh"},
  };
  for (const Case& c : cases) {
    shell.env = c.env;
    shell.programsRun.clear();
    dosShell();
    EXPECT_EQ(shell.programsRun, std::vector<std::string>{c.program}) << c.name;
  }
}

TEST_F(ShellTest, TheLineIsClosedMeanwhileAndTheScreenPutBack) {
  struct Case {
    const char* name;
    bool local, starts;
    std::vector<std::string> callsWhileRunning, callsAfter;
  } cases[] = {
      {"a remote caller's port is closed and reopened", false, true,
       {"drainOutput", "close"}, {"drainOutput", "close", "open 2"}},
      {"a program that cannot start changes nothing", false, false,
       {"drainOutput", "close"}, {"drainOutput", "close", "open 2"}},
      {"a local caller's port is never touched", true, true, {}, {}},
  };
  for (const Case& c : cases) {
    caller().local = c.local;
    shell.runSucceeds = c.starts;
    port.calls.clear();
    fake.screen.clrScr();
    fake.screen.write("the game's screen");
    fake.screen.gotoXY(9, 6);
    std::vector<std::string> before;
    for (int row = 1; row <= 24; ++row) before.push_back(screenRow(fake.screen, row));
    dosShell();
    EXPECT_EQ(shell.portCallsWhileRunning, c.callsWhileRunning) << c.name;
    EXPECT_EQ(port.calls, c.callsAfter) << c.name;
    for (int row = 1; row <= 24; ++row)
      EXPECT_EQ(screenRow(fake.screen, row), before[row - 1]) << c.name << ", row " << row;
    EXPECT_EQ(fake.screen.whereX(), 9) << c.name;
    EXPECT_EQ(fake.screen.whereY(), 6) << c.name;
  }
}

TEST_F(ShellTest, AltDAnnouncesTheShellToTheCaller) {
  shell.env = {{"COMSPEC", "/opt/bbs/cmd"}};
  fake.keyboard.pressExtended(scan::altLetter('D'));
  port.receive("q", 500);
  // Alt-D is handled inside doorGetKey and not returned, so the first key handed back is the
  // caller's q.
  EXPECT_EQ(doorGetKey(), 'q');
  EXPECT_EQ(port.sent, "\r\nSysop dropping to Dos, please stand-by....\r\n");
  EXPECT_EQ(shell.programsRun, std::vector<std::string>{"/opt/bbs/cmd"});
}

TEST_F(ShellTest, ARealScriptRunsThroughTheLinuxProcess) {
  namespace fs = std::filesystem;
  // mkdtemp needs the six trailing X's and replaces them in place, so the string cannot be const
  // and dir may be taken from it only afterwards.
  std::string pattern = ::testing::TempDir() + "tolvo-shell-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const fs::path script = dir / "comspec.sh", marker = dir / "ran";
  fs::remove(marker);
  // The temporary stream closes at the end of this statement, so the script is fully written and
  // no longer open for writing when it is executed.
  std::ofstream(script) << "#!/bin/sh\necho shell-ran > '" << marker.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  const char* saved = std::getenv("COMSPEC");
  // Copied because setenv may invalidate the pointer getenv gave; from then on saved only tells
  // whether COMSPEC existed.
  const std::string savedValue = saved ? saved : "";
  setenv("COMSPEC", script.c_str(), 1);

  int released = 0, reclaimed = 0;
  LinuxProcess real(0, nullptr, [&] { ++released; }, [&] { ++reclaimed; });
  {
    ScopedPlatform withReal(fake.with({.process = &real}));
    dosShell();
  }

  if (saved)
    setenv("COMSPEC", savedValue.c_str(), 1);
  else
    unsetenv("COMSPEC");
  std::ifstream in(marker);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "shell-ran");
  EXPECT_EQ(released, 1);
  EXPECT_EQ(reclaimed, 1);
  EXPECT_EQ(port.calls, (std::vector<std::string>{"drainOutput", "close", "open 2"}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tolvo
