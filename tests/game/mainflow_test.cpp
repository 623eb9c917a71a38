#include <csignal>
#include <functional>
#include <memory>
#include <cerrno>

#include "common/text.h"
#include "door/input.h"
#include "gametest.h"
#include "terminal.h"

namespace tolvo {
namespace {

const std::string kToday = "12-22-2026";

class VisitTest : public GameTest {
 protected:
  VisitTest() {
    fake.process.args = {"1"};
    fake.files.files["Tolvo1.CTL"] =
        "BBSTYPE DOORSYS\r\nBBSNAME My BBS\r\nTURNS 1\r\nANSBUL tolvo.ans\r\nASCBUL tolvo.asc\r\n";
    // A script that runs out of keys ends in an hour instead of hanging.
    port.dropCarrierAt(3'600'000);
  }
  // A remote caller John Smith on COM1 at 2400 bps.
  int visit() {
    const std::string lines[] = {"COM1:", "2400", "8", node, "2400", "Y", "Y", "Y", "Y", "john smith",
                                 "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600",
                                 minutes, graphics};
    std::string doorSys;
    for (const std::string& l : lines) doorSys += l + "\r\n";
    fake.files.files["DOOR.SYS"] = doorSys;
    return runProgramMain(gameMain);
  }
  std::string node = "1", minutes = "45", graphics = "GR";
  Terminal caller_screen() {
    Terminal t;
    t.feed(port.sent.substr(port.sent.rfind('\f')));
    return t;
  }
  // Card numbers by column: row r of column c holds (c - 1) * 15 + r.
  void orderedCard() {
    for (int c = 1; c <= 5; ++c)
      for (int r = 0; r < 5; ++r) fake.random.queue(r);
  }
  bool sentHas(const std::string& text) { return port.sent.find(text) != std::string::npos; }
};

// Without BBSNAME the board is named by the drop file when it names one
// (ENiGMA writes its board's name on DOOR32.SYS line 4), else by the
// default: the game's own lines never read "return to :".
TEST_F(VisitTest, WithoutBbsNameTheDropFileOrTheDefaultNamesTheBoard) {
  struct Case {
    const char* name;
    bool door32;
    const char* board;
  } cases[] = {
      {"DOOR32.SYS names the board", true, "Tolvo Test Board"},
      {"DOOR.SYS names none", false, "THE BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisitRig rig;
    rig.fake.process.args = {"1"};
    rig.fake.files.files["Tolvo1.CTL"] =
        std::string(c.door32 ? "BBSTYPE DOOR32\r\n" : "BBSTYPE DOORSYS\r\n") + "TURNS 1\r\n";
    rig.fake.files.files["DOOR32.SYS"] =
        "2\r\n-1\r\n115200\r\nTolvo Test Board\r\n1\r\nJohn Smith\r\njs\r\n10\r\n546\r\n1\r\n1\r\n";
    rig.fake.files.files["DOOR.SYS"] = fake.files.files["DOOR.SYS"];
    const std::string lines[] = {"COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "john smith",
                                 "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "45", "GR"};
    for (const std::string& l : lines) rig.fake.files.files["DOOR.SYS"] += l + "\r\n";
    rig.port.receive("\rqn\r");  // begin, quit at once, no other game
    rig.port.dropCarrierAt(3'600'000);
    EXPECT_EQ(runProgramMain(gameMain), 0);
    const std::string& sent = rig.port.sent;
    EXPECT_NE(sent.find(std::string(" to return to \x1b[1;31m") + c.board + "\x1b[1;36m: "),
              std::string::npos);
    EXPECT_NE(sent.find(std::string("Back to \x1b[1;35m") + c.board + "\x1b[1;31m we go!"),
              std::string::npos);
  }
}

TEST_F(VisitTest, AWholeVisitPlaysToABingoAndSavesTheScore) {
  orderedCard();
  fake.random.queue(19);  // the opponent would win at ball 37
  for (int n = 1; n <= 5; ++n) fake.random.queue(n - 1);  // balls B-1 to B-5
  // Menu, begin, five balls each marked (the marker walks down column B),
  // the bingo, the scores prompt and the last prompt.
  port.receive("\r\r\r2 \r2 \r2 \r2 \rB\r\r");
  EXPECT_EQ(visit(), 0);
  EXPECT_TRUE(sentHas("\r\n\r\n\x1b[1;31mPress \x1b[1;37mS\x1b[1;31m to see the current Scores or "
                      "\x1b[1;37mENTER\x1b[1;31m to start playing \x1b[1;36mTolvo\x1b[0;1;31;40m: "));
  EXPECT_TRUE(sentHas("BALL PICKED IS:"));
  EXPECT_TRUE(sentHas("JOHN SMITH from My BBS just got a bingo!!"));
  EXPECT_TRUE(sentHas("Press \x1b[1;37mENTER\x1b[1;32m to view Scores:"));
  EXPECT_TRUE(sentHas(" to return to \x1b[1;31mMy BBS\x1b[1;36m: "));
  EXPECT_TRUE(sentHas("Normal Termination of \x1b[1;33mTolvo\x1b[1;31m, Back to \x1b[1;35mMY BBS"
                      "\x1b[1;31m we go!\r\n"));
  EXPECT_EQ(scoreBytes(), fileBytes({{"JOHN SMITH", kToday, 0, 105}, {"NoOneYet", kToday, 0, 0},
                                     {"JOHN SMITH", kToday, 0, 105}}));
  EXPECT_EQ(fake.files.files["tolvo.asc"],
            " \r\n                    Tolvo standings\r\n \r\n"
            "               The all time top Bingo score is:\r\n"
            "          JOHN SMITH with a score of 105 on 12-22-2026\r\n\r\n"
            "               Last Months Top Bingo score was:\r\n"
            "          NoOneYet with a score of 0 on 12-22-2026\r\n\r\n"
            "               This months scores are:\r\n"
            "          Date:       Name:                              Score:\r\n"
            "          12-22-2026  JOHN SMITH                         105\r\n\r\n");
  std::vector<ScoreRecord> recs;
  ASSERT_TRUE(decodeScores(scoreBytes(), recs));
  EXPECT_EQ(fake.files.files["tolvo.ans"], bulletinText(recs, true));
  EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
}

// Every visit leaves its start and its end in the log, the end with why it
// ended and the exit code, so a sysop with no console can tell what happened;
// both carry the process id, which pairs them when visits overlap.
TEST_F(VisitTest, TheLogTellsHowEachVisitEnded) {
  struct Case {
    const char* name;
    std::function<void()> script;
    const char* end;
  } cases[] = {
      {"a normal end", [this] { port.receive("\rqn\r"); }, "end: normal, exit code 0"},
      {"the caller hangs up", [this] { port.dropCarrierAt(1000); },
       "end: carrier lost, exit code 0"},
      {"the sysop's Alt-B",
       [this] { fake.keyboard.pressExtended(scan::altLetter('B'), 500); },
       "end: ended by the sysop, exit code 0"},
      {"a termination request",
       [this] { fake.process.signalAt(StopRequest::Terminate, 500); },
       "end: signal, exit code 0"},
      {"a score file that cannot be read",
       [this] { fake.files.special["tolvo.dat"] = EACCES; },
       "end: error, exit code 13"},
      {"another node playing",
       [this] {
         fake.files.files["tolvouse.flg"] = "MARY JONES 2\r\n";
         fake.files.flagsHeldElsewhere = {"tolvouse.flg"};
       },
       "end: normal, exit code 0"},
  };
  int pid = 4000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAllState();
    fake.process.pid = ++pid;
    fake.files.files.erase("tolvo.log");
    fake.files.files.erase("tolvouse.flg");
    fake.files.special.clear();
    fake.files.flagsHeldElsewhere.clear();
    port.takeSent();
    port.dropCarrierAt(3'600'000);
    c.script();
    visit();
    const std::string& log = fake.files.files["tolvo.log"];
    const std::string pidText = ", pid " + std::to_string(pid) + "\n";
    EXPECT_NE(log.find("node 1 start: JOHN SMITH, line /dev/ttyS0, drop file DOOR.SYS" + pidText),
              std::string::npos) << log;
    EXPECT_NE(log.find(std::string("node 1 ") + c.end + pidText), std::string::npos) << log;
  }
  EXPECT_NE(fake.files.files["tolvo.log"].find("refused: the game is in use by another node "
                                               "(MARY JONES 2)"),
            std::string::npos) << fake.files.files["tolvo.log"];
}

// Notes each flag taken and the line it was to hold.
class FlagLog : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  FlagResult takeFlag(const std::string& n, std::string_view l) override {
    taken.push_back(n + "=" + std::string(l));
    return inner_.takeFlag(n, l);
  }
  std::vector<std::string> taken;
};

TEST_F(VisitTest, TheFlagFileHoldsTheCallersNameAndNode) {
  FlagLog files(fake.files);
  {
    ScopedPlatform withFlagLog(fake.with({.files = &files}));
    node = "12";
    port.dropCarrierAt(0);
    EXPECT_EQ(visit(), 0);
  }
  EXPECT_EQ(files.taken, std::vector<std::string>{"tolvouse.flg=JOHN SMITH 12\r\n"});
  EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
}

TEST(GameArguments, TheGamesOwnKeys) {
  struct Case {
    const char* what;
    const char* text;
    GameConfig expected;
  } cases[] = {
      {"TURNS=3: the = is skipped", "TURNS=3\r\n", {"", "3", "", "", ""}},
      {"a trailing blank stays in TURNS", "TURNS 3 \r\n", {"", "3 ", "", "", ""}},
      {"lower case is not a key", "turns 3\r\n", {"", "4", "", "", ""}},
      {"BBSNAME loses trailing blanks and keeps its case", "BBSNAME My Board   \n", {"My Board", "4", "", "", ""}},
      {"a later line wins", "TURNS 2\rTURNS 5\r", {"", "5", "", "", ""}},
      {"the bulletin paths", "ANSBUL C:\\BBS\\T.ANS\r\nASCBUL t.asc\r\n", {"", "4", "C:\\BBS\\T.ANS", "t.asc", ""}},
      {"the web page's path", "HTMLBUL=/var/www/bbs/Tolvo.html\r\n",
       {"", "4", "", "", "/var/www/bbs/Tolvo.html"}},
      {"a key with nothing after it is empty", "BBSNAME\r\nTURNS\r\n", {"", "", "", "", ""}},
      {"door keys are ignored", "BBSTYPE DOORSYS\r\nSTATUS ON\r\n", {"", "4", "", "", ""}},
      {"the door's LOGFILE is not the game's", "LOGFILE x.log\r\n", {"", "4", "", "", ""}},
  };
  for (const Case& c : cases) {
    GameConfig cfg;
    parseGameConfig(c.text, cfg);
    EXPECT_EQ(cfg.bbsName, c.expected.bbsName) << c.what;
    EXPECT_EQ(cfg.turnsText, c.expected.turnsText) << c.what;
    EXPECT_EQ(cfg.ansiBulletinPath, c.expected.ansiBulletinPath) << c.what;
    EXPECT_EQ(cfg.asciiBulletinPath, c.expected.asciiBulletinPath) << c.what;
    EXPECT_EQ(cfg.htmlBulletinPath, c.expected.htmlBulletinPath) << c.what;
  }
  EXPECT_EQ(textToNumber("3 "), 0);
}

TEST_F(VisitTest, ABadNodeEndsWithCodeFourAndTheFourLines) {
  for (auto args : std::vector<std::vector<std::string>>{{"0"}, {"100"}, {"X"}, {}}) {
    fake.screen.clrScr();
    fake.process.args = args;
    EXPECT_EQ(visit(), 4);
    EXPECT_EQ(screenRow(fake.screen, 2).rfind(
                  " Parameters were forgotten, either enter the valid CTL number  ", 0), 0u);
    EXPECT_EQ(screenRow(fake.screen, 3).rfind(
                  " or \"/L\" or \"/S\" for local play.  See documentation for more info.  ", 0), 0u);
    EXPECT_EQ(screenRow(fake.screen, 1), std::string(80, ' '));
    EXPECT_EQ(screenRow(fake.screen, 4), std::string(80, ' '));
    EXPECT_TRUE(port.sent.empty());
  }
}

TEST_F(VisitTest, TheControlFileNameFollowsTheNodeAsTyped) {
  fake.process.args = {"/l"};
  fake.files.files["Tolvo1.CTL"] = "TURNS 2\r\n";
  readGameConfig();
  EXPECT_EQ(gameState().ctlFile, "Tolvo1.CTL");
  EXPECT_EQ(gameConfig().turnsText, "2");
  fake.process.args = {"07"};
  EXPECT_EQ(visit(), ENOENT);  // no Tolvo07.CTL
  EXPECT_TRUE(screenRow(fake.screen, 1).starts_with("I/O error 2 (No such file or directory): Tolvo07.CTL"));
  EXPECT_EQ(fake.console.reports,
            std::vector<std::string>{"I/O error 2 (No such file or directory): Tolvo07.CTL"});
  fake.files.files["Tolvo07.CTL"] = "TURNS 0\r\n";
  readGameConfig();
  EXPECT_EQ(gameState().ctlFile, "Tolvo07.CTL");
  EXPECT_EQ(gameConfig().turnsText, "0");
}

TEST_F(VisitTest, AnotherNodePlayingGetsTheRefusal) {
  struct Case {
    std::string flag;
    std::string shown;
  } cases[] = {
      {"John Smith 1\r\n", "Sorry, Tolvo, is being used by John Smith on node  1."},
      {"John Smith 12\r\n", "Sorry, Tolvo, is being used by John Smith  on node 12."},
  };
  for (const Case& c : cases) {
    port.takeSent();
    clearShutdownHandlers();
    gameState() = GameState{};
    fake.files.files["tolvouse.flg"] = c.flag;
    fake.files.flagsHeldElsewhere = {"tolvouse.flg"};
    EXPECT_EQ(visit(), 0);
    Terminal t;
    t.feed(port.sent);
    EXPECT_EQ(t.text(1, 4, c.shown.size()), c.shown);
    EXPECT_EQ(t.text(1, 6, 30), "         Back to MY BBS we go!");
    EXPECT_EQ(fake.files.files["tolvouse.flg"], c.flag);
    EXPECT_FALSE(fake.files.exists("tolvo.dat"));
  }
}

// A BBS may draw its menu the moment the door ends: a refusal or the time
// limit stays on the caller's screen for a moment first, which a key typed
// after it ends; a hang-up ends it at once, and a local run has none.
TEST_F(VisitTest, TheLastWordsStayOnTheCallersScreenForAMoment) {
  struct Case {
    const char* name;
    bool refusal;  // else the time limit, at one minute
    bool local;
    std::optional<int64_t> keyAt, carrierLostAt;
    int64_t endsAt;
  } cases[] = {
      {"a refusal nobody answers", true, false, {}, {}, kLastWordsMs},
      {"a refusal, a key after a second", true, false, 1000, {}, 1000},
      {"a refusal, a key typed before it came", true, false, 0, {}, kLastWordsMs},
      {"a refusal, the caller hangs up", true, false, {}, 500, 500},
      {"a refusal on a local run", true, true, {}, {}, 0},
      {"the time limit nobody answers", false, false, {}, {}, 60'000 + kLastWordsMs},
      {"the time limit, then a key", false, false, 62'000, {}, 62'000},
  };
  // A normal end keeps its farewell a second: menu, back out, no more game,
  // the last prompt; then nobody types.
  {
    VisitRig rig;
    rig.fake.process.args = {"1"};
    rig.fake.files.files = fake.files.files;
    rig.fake.files.files["DOOR.SYS"].clear();
    const std::string lines[] = {"COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "john smith",
                                 "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "45", "GR"};
    for (const std::string& l : lines) rig.fake.files.files["DOOR.SYS"] += l + "\r\n";
    rig.port.receive("\rqn");
    rig.port.receive("\r", 10'000);
    rig.port.dropCarrierAt(3'600'000);
    EXPECT_EQ(runProgramMain(gameMain), 0);
    EXPECT_GE(rig.fake.clock.monotonicMs(), 10'000 + kFarewellMs);
    EXPECT_LT(rig.fake.clock.monotonicMs(), 10'000 + kFarewellMs + 300);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisitRig rig;
    rig.fake.process.args = {"1"};
    rig.fake.files.files = fake.files.files;
    if (c.local) rig.fake.files.files["Tolvo1.CTL"] = "BBSTYPE SYSOP\r\nTURNS 1\r\n";
    if (c.refusal) {
      rig.fake.files.files["tolvouse.flg"] = "MARY JONES 2\r\n";
      rig.fake.files.flagsHeldElsewhere = {"tolvouse.flg"};
    } else {
      rig.port.receive("\r\r");  // menu, begin: the balls run on alone
    }
    const std::string lines[] = {"COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "john smith",
                                 "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "1", "GR"};
    rig.fake.files.files["DOOR.SYS"].clear();
    for (const std::string& l : lines) rig.fake.files.files["DOOR.SYS"] += l + "\r\n";
    if (c.keyAt) rig.port.receive("x", *c.keyAt);
    rig.port.dropCarrierAt(c.carrierLostAt.value_or(3'600'000));
    EXPECT_EQ(runProgramMain(gameMain), 0);
    int64_t endedAt = rig.fake.clock.monotonicMs();
    EXPECT_GE(endedAt, c.endsAt);
    EXPECT_LT(endedAt, c.endsAt + 300);
  }
}

// IDLE: a caller who types nothing for that long is sent back as at the time
// limit (the game so far saved), with a reason of its own in the log; every
// key starts the count again, and without IDLE there is none.
TEST_F(VisitTest, AnIdleCallerIsSentBackAfterIdleMinutes) {
  struct Case {
    const char* name;
    const char* idle;
    std::vector<int64_t> keysAt;  // after menu and begin at 0
    int64_t endsAt;
    const char* end;
  } cases[] = {
      {"IDLE 5, no key", "IDLE 5\r\n", {}, 5 * 60'000, "end: idle, exit code 0"},
      {"IDLE 5, a key at 4 minutes", "IDLE 5\r\n", {4 * 60'000}, 9 * 60'000, "end: idle, exit code 0"},
      {"no IDLE: the time limit", "", {}, 45 * 60'000, "end: time up, exit code 0"},
      {"IDLE 0 is none", "IDLE 0\r\n", {}, 45 * 60'000, "end: time up, exit code 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisitRig rig;
    rig.fake.process.args = {"1"};
    rig.fake.files.files = fake.files.files;
    rig.fake.files.files["Tolvo1.CTL"] = std::string("BBSTYPE DOORSYS\r\nTURNS 1\r\n") + c.idle;
    const std::string lines[] = {"COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "john smith",
                                 "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "45", "GR"};
    rig.fake.files.files["DOOR.SYS"].clear();
    for (const std::string& l : lines) rig.fake.files.files["DOOR.SYS"] += l + "\r\n";
    // Menu and begin; then each key moves the marker, and the game (its
    // opponent at ball 37) is over after about nine minutes.
    rig.fake.random.queue(19);
    rig.port.receive("\r\r");
    for (int64_t at : c.keysAt) rig.port.receive("2", at);
    rig.port.dropCarrierAt(3'600'000);
    EXPECT_EQ(runProgramMain(gameMain), 0);
    int64_t endedAt = rig.fake.clock.monotonicMs();
    EXPECT_GE(endedAt, c.endsAt);
    EXPECT_LT(endedAt, c.endsAt + kLastWordsMs + 1000);
    const std::string& log = rig.fake.files.files["tolvo.log"];
    EXPECT_NE(log.find(c.end), std::string::npos) << log;
    EXPECT_NE(rig.port.sent.find("Sorry, your out of time to play"), std::string::npos);
    if (std::string(c.end).find("idle") != std::string::npos) {
      EXPECT_NE(rig.port.sent.find("(*** No key for 5 minutes ***)"), std::string::npos);
      std::vector<ScoreRecord> recs;
      ASSERT_TRUE(decodeScores(rig.fake.files.files["tolvo.dat"], recs));
      ASSERT_EQ(recs.size(), 3u) << "the game so far is saved";
      EXPECT_EQ(recs[2].name(), "JOHN SMITH");
    }
  }
}

TEST_F(VisitTest, ATornScoreFileIsKeptAsideAndTheCallerPlays) {
  const std::string torn = fileBytes({{"BEST", kToday, 0, 50}, {"LAST", kToday, 0, 9}}) + "cut";
  scoreBytes() = torn;
  fake.files.files["Tolvo1.CTL"] += "LOGFILE logs\\tolvo.log\r\n";
  port.receive("\rqn\r");  // menu, back out, no more, last prompt
  EXPECT_EQ(visit(), 0);
  EXPECT_TRUE(sentHas("Normal Termination of "));
  EXPECT_EQ(fake.files.files["tolvo.dat.bad"], torn);
  EXPECT_EQ(scoreBytes(), torn.substr(0, 102));
  EXPECT_EQ(fake.files.files["logs/tolvo.log"],
            "2026-12-22 12:00:00 node 1 start: JOHN SMITH, line /dev/ttyS0, drop file DOOR.SYS, "
            "pid 4242\n"
            "2026-12-22 12:00:00 node 1 charset: CP437 (as set)\n"
            "2026-12-22 12:00:00 node 1 torn score file tolvo.dat (105 bytes) kept as tolvo.dat.bad\n"
            "2026-12-22 12:00:01 node 1 end: normal, exit code 0, pid 4242\n");
}

// A flag that no running door holds was left by one that was killed: the
// next caller takes it over instead of being refused for ever.
TEST_F(VisitTest, AFlagNoRunningDoorHoldsIsTakenOverAndLogged) {
  fake.files.files["tolvouse.flg"] = "SOMEONE ELSE 2\r\n";
  port.receive("\rqn\r");  // menu, back out, no more, last prompt
  EXPECT_EQ(visit(), 0);
  EXPECT_TRUE(sentHas("Normal Termination of "));
  EXPECT_FALSE(sentHas("is being used by"));
  EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
  EXPECT_EQ(fake.files.files["tolvo.log"],
            "2026-12-22 12:00:00 node 1 start: JOHN SMITH, line /dev/ttyS0, drop file DOOR.SYS, "
            "pid 4242\n"
            "2026-12-22 12:00:00 node 1 charset: CP437 (as set)\n"
            "2026-12-22 12:00:00 node 1 stale in-use flag taken over: SOMEONE ELSE 2\n"
            "2026-12-22 12:00:01 node 1 end: normal, exit code 0, pid 4242\n");
}

TEST_F(VisitTest, HereNowBreaksAStaleFlag) {
  fake.files.files["tolvouse.flg"] = "SOMEONE 2\r\n";
  fake.files.files["here.now"] = "";
  port.receive("xqn\r");  // menu, back out, no more, last prompt
  EXPECT_EQ(visit(), 0);
  EXPECT_TRUE(sentHas("Normal Termination of "));
  EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
}

// here.now turns the lock off: even a flag a running door holds is broken.
TEST_F(VisitTest, HereNowBreaksEvenAFlagThatIsHeld) {
  fake.files.files["tolvouse.flg"] = "SOMEONE 2\r\n";
  fake.files.flagsHeldElsewhere = {"tolvouse.flg"};
  fake.files.files["here.now"] = "";
  port.receive("xqn\r");
  EXPECT_EQ(visit(), 0);
  EXPECT_TRUE(sentHas("Normal Termination of "));
  EXPECT_FALSE(sentHas("is being used by"));
  // Broken, not taken over: nothing in the log but the visit.
  EXPECT_EQ(fake.files.files["tolvo.log"].find("taken over"), std::string::npos);
}

TEST_F(VisitTest, ANonAnsiCallerIsAskedFirst) {
  graphics = "NG";
  port.receive("q");
  EXPECT_EQ(visit(), 0);
  EXPECT_TRUE(sentHas("    This door REQUIRES ANSi Graphics for proper operation.\r\n\r\n\r\n"
                      "Press Enter to Continue or Q to Quit: \r\n"));
  bool found = false;
  for (int row = 1; row <= 24; ++row)
    found = found || screenRow(fake.screen, row).rfind("ERROR: Non-ANSi User Exiting Now", 0) == 0;
  EXPECT_TRUE(found);
  EXPECT_EQ(fake.clock.delays().back(), 2000);
  EXPECT_FALSE(sentHas("ERROR"));
  EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
}

TEST_F(VisitTest, ANonAnsiCallerWhoGoesOnPlaysInAnsi) {
  graphics = "NG";
  port.receive("\rxqn\r");  // past the gate, menu, back out, no more, last prompt
  EXPECT_EQ(visit(), 0);
  EXPECT_EQ(caller().graphics, 3);
  EXPECT_TRUE(sentHas("BALL PICKED IS:"));
}

TEST_F(VisitTest, QAtTheBeginPromptCostsNoTurn) {
  fake.files.files["Tolvo1.CTL"] = "BBSTYPE DOORSYS\r\nTURNS 2\r\n";
  // Menu; twice Q at the begin prompt and Y to play again; then a game
  // quit after its first ball, N to play no more, the last prompt.
  port.receive("\rqyqy\r");
  port.receive("q", 1000);
  port.receive("n\r", 2000);
  EXPECT_EQ(visit(), 0);
  std::vector<ScoreRecord> recs;
  ASSERT_TRUE(decodeScores(scoreBytes(), recs));
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[2].name(), "JOHN SMITH");
  EXPECT_EQ(recs[2].turns, 1);  // of two turns only the game played counts
  EXPECT_EQ(recs[2].score, 0);
  EXPECT_EQ(std::count(port.sent.begin(), port.sent.end(), '\f'), 3 + 3 + 1);
}

TEST_F(VisitTest, NoTurnsLeftShowsTheSorryLineAndTheStandings) {
  scoreBytes() = fileBytes({{"NoOneYet", kToday, 0, 0}, {"NoOneYet", kToday, 0, 0},
                            {"JOHN SMITH", kToday, 0, 42}});
  port.receive("s\r\r");
  EXPECT_EQ(visit(), 0);
  EXPECT_TRUE(sentHas("            Sorry, you have used all your turns for today\r\n"));
  EXPECT_TRUE(sentHas("\x1b[1;31mPress \x1b[1;37mENTER\x1b[1;31m to start playing \x1b[1;36mTolvo"
                      "\x1b[0;1;31;40m: "));
  EXPECT_FALSE(sentHas("BALL PICKED IS:"));
  EXPECT_EQ(scoreBytes(), fileBytes({{"NoOneYet", kToday, 0, 0}, {"NoOneYet", kToday, 0, 0},
                                     {"JOHN SMITH", kToday, 0, 42}}));
  size_t first = port.sent.find("Current Scores in Tolvo are:");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(port.sent.find("Current Scores in Tolvo are:", first + 1), std::string::npos);
}

// The caller hangs up while a ball stands: no key read is needed to notice,
// the door does not play on alone, and the run ends the way every carrier
// loss does.
TEST_F(VisitTest, CarrierLostWhileABallStandsEndsTheRunAndKeepsWhatWasPlayed) {
  orderedCard();
  fake.random.queue(19);
  fake.random.queue(0);  // ball B-1
  port.receive("\r\r\r");  // menu, begin, mark B-1
  port.dropCarrierAt(6000);
  EXPECT_EQ(visit(), 0);
  EXPECT_LE(fake.clock.monotonicMs(), 6000 + 2000);
  EXPECT_EQ(gameState().ballsDrawn, 1);
  bool told = false;
  for (int row = 1; row <= 25; ++row)
    told = told || screenRow(fake.screen, row).starts_with("Carrier Dropped, returning to BBS.");
  EXPECT_TRUE(told);
  EXPECT_TRUE(sentHas("User dropped carrier \x1b[1;33mTolvo"));
  EXPECT_EQ(scoreBytes(), fileBytes({{"JOHN SMITH", kToday, 0, 1}, {"NoOneYet", kToday, 0, 0},
                                     {"JOHN SMITH", kToday, 0, 1}}));
  EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
}

// The redraw leaves 22 lines written since its clear screen, so the exit
// step's own lines would reach the 23-line pause; with the caller gone that
// pause must not swallow the rest of the exit step and its save.
TEST_F(VisitTest, CarrierLostAfterARedrawStillSavesAndSendsNoPrompt) {
  orderedCard();
  fake.random.queue(19);
  fake.random.queue(0);  // ball B-1
  port.receive("\r\r\rR");  // menu, begin, mark B-1, redraw
  port.dropCarrierAt(6000);
  EXPECT_EQ(visit(), 0);
  EXPECT_TRUE(sentHas("User dropped carrier \x1b[1;33mTolvo"));
  EXPECT_FALSE(sentHas("<Press ENTER>"));
  EXPECT_EQ(scoreBytes(), fileBytes({{"JOHN SMITH", kToday, 0, 1}, {"NoOneYet", kToday, 0, 0},
                                     {"JOHN SMITH", kToday, 0, 1}}));
  EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
}

// The title leaves 22 lines written since its clear screen, so the exit
// step's own lines would reach the 23-line pause: a score file that fails
// right after it must end the run at once with its error, not wait at a
// "<Press ENTER>" for the caller's whole time and then end with 0.
TEST_F(VisitTest, AScoreFileFailingAfterTheTitleEndsAtOnceWithItsError) {
  // A torn file no longer ends the run: its bytes are kept aside and the
  // game goes on (see the score file's tests).
  struct Case {
    const char* name;
    int readError;
    int code;
  } cases[] = {
      {"a directory named tolvo.dat", EISDIR, EISDIR},
      {"a score file without read permission", EACCES, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAllState();
    port.takeSent();
    fake.files.special.clear();
    fake.files.special["tolvo.dat"] = c.readError;
    const int64_t start = fake.clock.monotonicMs();
    EXPECT_EQ(visit(), c.code);
    EXPECT_TRUE(sentHas("\x1b[K")) << "the title was shown";
    EXPECT_TRUE(sentHas("Normal Termination of "));
    EXPECT_FALSE(sentHas("<Press ENTER>"));
    EXPECT_LT(fake.clock.monotonicMs() - start, 10'000) << "the door sat waiting";
    EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
  }
}

// A termination request or an interrupt while the screen is full (after a
// redraw) ends the run at once, with no "<Press ENTER>" in the farewell.
TEST_F(VisitTest, ASignalInTheMiddleOfAScreenEndsWithoutAPause) {
  for (StopRequest request : {StopRequest::Terminate, StopRequest::Interrupt}) {
    SCOPED_TRACE(static_cast<int>(request));
    resetAllState();
    clearShutdownHandlers();
    port.takeSent();
    scoreBytes().clear();
    fake.files.files.erase("tolvo.dat");
    const int64_t start = fake.clock.monotonicMs();
    orderedCard();
    fake.random.queue(19);
    fake.random.queue(0);  // ball B-1
    port.receive("\r\r\rR", start);  // menu, begin, mark B-1, redraw
    auto sent = std::make_shared<bool>(false);
    fake.clock.addWakeSource([this, sent, request, start]() -> std::optional<int64_t> {
      if (*sent) return std::nullopt;
      if (fake.clock.monotonicMs() < start + 2000) return start + 2000;
      *sent = true;
      fake.process.signal = request;
      return std::nullopt;
    });
    EXPECT_EQ(visit(), 0);
    EXPECT_TRUE(sentHas("Normal Termination of "));
    EXPECT_FALSE(sentHas("<Press ENTER>"));
    EXPECT_LT(fake.clock.monotonicMs() - start, 10'000) << "the door sat waiting";
    EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
  }
}

// BBS software sends SIGHUP when the caller is gone, whatever the line says.
TEST_F(VisitTest, AHangUpSignalDuringAGameIsACarrierLoss) {
  orderedCard();
  fake.random.queue(19);
  fake.random.queue(0);
  port.receive("\r\r\r");  // menu, begin, mark B-1
  // SIGHUP arrives two seconds in, while the first ball stands.
  auto sent = std::make_shared<bool>(false);
  fake.clock.addWakeSource([this, sent]() -> std::optional<int64_t> {
    if (*sent) return std::nullopt;
    if (fake.clock.monotonicMs() < 2000) return 2000;
    *sent = true;
    fake.process.signal = StopRequest::HangUp;
    return std::nullopt;
  });
  EXPECT_EQ(visit(), 0);
  EXPECT_TRUE(sentHas("User dropped carrier \x1b[1;33mTolvo"));
  EXPECT_EQ(scoreBytes(), fileBytes({{"JOHN SMITH", kToday, 0, 1}, {"NoOneYet", kToday, 0, 0},
                                     {"JOHN SMITH", kToday, 0, 1}}));
}

// A BBS ends a door with SIGTERM when the caller drops, a sysop with SIGINT:
// each keeps the game exactly as a lost carrier does, whether a ball stands
// or the game has just ended at "Play Another Game".
TEST_F(VisitTest, EveryStopRequestSavesTheGameAsALostCarrierDoes) {
  struct Point {
    const char* name;
    const char* keys;  // from the menu to the moment of the stop
  } points[] = {{"while a ball stands", "\r\r\r"}, {"at Play Another Game", "\r\r\rq"}};
  for (const Point& point : points) {
    std::string saved;  // what the lost carrier leaves
    for (StopRequest request : {StopRequest::HangUp, StopRequest::Terminate, StopRequest::Interrupt}) {
      SCOPED_TRACE(std::string(point.name) + ", signal " + std::to_string(static_cast<int>(request)));
      resetAllState();
      clearShutdownHandlers();
      port.takeSent();
      scoreBytes().clear();
      fake.files.files.erase("tolvo.dat");
      fake.files.files["Tolvo1.CTL"] = "BBSTYPE DOORSYS\r\nBBSNAME My BBS\r\nTURNS 2\r\n";
      const int64_t start = fake.clock.monotonicMs();
      orderedCard();
      fake.random.queue(19);
      fake.random.queue(0);  // ball B-1
      port.receive(point.keys, start);
      auto sent = std::make_shared<bool>(false);
      fake.clock.addWakeSource([this, sent, request, start]() -> std::optional<int64_t> {
        if (*sent) return std::nullopt;
        if (fake.clock.monotonicMs() < start + 2000) return start + 2000;
        *sent = true;
        fake.process.signal = request;
        return std::nullopt;
      });
      EXPECT_EQ(visit(), 0);
      if (request == StopRequest::HangUp) {
        saved = scoreBytes();
        std::vector<ScoreRecord> recs;
        ASSERT_TRUE(decodeScores(saved, recs));
        ASSERT_EQ(recs.size(), 3u);
        EXPECT_EQ(recs[2].name(), "JOHN SMITH");
        EXPECT_EQ(recs[2].score, 1);
      } else {
        EXPECT_EQ(scoreBytes(), saved) << "the game was not kept as a lost carrier keeps it";
      }
      EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
    }
  }
}

TEST_F(VisitTest, TimeRunningOutDuringAGameKeepsWhatWasPlayed) {
  minutes = "1";
  orderedCard();
  fake.random.queue(19);
  fake.random.queue(0);
  port.receive("\r\r\r");     // menu, begin, mark B-1
  port.receive("2", 61000);  // the key read after the minute is up
  EXPECT_EQ(visit(), 0);
  EXPECT_TRUE(sentHas("Sorry, your out of time to play \x1b[1;33mTolvo"));
  EXPECT_EQ(scoreBytes(), fileBytes({{"JOHN SMITH", kToday, 0, 1}, {"NoOneYet", kToday, 0, 0},
                                     {"JOHN SMITH", kToday, 0, 1}}));
  EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
}

TEST_F(VisitTest, CarrierLostAtTheBeginPromptCountsOnlyTheGamesPlayed) {
  fake.files.files["Tolvo1.CTL"] = "BBSTYPE DOORSYS\r\nTURNS 3\r\n";
  port.receive("\r\r");       // menu, begin
  port.receive("q", 1000);    // quit the first game after one ball
  port.receive("y", 2000);    // play another
  port.dropCarrierAt(3000);
  port.receive("x", 3000);    // at the second game's begin prompt
  EXPECT_EQ(visit(), 0);
  std::vector<ScoreRecord> recs;
  ASSERT_TRUE(decodeScores(scoreBytes(), recs));
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[2].turns, 2);
}

// Every replacement of the score file fails as on a full disk.
class FullDisk : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  void replaceFile(const std::string& n, std::string_view) override { ioFailure(ENOSPC, n); }
};

TEST_F(VisitTest, ASaveFailingAfterCarrierLossStillFreesTheGame) {
  const std::string before = fileBytes({{"NoOneYet", kToday, 0, 0}, {"NoOneYet", kToday, 0, 0}});
  scoreBytes() = before;
  FullDisk files(fake.files);
  int code = 0;
  {
    ScopedPlatform withFullDisk(fake.with({.files = &files}));
    orderedCard();
    fake.random.queue(19);
    fake.random.queue(0);
    port.receive("\r\r\r");  // menu, begin, mark B-1
    port.dropCarrierAt(6000);
    port.receive("2", 6000);
    code = visit();
  }
  EXPECT_EQ(code, ENOSPC);
  EXPECT_EQ(scoreBytes(), before);
  EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
}

TEST_F(VisitTest, CarrierLostAtTheMenuSavesNothing) {
  port.dropCarrierAt(0);
  EXPECT_EQ(visit(), 0);
  EXPECT_TRUE(sentHas("User dropped carrier "));
  EXPECT_EQ(scoreBytes(), fileBytes({{"NoOneYet", kToday, 0, 0}, {"NoOneYet", kToday, 0, 0}}));
  EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
}

}  // namespace
}  // namespace tolvo
