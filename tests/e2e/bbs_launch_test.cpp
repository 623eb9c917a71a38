// The door started as each Linux BBS in the README starts it: a caller
// plays to the begin prompt, the sysop's keys stay out of the caller's
// reach, nothing of the sysop's console reaches the caller, and every way
// the caller can go ends the run with the game free for the next one.
#include <gtest/gtest.h>

#include "e2e/bbslaunch.h"
#include "game/game.h"
#include "platform/linux/signals.h"

namespace tolvo::e2e {
namespace {

const BbsLaunch kLaunches[] = {
    {"SynchronetStdio", Reach::Pty, "", "DOOR32.SYS", door32("0", "-1")},
    {"SynchronetSocket", Reach::Socket, "TELNET OFF\r\n", "DOOR32.SYS", door32("2", "%H")},
    {"EnigmaStdio", Reach::Pty, "", "door32.sys", door32("2", "-1", "546")},
    {"WwivStdioBinary", Reach::Pty, "LINE STDIO\r\nTELNET ON\r\n", "door32.sys",
     door32("0", "9", "1800"), true, true},
    {"WwivSocket", Reach::Socket, "", "door32.sys", door32("0", "%H", "1800"), false, true},
    {"MysticStdio", Reach::Pty, "", "door32.sys", door32("2", "1")},
    {"EnvySocket", Reach::PtyAndSocket, "", "door32.sys", door32("0", "%H"), true, true},
    {"MaximusSocket", Reach::Socket, "", "door32.sys", door32("2", "%H"), false, true},
    // The door's terminal named as the line by hand: the same device, so no console.
    {"DescriptorZeroOnItsOwnPty", Reach::Pty, "", "door32.sys", door32("2", "-1"), false, false,
     "TOLVO_COM1=fd:0"},
};

// The card's numbers, the marker left out.
std::string card(const Terminal& t) {
  std::string s;
  for (int row = 13; row <= 22; ++row) s += t.text(21, row, 37) + "\n";
  for (char& c : s)
    if (c == '\xB1') c = ' ';
  return s;
}

bool anywhere(const Terminal& t, const std::string& text) {
  for (int row = 1; row <= Terminal::kRows; ++row)
    if (t.text(1, row, Terminal::kCols).find(text) != std::string::npos) return true;
  return false;
}

// Pieces of the sysop's console: its UTF-8 frames and blocks, the status line.
void expectNoConsoleBytes(const std::string& stream) {
  for (const char* piece : {"\xE2\x94", "\xE2\x95", "\xE2\x96", "ALT-Help", "Chat mode"})
    EXPECT_EQ(stream.find(piece), std::string::npos) << "console bytes: " << piece;
}

class BbsLaunchTest : public ::testing::TestWithParam<BbsLaunch> {};

TEST_P(BbsLaunchTest, ACallerPlaysAndNoSysopKeyOrConsoleByteCrossesTheLine) {
  const BbsLaunch& launch = GetParam();
  BbsLauncher bbs(launch);
  ASSERT_TRUE(bbs.start());
  ASSERT_TRUE(bbs.shows(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:"));
  EXPECT_TRUE(fs::exists(bbs.dir() / "tolvouse.flg"));
  // A telnet client's negotiation must not answer the prompt: the S after it does.
  if (launch.telnetCaller) bbs.type(kTelnetOpening);
  bbs.type("s");
  ASSERT_TRUE(bbs.until([&] { return anywhere(bbs.screen(), "Press ENTER to start playing Tolvo"); }));
  bbs.type("\r");
  ASSERT_TRUE(bbs.shows(21, 24, "Quit, PickNewCard or ENTER to Begin:"));
  std::string dealt = card(bbs.screen());

  // A resize to 81 columns reads as Q, to 80 as P, if telnet gets through.
  if (launch.telnetCaller) bbs.type(kTelnetResizes);
  bbs.type("\x1b" "d\x1b" "b\x1b" "c");  // Alt-D, Alt-B and Alt-C as a terminal sends them
  bbs.type("\r");
  EXPECT_TRUE(bbs.shows(2, 19, "1")) << "the first ball is drawn";
  EXPECT_EQ(card(bbs.screen()), dealt) << "a new card was picked";
  EXPECT_FALSE(fs::exists(bbs.dir() / "shell-ran.txt")) << "the caller started the sysop's shell";
  EXPECT_TRUE(bbs.running()) << "the caller's ESC b booted the caller";
  expectNoConsoleBytes(bbs.received());
  EXPECT_EQ(bbs.ptyOnly(), "") << "the door wrote on its own terminal, which Envy passes on";

  bbs.closeCaller();
  EXPECT_EQ(bbs.exitCode(), std::optional<int>(0));
  EXPECT_FALSE(fs::exists(bbs.dir() / "tolvouse.flg"));
}

INSTANTIATE_TEST_SUITE_P(Bbses, BbsLaunchTest, ::testing::ValuesIn(kLaunches),
                         [](const auto& info) { return std::string(info.param.name); });

// The door sets the caller's pty raw for the visit; the BBS must get it
// back as it handed it over, or its own prompts after the door come out
// wrong (no echo, no line editing).
TEST(BbsLine, TheBbsGetsThePtyBackAsItHandedItOver) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios handed{};
  ASSERT_EQ(tcgetattr(slave, &handed), 0);  // what openpty gives, as the launcher's pty has
  close(master);
  close(slave);

  BbsLauncher bbs(kLaunches[0]);  // Synchronet's stdio door on a cooked pty
  ASSERT_TRUE(bbs.start());
  ASSERT_TRUE(bbs.shows(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:"));
  std::optional<termios> during = bbs.ptySettings();
  ASSERT_TRUE(during);
  EXPECT_EQ(during->c_lflag & ICANON, 0u) << "the door plays on a raw line";
  bbs.signal(SIGTERM);
  EXPECT_EQ(bbs.exitCode(), std::optional<int>(0));
  std::optional<termios> after = bbs.ptySettings();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->c_lflag, handed.c_lflag);
  EXPECT_EQ(after->c_iflag, handed.c_iflag);
  EXPECT_EQ(after->c_oflag, handed.c_oflag);
  const tcflag_t keepDtr = ~static_cast<tcflag_t>(HUPCL);  // DTR stays up, as ever
  EXPECT_EQ(after->c_cflag & keepDtr, handed.c_cflag & keepDtr);
  EXPECT_EQ(after->c_cc[VMIN], handed.c_cc[VMIN]);
  EXPECT_EQ(after->c_cc[VTIME], handed.c_cc[VTIME]);
}

TEST(BbsHangUp, EveryWayTheCallerGoesFreesTheGameAndKeepsTheScore) {
  enum class Action { ClosePty, CloseSocket, Hup, HupThenTerm, HupTwice };
  struct Case {
    const char* name;
    const BbsLaunch& launch;
    Action action;
  } cases[] = {
      {"the pty closed", kLaunches[0], Action::ClosePty},
      {"SIGHUP", kLaunches[0], Action::Hup},
      {"SIGHUP then SIGTERM at once", kLaunches[0], Action::HupThenTerm},
      {"SIGHUP twice", kLaunches[0], Action::HupTwice},
      {"the socket closed", kLaunches[7], Action::CloseSocket},
      {"SIGHUP then SIGTERM at once on a socket line", kLaunches[7], Action::HupThenTerm},
      {"SIGHUP twice under ENiGMA", kLaunches[2], Action::HupTwice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsLauncher bbs(c.launch);
    ASSERT_TRUE(bbs.start());
    ASSERT_TRUE(bbs.shows(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:"));
    bbs.type("\r");
    ASSERT_TRUE(bbs.shows(21, 24, "Quit, PickNewCard or ENTER to Begin:"));
    bbs.type("\r");
    ASSERT_TRUE(bbs.shows(2, 19, "1")) << "the first ball is drawn";
    switch (c.action) {
      case Action::ClosePty: bbs.closePty(); break;
      case Action::CloseSocket: bbs.closeSocket(); break;
      case Action::Hup: kill(bbs.pid(), SIGHUP); break;
      case Action::HupThenTerm:
        kill(bbs.pid(), SIGHUP);
        kill(bbs.pid(), SIGTERM);
        break;
      case Action::HupTwice:
        kill(bbs.pid(), SIGHUP);
        kill(bbs.pid(), SIGHUP);
        break;
    }
    EXPECT_EQ(bbs.exitCode(), std::optional<int>(0));
    EXPECT_FALSE(fs::exists(bbs.dir() / "tolvouse.flg"));
    std::ifstream in(bbs.dir() / "tolvo.dat", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<ScoreRecord> recs;
    ASSERT_TRUE(decodeScores(bytes, recs));
    ASSERT_EQ(recs.size(), 3u) << "the interrupted game was not saved";
    EXPECT_EQ(recs[2].name(), "JOHN SMITH");
    EXPECT_EQ(recs[2].turns, 1) << "the interrupted game costs its turn";
  }
}

TEST(BbsHangUp, ACallerWhoStopsReadingCannotHoldTheEndPastItsDeadline) {
  // Standard output a one-page pipe nobody reads: the play screen fills it
  // and the door waits to write.  SIGHUP and SIGTERM then: the wait gives up
  // at the end's deadline, not after its minute, and the game is freed.
  BbsLaunch launch{"StdioPipes", Reach::Pipes, "LINE STDIO\r\n", "door32.sys", door32("2", "-1")};
  BbsLauncher bbs(launch);
  ASSERT_TRUE(bbs.start());
  // Nothing of the door's is read: its title and play screen are more than the pipe holds.
  for (int i = 0; i < 500 && !fs::exists(bbs.dir() / "tolvouse.flg"); ++i) usleep(20'000);
  ASSERT_TRUE(fs::exists(bbs.dir() / "tolvouse.flg"));
  bbs.type("\r");
  usleep(200'000);  // lets the door start the play screen: its writes then wait
  auto sent = std::chrono::steady_clock::now();
  kill(bbs.pid(), SIGHUP);
  kill(bbs.pid(), SIGTERM);
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(bbs.pid(), &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - sent < std::chrono::seconds(12))
    usleep(20'000);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  ASSERT_EQ(done, bbs.pid()) << "still running after " << seconds << " s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_GT(seconds, kEndWritesMs / 1000.0 - 1) << "the door was not waiting to write";
  EXPECT_LT(seconds, kEndLimitSeconds);
  EXPECT_FALSE(fs::exists(bbs.dir() / "tolvouse.flg"));
}

}  // namespace
}  // namespace tolvo::e2e
