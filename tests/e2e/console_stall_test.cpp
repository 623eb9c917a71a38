// The sysop's terminal that stops taking output (a hung ssh session, a
// terminal held by XOFF) must not hold up the game: the real program in a
// local run, its controlling terminal a pty whose output is stopped and
// never read, still takes its keys, plays to the end, saves and exits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tolvo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(StalledConsole, AGameGoesOnWhileTheSysopsTerminalTakesNothing) {
  char tmpl[] = "/tmp/tolvo-stall-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  std::ofstream(dir / "Tolvo1.CTL") << "BBSTYPE LOCAL\r\nBBSNAME The Demo Board\r\nTURNS 1\r\n";

  int master = -1;
  char slaveName[256] = {};
  winsize size{25, 80, 0, 0};
  pid_t pid = forkpty(&master, slaveName, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm", 1);
    execl(TOLVO_BINARY, TOLVO_BINARY, "/L", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Output stopped at the terminal, as XOFF does: every byte the door writes
  // to it waits there, and the test reads none of them.
  int slave = open(slaveName, O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);

  auto type = [&](const std::string& keys) {
    std::this_thread::sleep_for(700ms);
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  };
  type("Jane Doe\r");  // the local logon
  type("\r");          // the title
  type("\r");          // begin
  type("q");           // quit the game
  type("\r");          // to the scores
  type("\r");          // back to the board

  int status = -1;
  auto deadline = std::chrono::steady_clock::now() + 25s;
  while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  bool ended = waitpid(pid, &status, WNOHANG) != 0 || WIFEXITED(status);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(slave);
  close(master);
  ASSERT_TRUE(ended) << "the door waited for the sysop's terminal";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::exists(dir / "tolvo.dat")) << "the game was saved";
  EXPECT_FALSE(fs::exists(dir / "tolvouse.flg"));
  std::ifstream log(dir / "tolvo.log");
  std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("start: JANE DOE"), std::string::npos) << all;
  EXPECT_NE(all.find("end: normal"), std::string::npos) << all;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tolvo::e2e
