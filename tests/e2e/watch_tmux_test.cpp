// The sysop watching a headless node: the real build/tolvo with a remote
// caller on a pseudo-terminal and no terminal of its own (its own session,
// /dev/null for standard I/O), and the real build/tolvo-watch in tmux as
// the sysop's console.  The test is the caller too, on the master side.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <mutex>
#include <optional>
#include <thread>

#include "e2e/tmux.h"
#include "game/terminal.h"

// Plays both sides of a remote call: a child process runs the door on a pseudo-terminal whose
// master end the test holds as the caller, while tmux runs the watcher as the sysop. SetUp starts
// the door and then a reader thread, which feeds the door's output into a screen model and a byte
// log shared under one mutex. The test types on either side and polls the tmux pane, the caller's
// screen or files in the node directory. The door lives through several viewer runs until Alt-B
// ends it or TearDown kills it.
extern char** environ;

namespace tolvo::e2e {
namespace {

const char kStatus[] = " JOHN SMITH │ Tolvo v1.5 │ Node1 │ 38400b │ ALT-Help │";
const char kHelpStatus[] =
    " ALT-Keys│A=+Time│S=-Time│B=BootUser│D=DOS│C=Chat│I=Info│H=NormStat│";

class WatchedNode : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    // GTEST_SKIP returns only from the base SetUp, so without this check the door would be started
    // with no node directory.
    if (IsSkipped()) return;
    std::ofstream(dir_ / "Tolvo1.CTL") << "BBSTYPE DOORSYS\r\nBBSPATH " << dir_.string()
                                       << "\r\nBBSNAME The Demo Board\r\nTURNS 2\r\n";
    const char* lines[] = {"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "John Smith",
                           "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "60",
                           "GR"};
    std::ofstream doorSys(dir_ / "DOOR.SYS");
    for (const char* l : lines) doorSys << l << "\r\n";
    // Closed by hand because the stream lives to the end of SetUp: the lines must be on disk
    // before the door starts.
    doorSys.close();
    std::ofstream(dir_ / "shell.sh") << "#!/bin/sh\necho ran > shell-ran.txt\n";
    fs::permissions(dir_ / "shell.sh", fs::perms::owner_all);

    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
    // Raw mode is set before the door starts, so the line neither echoes the caller's typing back
    // to the master nor translates carriage returns.
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    door_ = startDoor(name);
    close(slave);
    ASSERT_GT(door_, 0);
    // Started only after the fork in startDoor, so the child is copied from a process in which
    // this thread does not yet exist.
    reader_ = std::thread([this] { readCaller(); });
  }
  void TearDown() override {
    // doorExit sets door_ to -1 once it has reaped the child. The check matters, because kill with
    // pid -1 would signal every process the user may signal.
    if (door_ > 0) {
      kill(door_, SIGKILL);
      waitpid(door_, nullptr, 0);
    }
    // The reader polls master_, so it is joined before the descriptor is closed. Its 50 ms poll
    // timeout lets it notice the flag even when the door is silent.
    stopReading_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
    TmuxTest::TearDown();
  }

  // The door headless: its own session, no controlling terminal.
  pid_t startDoor(const std::string& line) {
    std::vector<std::string> env{"TOLVO_COM1=" + line, "COMSPEC=" + (dir_ / "shell.sh").string()};
    // Inherited TOLVO_COM and COMSPEC settings are dropped, so the two set above are the only ones
    // the door can find.
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("TOLVO_COM", 0) != 0 && std::string(*e).rfind("COMSPEC=", 0) != 0)
        env.emplace_back(*e);
    std::vector<char*> envp;
    // envp points into the strings of env, so env must not grow or change from here until execve.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string dir = dir_.string();
    pid_t pid = fork();
    if (pid != 0) return pid;
    setsid();
    int null = open("/dev/null", O_RDWR);
    // _exit leaves the child without flushing stdio buffers or running exit handlers copied from
    // the test process.
    if (null < 0 || chdir(dir.c_str()) != 0) _exit(127);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    // If the door kept a copy of the master, the line would not hang up when the test closes its
    // own.
    close(master_);
    char* argv[] = {const_cast<char*>(TOLVO_BINARY), const_cast<char*>("1"), nullptr};
    execve(TOLVO_BINARY, argv, envp.data());
    _exit(127);
  }

  // The caller's terminal, read all along so the door is never held up.
  void readCaller() {
    while (!stopReading_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) continue;
      char buf[8192];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard<std::mutex> lock(callerMutex_);
      callerScreen_.feed(std::string_view(buf, static_cast<size_t>(n)));
      callerBytes_.append(buf, static_cast<size_t>(n));
    }
  }
  bool callerSees(const std::string& text) {
    // The lock is taken anew for each poll, so the reader can add output in between. Rows are
    // searched one by one, so text that wraps onto a second row is not found.
    return eventually([&] {
      std::lock_guard<std::mutex> lock(callerMutex_);
      for (int row = 1; row <= Terminal::kRows; ++row)
        if (callerScreen_.text(1, row, Terminal::kCols).find(text) != std::string::npos) return true;
      return false;
    });
  }
  std::string callerBytes() {
    std::lock_guard<std::mutex> lock(callerMutex_);
    return callerBytes_;
  }
  void callerTypes(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // tolvo-watch 1 in a fresh tmux window; afterwards its exit code is in
  // watch-exit.txt and the terminal's settings in stty.txt.
  void startViewer() {
    stop();
    session_ = "tolvo-watch-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++runs_);
    // pane() pads or cuts its result to rows_, so this must match the window's height.
    rows_ = 25;
    // Left over from an earlier viewer, these files would satisfy waitForFile and terminalNormal
    // at once.
    for (const char* f : {"watch-exit.txt", "stty.txt"}) fs::remove(dir_ / f);
    std::string cmd = "cd " + dir_.string() + " && " + TOLVO_WATCH_BINARY +
                      " 1; echo $? > watch-exit.txt; stty -a > stty.txt; sleep 60";
    ASSERT_EQ(std::system((tmux() + "new-session -d -s " + session_ + " -x 80 -y 25 '" + cmd + "'")
                              .c_str()),
              0);
  }
  // tolvo-watch with these arguments and no terminal: its output and code.
  std::pair<std::string, int> viewerOutput(const std::string& args) {
    // run returns only output, so the shell appends the code: "Node 1 already watched\nexit 1\n"
    // splits into the message with its newline and 1. rfind takes the last "exit ", so the same
    // word in the output does no harm.
    std::string out = run("cd " + dir_.string() + " && " + TOLVO_WATCH_BINARY + " " + args +
                          " 2>&1; echo \"exit $?\"");
    size_t at = out.rfind("exit ");
    return {out.substr(0, at), std::stoi(out.substr(at + 5))};
  }
  int minutesShown() {
    int minutes = 0, seconds = 0;
    if (std::sscanf(rowText(pane(), 25, 72, 8).c_str(), "%d:%d", &minutes, &seconds) != 2) return -1;
    return minutes;
  }
  bool doorRunning() { return waitpid(door_, nullptr, WNOHANG) == 0; }
  // A normal exit gives its code, death by a signal the negated number, so SIGKILL gives -9. The
  // result stays empty if the door outlasts the wait.
  std::optional<int> doorExit() {
    std::optional<int> code;
    eventually([&] {
      int status = 0;
      if (waitpid(door_, &status, WNOHANG) != door_) return false;
      door_ = -1;
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      return true;
    });
    return code;
  }

  int master_ = -1;
  pid_t door_ = -1;
  std::thread reader_;
  std::atomic<bool> stopReading_{false};
  std::mutex callerMutex_;
  Terminal callerScreen_;
  // Everything the caller was ever sent, including text since erased from callerScreen_.
  std::string callerBytes_;
};

TEST_F(WatchedNode, TheSysopWatchesAHeadlessDoorWithEveryKeyButTheShell) {
  ASSERT_TRUE(callerSees("Press S to see the current Scores or ENTER to start playing Tolvo:"));
  ASSERT_TRUE(eventually([&] { return fs::exists(dir_ / "tolvo1.sock"); }));
  auto [listing, listed] = viewerOutput("");
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(listing.rfind("Node 1: JOHN SMITH, ", 0), 0u) << listing;

  startViewer();
  ASSERT_TRUE(waitForText("Ctrl-] then q leaves.")) << run(tmux() + "capture-pane -p -t " + session_);
  ASSERT_TRUE(waitFor(1, 25, kStatus));
  EXPECT_TRUE(waitFor(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:"));
  EXPECT_NE(paneWithColours().find("\x1b[91mPress "), std::string::npos) << "in the door's colours";

  auto [busy, busyCode] = viewerOutput("1");
  EXPECT_EQ(busy, "Node 1 already watched\n");
  EXPECT_EQ(busyCode, 1);

  keys("M-h");
  EXPECT_TRUE(waitFor(1, 25, kHelpStatus));
  keys("M-h");
  EXPECT_TRUE(waitFor(1, 25, kStatus));
  // A default xterm's Alt-h: the meta character, in UTF-8 and as one byte.
  type("è");
  EXPECT_TRUE(waitFor(1, 25, kHelpStatus));
  keys("-H e8");
  EXPECT_TRUE(waitFor(1, 25, kStatus));
  int before = -1;
  // The lambda keeps the reading that passed. An unreadable field gives -1 and is polled again.
  ASSERT_TRUE(eventually([&] { return (before = minutesShown()) > 50; })) << rowText(pane(), 25, 1, 80);
  keys("M-a");
  EXPECT_TRUE(eventually([&] { return minutesShown() == before + 2; }));

  keys("M-d");
  EXPECT_TRUE(waitForText("No shell for a watcher: Alt-D works only at the door's own console."));
  // Checked after the refusal has appeared, when the key has been handled. shell.sh, the door's
  // COMSPEC, would have left this file.
  EXPECT_FALSE(fs::exists(dir_ / "shell-ran.txt"));
  EXPECT_TRUE(doorRunning());

  keys("M-c");
  ASSERT_TRUE(waitForText("Chat mode enabled. ESC exits."));
  EXPECT_TRUE(callerSees("Chat mode enabled. ESC exits."));
  type("hello caller, voilà");  // in chat the à is a letter, not Alt-A
  EXPECT_TRUE(waitForText("hello caller, voilà"));
  EXPECT_TRUE(callerSees("hello caller"));
  callerTypes(" and hi sysop");
  EXPECT_TRUE(waitForText("hello caller, voilà and hi sysop"));
  keys("Escape");
  EXPECT_TRUE(waitGone("Chat mode enabled."));
  EXPECT_EQ(callerBytes().find("No shell"), std::string::npos) << "the refusal is the sysop's alone";

  // Leaving touches nothing at the door.
  keys("C-]");
  keys("q");
  EXPECT_EQ(waitForFile("watch-exit.txt"), "0");
  EXPECT_TRUE(terminalNormal());
  EXPECT_TRUE(waitForText("Left node 1; the door goes on."));
  EXPECT_TRUE(doorRunning());
  EXPECT_TRUE(fs::exists(dir_ / "tolvo1.sock"));
  // The caller's Enter must still move the game on with no viewer attached.
  callerTypes("\r");
  EXPECT_TRUE(callerSees("Quit, PickNewCard or ENTER to Begin:"));

  // Back again: the whole screen at once.
  startViewer();
  ASSERT_TRUE(waitFor(21, 24, "Quit, PickNewCard or ENTER to Begin:"));
  EXPECT_TRUE(waitFor(1, 25, kStatus));

  // A terminal made smaller is told to the door, which draws only what fits.
  auto resize = [&](int rows) {
    std::system((tmux() + "resize-window -t " + session_ + " -x 80 -y " + std::to_string(rows)).c_str());
    // Keeps pane() in step with the new height, so row 20 is the last row it returns after the
    // shrink.
    rows_ = rows;
  };
  resize(20);
  EXPECT_TRUE(waitGone("JOHN SMITH │ Tolvo"));
  EXPECT_TRUE(waitFor(2, 20, "Num Marked:"));
  resize(25);
  EXPECT_TRUE(waitFor(1, 25, kStatus));

  // Alt-B ends the call.
  keys("M-b");
  EXPECT_EQ(doorExit(), std::optional<int>(0));
  EXPECT_EQ(waitForFile("watch-exit.txt"), "0");
  EXPECT_TRUE(waitForText("The door on node 1 has ended."));
  EXPECT_TRUE(terminalNormal());
  EXPECT_FALSE(fs::exists(dir_ / "tolvo1.sock"));
  EXPECT_FALSE(fs::exists(dir_ / "tolvouse.flg"));
}

}  // namespace
}  // namespace tolvo::e2e
