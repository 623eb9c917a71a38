// The door started as each Linux BBS in the README starts it, from the
// README's own recipe: a caller plays to the begin prompt on a right
// screen, the sysop's keys stay out of the caller's reach, nothing of the
// sysop's console reaches the caller, and every way the caller can go ends
// the run with the game free for the next one.  Then what the real boards
// showed: WWIV's pump, folder and seconds; ENiGMA½'s translation and its
// menu drawn the moment the door ends.
#include <gtest/gtest.h>
#include <sys/un.h>

#include "e2e/bbslaunch.h"
#include "game/game.h"
#include "platform/line/charset.h"
#include "platform/linux/signals.h"

namespace tolvo::e2e {
namespace {

using Kind = Terminal::Kind;

const BbsLaunch kSynchronetStdio{"SynchronetStdio", Reach::Pty, "DOOR32.SYS", door32("0", "-1")};
const BbsLaunch kEnigma{"EnigmaStdio",  Reach::Pty,  "door32.sys",
                        door32("2", "-1", "546", "Tolvo Test Board"), StartIn::RecipeCwd,
                        Pump::EnigmaUtf8, Kind::Xterm};
const BbsLaunch kWwivChainStdio{"WwivChainStdio",   Reach::Pty,        "chain.txt", chainTxt(),
                                StartIn::BbsFolder, Pump::WwivOneByte, Kind::Xterm};
const BbsLaunch kWwivSocket{"WwivSocket",       Reach::PtyAndSocketIn,
                            "door32.sys",       door32("0", "%H", "600", "WWIV 5.9.0", "\n"),
                            StartIn::BbsFolder, Pump::Straight,
                            Kind::Xterm,        false,
                            true};
const BbsLaunch kMaximus{"MaximusSocket",  Reach::Socket, "door32.sys", door32("2", "%H"),
                         StartIn::BbsFolder, Pump::Straight, Kind::Xterm, false, true};

const BbsLaunch kLaunches[] = {
    kSynchronetStdio,
    {"SynchronetSocket", Reach::Socket, "DOOR32.SYS", door32("2", "%H"), StartIn::DoorFolder,
     Pump::Straight, Kind::Xterm},
    kEnigma,
    kWwivChainStdio,
    {"WwivChainSocket", Reach::PtyAndSocketIn, "chain.txt", chainTxt(), StartIn::BbsFolder,
     Pump::Straight, Kind::Xterm, false, true},
    kWwivSocket,
    {"WwivEventBinary", Reach::Pty, "door32.sys", door32("0", "9", "600", "WWIV 5.9.0", "\n"),
     StartIn::BbsFolder, Pump::Straight, Kind::Xterm, true, true},
    {"MysticStdio", Reach::Pty, "door32.sys", door32("2", "1"), StartIn::BbsFolder},
    {"EnvySocket", Reach::PtyAndSocket, "door32.sys", door32("0", "%H"), StartIn::BbsFolder,
     Pump::Straight, Kind::Xterm, true, true},
    kMaximus,
    // The door's terminal named as the line by hand: the same device, so no console.
    {"DescriptorZeroOnItsOwnPty", Reach::Pty, "door32.sys", door32("2", "-1"), StartIn::DoorFolder,
     Pump::Straight, Kind::AnsiBbs, false, false, "TOLVO_COM1=fd:0", "BBSNAME The Demo Board\r\n"},
};

const char kMenu[] = "Press S to see the current Scores or ENTER to start playing Tolvo:";
const char kBegin[] = "Quit, PickNewCard or ENTER to Begin:";

// The card's numbers, the marker left out.
std::string card(const Terminal& t) {
  std::string s;
  for (int row = 13; row <= 22; ++row) s += t.text(21, row, 37) + "\n";
  for (char& c : s)
    if (c == '\xB1') c = ' ';
  return s;
}

// The door writes UTF-8 when the caller's terminal takes it.
bool doorWritesUtf8(const BbsLauncher& bbs, const BbsLaunch& launch) {
  const std::string& c = bbs.control();
  return c.find("CHARSET UTF8") != std::string::npos ||
         (c.find("CHARSET AUTO") != std::string::npos && launch.callerTerminal == Kind::Xterm);
}

// Pieces of the sysop's console in the door's output: its status line, and
// for a door writing code page 437 its UTF-8 frames and blocks.
void expectNoConsoleBytes(const std::string& stream, bool utf8Door) {
  for (const char* piece : {"ALT-Help", "Chat mode", "Node1 \xE2\x94\x82"})
    EXPECT_EQ(stream.find(piece), std::string::npos) << "console bytes: " << piece;
  if (utf8Door) return;
  for (const char* piece : {"\xE2\x94", "\xE2\x95", "\xE2\x96"})
    EXPECT_EQ(stream.find(piece), std::string::npos) << "console bytes: " << piece;
}

class BbsLaunchTest : public ::testing::TestWithParam<BbsLaunch> {};

TEST_P(BbsLaunchTest, ACallerPlaysAndNoSysopKeyOrConsoleByteCrossesTheLine) {
  const BbsLaunch& launch = GetParam();
  BbsLauncher bbs(launch);
  ASSERT_TRUE(bbs.start());
  ASSERT_TRUE(bbs.shows(1, 22, kMenu)) << "the title on a right screen: " << bbs.received().size()
                                       << " bytes";
  EXPECT_TRUE(fs::exists(bbs.dir() / "tolvouse.flg"));
  // A telnet client's negotiation must not answer the prompt: the S after it does.
  if (launch.telnetCaller) bbs.type(kTelnetOpening);
  bbs.type("s");
  ASSERT_TRUE(bbs.until([&] { return bbs.anywhere("Press ENTER to start playing Tolvo"); }));
  bbs.type("\r");
  ASSERT_TRUE(bbs.shows(21, 24, kBegin));
  EXPECT_TRUE(bbs.shows(29, 9, "BALL PICKED IS:")) << "the play screen in its rows";
  std::string dealt = card(bbs.screen());

  // A resize to 81 columns reads as Q, to 80 as P, if telnet gets through.
  if (launch.telnetCaller) bbs.type(kTelnetResizes);
  bbs.type("\x1b" "d\x1b" "b\x1b" "c");  // Alt-D, Alt-B and Alt-C as a terminal sends them
  bbs.type("\xC3\xA4\xC3\xA2\xE8");      // and as an xterm's meta characters: ä, â, an 8-bit è
  bbs.type("\r");
  EXPECT_TRUE(bbs.shows(2, 19, "1")) << "the first ball is drawn";
  EXPECT_EQ(card(bbs.screen()), dealt) << "a new card was picked";
  EXPECT_FALSE(fs::exists(bbs.shellMark())) << "the caller started the sysop's shell";
  EXPECT_TRUE(bbs.running()) << "the caller's keys booted the caller";
  expectNoConsoleBytes(bbs.fromDoor(), doorWritesUtf8(bbs, launch));
  EXPECT_EQ(bbs.ptyOnly(), "") << "the door wrote on its own terminal, which the BBS passes on or owns";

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

  BbsLauncher bbs(kSynchronetStdio);  // Synchronet's stdio door on a cooked pty
  ASSERT_TRUE(bbs.start());
  ASSERT_TRUE(bbs.shows(1, 22, kMenu));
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
      {"the pty closed", kSynchronetStdio, Action::ClosePty},
      {"SIGHUP", kSynchronetStdio, Action::Hup},
      {"SIGHUP then SIGTERM at once", kSynchronetStdio, Action::HupThenTerm},
      {"SIGHUP twice", kSynchronetStdio, Action::HupTwice},
      {"the socket closed", kMaximus, Action::CloseSocket},
      {"SIGHUP then SIGTERM at once on a socket line", kMaximus, Action::HupThenTerm},
      {"SIGHUP twice under ENiGMA", kEnigma, Action::HupTwice},
      {"WWIV closes the pty of a stdio chain", kWwivChainStdio, Action::ClosePty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsLauncher bbs(c.launch);
    ASSERT_TRUE(bbs.start());
    ASSERT_TRUE(bbs.shows(1, 22, kMenu));
    bbs.type("\r");
    ASSERT_TRUE(bbs.shows(21, 24, kBegin));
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
    EXPECT_EQ(recs[2].turns, bbs.turnsPerDay() - 1) << "the interrupted game costs its turn";
  }
}

TEST(BbsHangUp, ACallerWhoStopsReadingCannotHoldTheEndPastItsDeadline) {
  // Standard output a one-page pipe nobody reads: the play screen fills it
  // and the door waits to write.  SIGHUP and SIGTERM then: the wait gives up
  // at the end's deadline, not after its minute, and the game is freed.
  BbsLaunch launch{"StdioPipes", Reach::Pipes, "door32.sys", door32("2", "-1")};
  launch.ownControl = "BBSNAME The Demo Board\r\nTURNS 2\r\nLINE STDIO\r\n";
  BbsLauncher bbs(launch);
  ASSERT_TRUE(bbs.start());
  // Nothing of the door's is read: its title and play screen are more than the pipe holds.
  for (int i = 0; i < 500 && !fs::exists(bbs.dir() / "tolvouse.flg"); ++i) usleep(20'000);
  ASSERT_TRUE(fs::exists(bbs.dir() / "tolvouse.flg"));
  bbs.type("\r");
  // Once the door has taken the ENTER it draws the play screen, which the
  // pipe cannot hold, and its writes wait; if it never takes it, it is
  // waiting in the title's.  Either way, however slow the machine.
  for (int i = 0; i < 150 && bbs.untakenInput() != 0; ++i) usleep(20'000);
  usleep(300'000);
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

// WWIV copies a stdio chain's output one byte per turn and stops reading
// once the door has gone: the farewell must have been taken before the door
// exits, not cut to "Nor".
TEST(WwivBoard, TheFarewellReachesTheCallerWholeThroughTheOneBytePump) {
  BbsLauncher bbs(kWwivChainStdio);
  ASSERT_TRUE(bbs.start());
  ASSERT_TRUE(bbs.shows(1, 22, kMenu));
  bbs.type("\r");
  ASSERT_TRUE(bbs.shows(21, 24, kBegin));
  bbs.type("q");  // backs out before the first ball
  ASSERT_TRUE(bbs.until([&] { return bbs.anywhere("Play Another Game(Y/N)?"); }));
  bbs.type("n");
  // BBSNAME for the game's own line, CHAIN.TXT's board for the farewell.
  ASSERT_TRUE(bbs.until([&] { return bbs.anywhere("Press ENTER to return to My Board:"); }));
  bbs.type("\r");
  EXPECT_EQ(bbs.exitCode(), std::optional<int>(0));
  const std::string farewell = "Normal Termination of Tolvo, Back to Tolvo Test Board we go!";
  EXPECT_TRUE(bbs.anywhere(farewell)) << bbs.received().substr(bbs.received().size() - 200);
}

// WWIV runs a chain from its own folder with bash: without /F the door finds
// no control file there, and says so to the caller whole before it exits.
TEST(WwivBoard, WithoutItsFolderTheDoorsErrorReachesTheCallerWhole) {
  BbsLaunch launch = kWwivChainStdio;
  launch.withoutFolderSwitch = true;
  BbsLauncher bbs(launch);
  ASSERT_TRUE(bbs.start());
  EXPECT_EQ(bbs.exitCode(), std::optional<int>(ENOENT));
  EXPECT_NE(bbs.received().find("I/O error 2 (No such file or directory): Tolvo1.CTL"),
            std::string::npos)
      << "the caller got: " << bbs.received();
}

// The watcher's greeting names the minutes left: WWIV's DOOR32.SYS line 9
// holds 600 seconds, ten minutes, not 600 minutes.
TEST(WwivBoard, DoorSysSecondsAreMinutesToTheDoor) {
  BbsLauncher bbs(kWwivSocket);
  ASSERT_TRUE(bbs.start());
  ASSERT_TRUE(bbs.shows(1, 22, kMenu));
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (bbs.dir() / "tolvo1.sock").string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string greeting;
  for (int i = 0; i < 100 && greeting.find('\n') == std::string::npos; ++i) {
    bbs.pump(20);
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) greeting.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(greeting, m, std::regex("^TOLVO1 WATCH 1 (\\d+) JOHN SMITH")))
      << greeting;
  EXPECT_GE(std::stoi(m[1]), 9);
  EXPECT_LE(std::stoi(m[1]), 10);
  bbs.closeCaller();
  EXPECT_EQ(bbs.exitCode(), std::optional<int>(0));
}

// ENiGMA½ draws its menu the moment the door ends: the second node's
// refusal must stay on the caller's screen for a moment first, which a key
// cuts short.
TEST(EnigmaBoard, ASecondNodesRefusalStaysReadableBeforeTheMenu) {
  BbsLauncher first(kEnigma, 1);
  ASSERT_TRUE(first.start());
  ASSERT_TRUE(first.shows(1, 22, kMenu));
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "the caller presses a key" : "the caller waits");
    BbsLaunch onNode2 = kEnigma;
    onNode2.dropFile = door32("2", "-1", "546", "Tolvo Test Board", "\r\n", "2");
    BbsLauncher second(onNode2, 2, first.dir());
    ASSERT_TRUE(second.start());
    const std::string refusal = "Sorry, Tolvo, is being used by JOHN SMITH on node  1.";
    ASSERT_TRUE(second.until([&] { return second.anywhere(refusal); }));
    auto seen = std::chrono::steady_clock::now();
    if (key) second.type("\r");
    EXPECT_EQ(second.exitCode(), std::optional<int>(0));
    ASSERT_TRUE(second.menuDrawnAt());
    double shown = std::chrono::duration<double>(*second.menuDrawnAt() - seen).count();
    if (key) {
      EXPECT_LT(shown, 2.0) << "a key ends the moment";
    } else {
      EXPECT_GE(shown, 3.0) << "the refusal was wiped at once";
      EXPECT_LT(shown, 7.0);
    }
  }
  first.closeCaller();
  EXPECT_EQ(first.exitCode(), std::optional<int>(0));
}

// ENiGMA½'s default, encoding: cp437, turns the door's glyphs into UTF-8 for
// an xterm but passes the form feed on, which the xterm takes for a line
// feed: a screen cleared with a form feed is drawn in the wrong rows.
// CLEAR ANSI, or CHARSET AUTO, which finds it, clears it right.
TEST(EnigmaBoard, BehindItsCp437EncodingTheScreenIsClearedRight) {
  struct Case {
    const char* control;
    bool right;
  } cases[] = {
      {"BBSNAME My Board\r\n", false},
      {"BBSNAME My Board\r\nCLEAR ANSI\r\n", true},
      {"BBSNAME My Board\r\nCHARSET AUTO\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    BbsLaunch launch = kEnigma;
    launch.pump = Pump::EnigmaCp437;
    launch.startIn = StartIn::DoorFolder;
    launch.ownControl = c.control;
    BbsLauncher bbs(launch);
    ASSERT_TRUE(bbs.start());
    ASSERT_TRUE(bbs.until([&] { return bbs.anywhere(kMenu); }));
    bool titleRight = bbs.screen().text(1, 22, sizeof kMenu - 1) == kMenu;
    EXPECT_EQ(titleRight, c.right);
    if (c.right) {
      bbs.type("\r");
      EXPECT_TRUE(bbs.shows(21, 24, kBegin));
      EXPECT_TRUE(bbs.shows(29, 9, "BALL PICKED IS:"));
      // None but the one AUTO asks its question with.
      const std::string question(CharsetProbe::question());
      size_t asked = bbs.fromDoor().find(question);
      size_t from = asked == std::string::npos ? 0 : asked + question.size();
      EXPECT_EQ(bbs.fromDoor().find('\f', from), std::string::npos) << "a form feed clears the screen";
    }
    bbs.closeCaller();
    EXPECT_EQ(bbs.exitCode(), std::optional<int>(0));
  }
}

}  // namespace
}  // namespace tolvo::e2e
