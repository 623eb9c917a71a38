// The real program with a remote caller: build/tolvo 1 in a fresh node
// directory, its line on a pseudo-terminal through either driver, its own
// terminal /dev/null so no local screen is drawn.  The test is the caller
// on the master side: it reads the caller's screen through a small ANSI
// model, plays with its own keys and hangs up in the middle of a game.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/terminal.h"

extern char** environ;

namespace tolvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Bounds only, so that a fault fails the test instead of hanging it.
constexpr auto kStepLimit = std::chrono::seconds(15);
constexpr auto kExitLimit = std::chrono::seconds(5);

struct Setup {
  const char* name;
  bool internal;      // INTERNAL in the control file, else the FOSSIL default
  bool byDescriptor;  // TOLVO_COM1=fd:N rather than the slave's path
  friend void PrintTo(const Setup& s, std::ostream* os) { *os << s.name; }
};

class RemotePlay : public ::testing::TestWithParam<Setup> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-remote-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ / "Tolvo1.CTL")
        << "BBSTYPE DOORSYS\r\nBBSPATH " << dir_.string() << "\r\nBBSNAME The Demo Board\r\n"
        << "TURNS 2\r\n" << (GetParam().internal ? "INTERNAL\r\n" : "");
    const char* lines[] = {"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "John Smith",
                           "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "60",
                           "GR"};
    std::ofstream doorSys(dir_ / "DOOR.SYS");
    for (const char* l : lines) doorSys << l << "\r\n";
    doorSys.close();

    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);  // no echo, whatever the caller sends before the door opens the line
    tcsetattr(slave, TCSANOW, &t);
    std::string line = GetParam().byDescriptor ? "fd:" + std::to_string(slave) : name;
    child_ = start("TOLVO_COM1=" + line, slave);
    close(slave);
    ASSERT_GT(child_, 0);
  }

  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    hangUp();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // The door in its own session (no controlling terminal, so /dev/tty is
  // not the test's), the node directory as its working directory.
  pid_t start(const std::string& comVariable, int slave) {
    std::vector<std::string> env{comVariable};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("TOLVO_COM", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string dir = dir_.string();
    pid_t pid = fork();
    if (pid != 0) return pid;
    setsid();
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    close(master_);
    if (!GetParam().byDescriptor) close(slave);
    char* argv[] = {const_cast<char*>(TOLVO_BINARY), const_cast<char*>("1"), nullptr};
    execve(TOLVO_BINARY, argv, envp.data());
    _exit(127);
  }

  // Takes in what the door has sent within the next ms milliseconds.
  void pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return;
    char buf[8192];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return;
    received_.append(buf, static_cast<size_t>(n));
    screen_.feed(std::string_view(buf, static_cast<size_t>(n)));
  }
  bool until(const std::function<bool()>& done) {
    for (auto end = Clock::now() + kStepLimit; Clock::now() < end;) {
      if (done()) return true;
      pump(100);
    }
    return done();
  }
  bool shows(int col, int row, const std::string& text) {
    return until([&] { return screen_.text(col, row, text.size()) == text; });
  }
  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void hangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  std::optional<int> exitCode() {
    for (auto end = Clock::now() + kExitLimit; Clock::now() < end;) {
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        child_ = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return -WTERMSIG(status);
      }
      usleep(20'000);
    }
    return std::nullopt;
  }
  bool markerAt(int col, int row) { return screen_.at(7 * col + 15, 2 * row + 12).ch == '\xB1'; }

  fs::path dir_;
  int master_ = -1;
  pid_t child_ = -1;
  std::string received_;
  Terminal screen_;
};

TEST_P(RemotePlay, ACallerPlaysAGameAndHangsUpInTheNext) {
  const std::string reset = "\x1b[0;37;40m\x1b[40m";
  ASSERT_TRUE(until([&] { return received_.size() >= reset.size(); }));
  EXPECT_EQ(received_.substr(0, reset.size()), reset);
  ASSERT_TRUE(shows(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:"));
  EXPECT_EQ(screen_.text(3, 19, 16), "Tolvo bingo door");
  EXPECT_EQ(screen_.text(36, 16, 4), "v1.5");

  type("\r");
  ASSERT_TRUE(shows(21, 24, "Quit, PickNewCard or ENTER to Begin:"));
  EXPECT_EQ(screen_.text(2, 17, 1), "1") << "games left after this one";
  type("\r");
  ASSERT_TRUE(shows(29, 9, "BALL PICKED IS: "));
  ASSERT_TRUE(shows(2, 19, "1"));
  ASSERT_TRUE(until([&] { return markerAt(1, 1); }));
  type("\x1b[C");  // right
  ASSERT_TRUE(until([&] { return markerAt(2, 1) && !markerAt(1, 1); }));
  type("\x1b[B");  // down
  ASSERT_TRUE(until([&] { return markerAt(2, 2) && !markerAt(2, 1); }));
  type("\r ");  // mark, then the next ball at once
  ASSERT_TRUE(shows(2, 19, "2"));
  type("q");
  ASSERT_TRUE(shows(27, 24, "Play Another Game(Y/N)? "));

  type("y");
  ASSERT_TRUE(until([&] {
    return screen_.text(2, 17, 1) == "0" &&
           screen_.text(21, 24, 36) == "Quit, PickNewCard or ENTER to Begin:";
  }));
  type("\r");
  ASSERT_TRUE(shows(2, 19, "1"));
  ASSERT_TRUE(until([&] { return markerAt(1, 1); }));
  int score = std::stoi(screen_.text(2, 13, 5));

  hangUp();  // in the middle of the second game's first ball
  EXPECT_EQ(exitCode(), std::optional<int>(0));
  EXPECT_FALSE(fs::exists(dir_ / "tolvouse.flg"));
  std::ifstream in(dir_ / "tolvo.dat", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<ScoreRecord> recs;
  ASSERT_TRUE(decodeScores(bytes, recs));
  // The two months' best, then this month's one caller: both turns used,
  // the interrupted game included, and the points as last shown.
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[2].name(), "JOHN SMITH");
  EXPECT_EQ(recs[2].turns, 0);
  EXPECT_EQ(recs[2].score, score);
}

INSTANTIATE_TEST_SUITE_P(Drivers, RemotePlay,
                         ::testing::Values(Setup{"FossilByPath", false, false},
                                           Setup{"InternalByDescriptor", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvo
