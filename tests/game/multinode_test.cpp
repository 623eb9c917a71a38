// Nodes playing at once (MULTINODE) on fakes: saves made under the month's
// lock from the file as it is then, a name on one node at a time, the month
// rolled over once and never backwards whatever the wall clock does.
#include <cerrno>
#include <functional>

#include "gametest.h"
#include "terminal.h"

namespace tolvo {
namespace {

const std::string kToday = "12-22-2026";
// The flag of the name JOHN SMITH: its bytes in hexadecimal.
const std::string kJohnsFlag = "tolvo-4a4f484e20534d495448.flg";

// Notes whether the month's lock was held at each write of a file.
class LockWatch : public ForwardingFileSystem {
 public:
  explicit LockWatch(FakeFileSystem& inner) : ForwardingFileSystem(inner), fake_(inner) {}
  void replaceFile(const std::string& n, std::string_view d) override {
    note(n);
    inner_.replaceFile(n, d);
  }
  void writeFile(const std::string& n, std::string_view d) override {
    note(n);
    inner_.writeFile(n, d);
  }
  std::vector<std::string> written, unlocked;  // every file written; those without the lock

 private:
  void note(const std::string& n) {
    written.push_back(n);
    if (!fake_.holdsLock("tolvo.dat.lck")) unlocked.push_back(n);
  }
  FakeFileSystem& fake_;
};

class MultiNodeVisit : public GameTest {
 protected:
  MultiNodeVisit() {
    fake.process.args = {"1"};
    control("MULTINODE ON\r\n");
    port.dropCarrierAt(3'600'000);
  }
  void control(const std::string& extra) {
    fake.files.files["Tolvo1.CTL"] =
        "BBSTYPE DOORSYS\r\nBBSNAME My BBS\r\nTURNS 1\r\nANSBUL tolvo.ans\r\nASCBUL tolvo.asc\r\n" + extra;
  }
  // John Smith on node 1: one game quit at its first ball, saved, then the
  // scores; the keys start at the given fake time.
  int visit(int64_t quitAtMs = 1000) {
    const std::string lines[] = {"COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "john smith",
                                 "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600",
                                 "45", "GR"};
    std::string doorSys;
    for (const std::string& l : lines) doorSys += l + "\r\n";
    fake.files.files["DOOR.SYS"] = doorSys;
    port.receive("\r\r");
    port.receive("q", quitAtMs);
    port.receive("\r\r", quitAtMs + 1000);
    return runProgramMain(gameMain);
  }
  std::vector<ScoreRecord> month() {
    std::vector<ScoreRecord> recs;
    EXPECT_TRUE(decodeScores(scoreBytes(), recs));
    return recs;
  }
  std::string screen() {
    Terminal t;
    t.feed(port.sent);
    std::string all;
    for (int row = 1; row <= Terminal::kRows; ++row) all += t.text(1, row, Terminal::kCols) + "\n";
    return all;
  }
};

// Another node's save lands while this one waits for the lock: this save
// starts from it, so both games are in the month and in the bulletins, and
// nothing is written without the lock.
TEST_F(MultiNodeVisit, ASaveMergesIntoTheMonthAsAnotherNodeLeftIt) {
  scoreBytes() = fileBytes({{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9}, {"A", kToday, 0, 40}});
  LockWatch files(fake.files);
  ScopedPlatform watched(fake.with({.files = &files}));
  // Node 2 holds the month from the moment this caller's game is on.
  fake.files.whenWaiting = [&](const std::string&) {
    scoreBytes() = fileBytes({{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9},
                              {"MARY JONES", kToday, 2, 60}, {"A", kToday, 0, 40}});
  };
  fake.clock.at(500, [&] { fake.files.locksHeldElsewhere = {"tolvo.dat.lck"}; });
  gameState().score = 0;
  EXPECT_EQ(visit(), 0);
  const std::vector<ScoreRecord> recs = month();
  ASSERT_EQ(recs.size(), 5u);
  EXPECT_EQ(recs[2].name(), "MARY JONES");
  EXPECT_EQ(recs[3].name(), "A");
  EXPECT_EQ(recs[4].name(), "JOHN SMITH");
  EXPECT_EQ(recs[4].turns, 0);
  EXPECT_EQ(fake.files.files["tolvo.ans"], bulletinText(recs, true));
  EXPECT_EQ(fake.files.files["tolvo.asc"], bulletinText(recs, false));
  EXPECT_NE(screen().find("MARY JONES"), std::string::npos) << "the standings at the end show node 2's game";
  EXPECT_EQ(files.written, (std::vector<std::string>{kJohnsFlag, "tolvo.dat", "tolvo.ans", "tolvo.asc"}));
  EXPECT_EQ(files.unlocked, std::vector<std::string>{});
  EXPECT_TRUE(fake.files.locksHeld.empty());
  EXPECT_FALSE(fake.files.exists(kJohnsFlag));
}

// MULTINODE takes no in-use flag: a node playing without it changes nothing.
TEST_F(MultiNodeVisit, TheInUseFlagOfAnotherNodeKeepsNoOneOut) {
  fake.files.files["tolvouse.flg"] = "MARY JONES 2\r\n";
  fake.files.flagsHeldElsewhere = {"tolvouse.flg"};
  EXPECT_EQ(visit(), 0);
  EXPECT_EQ(screen().find("is being used by"), std::string::npos);
  EXPECT_EQ(month().back().name(), "JOHN SMITH");
  EXPECT_EQ(fake.files.files["tolvouse.flg"], "MARY JONES 2\r\n");
}

// The name plays on node 3 already: the design's refusal line, naming that
// node, on a node with MULTINODE and on one without it alike; the holder's
// flag is left as it is and the month is not touched.
TEST_F(MultiNodeVisit, TheSameNameOnASecondNodeIsRefusedNamingTheFirst) {
  for (const char* setting : {"MULTINODE ON\r\n", ""}) {
    SCOPED_TRACE(*setting ? "MULTINODE ON" : "without MULTINODE");
    resetAllState();
    clearShutdownHandlers();
    fake.files.files.clear();
    port.takeSent();
    control(setting);
    fake.files.files[kJohnsFlag] = "JOHN SMITH 3\r\n";
    fake.files.locksHeldElsewhere = {kJohnsFlag};
    EXPECT_EQ(visit(), 0);
    Terminal t;
    t.feed(port.sent);
    const std::string shown = "Sorry, Tolvo, is being used by JOHN SMITH on node  3.";
    EXPECT_EQ(t.text(1, 4, shown.size()), shown);
    EXPECT_EQ(t.text(1, 6, 30), "         Back to MY BBS we go!");
    EXPECT_EQ(fake.files.files[kJohnsFlag], "JOHN SMITH 3\r\n");
    EXPECT_FALSE(fake.files.exists("tolvo.dat"));
    EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
    EXPECT_NE(fake.files.files["tolvo.log"].find(
                  "node 1 refused: this caller plays on another node (JOHN SMITH 3)\n"),
              std::string::npos)
        << fake.files.files["tolvo.log"];
    EXPECT_TRUE(fake.files.locksHeld.empty());
  }
}

// While the caller plays, the name's flag is locked and holds the node's
// line; a flag a killed door left is taken over with a line in the log,
// and the flag goes at the end.
TEST_F(MultiNodeVisit, TheNamesFlagIsHeldForTheVisitAndAStaleOneTakenOver) {
  fake.files.files[kJohnsFlag] = "JOHN SMITH 7\r\n";  // node 7's door was killed
  std::string during;
  bool locked = false;
  fake.clock.at(500, [&] {
    during = fake.files.files[kJohnsFlag];
    locked = fake.files.holdsLock(kJohnsFlag);
  });
  EXPECT_EQ(visit(), 0);
  EXPECT_EQ(during, "JOHN SMITH 1\r\n");
  EXPECT_TRUE(locked);
  EXPECT_FALSE(fake.files.exists(kJohnsFlag));
  EXPECT_TRUE(fake.files.locksHeld.empty());
  EXPECT_NE(fake.files.files["tolvo.log"].find("node 1 stale name flag taken over: JOHN SMITH 7\n"),
            std::string::npos)
      << fake.files.files["tolvo.log"];
}

// Where the file system gives no locks, a MULTINODE node cannot keep its
// promise and ends at once with the error; a node without MULTINODE plays
// and saves as it always did.
TEST_F(MultiNodeVisit, WithoutLocksMultiNodeEndsWithTheErrorAndTheDefaultPlaysOn) {
  fake.files.lockError = ENOLCK;
  EXPECT_EQ(visit(), ENOLCK);
  EXPECT_EQ(fake.console.reports,
            std::vector<std::string>{"I/O error 37 (No locks available): tolvo.dat.lck, the month's lock, "
                                     "which MULTINODE needs"});
  EXPECT_EQ(port.sent.find("BALL PICKED IS:"), std::string::npos);

  resetAllState();
  clearShutdownHandlers();
  fake.files.files.clear();
  control("");
  EXPECT_EQ(visit(), 0);
  EXPECT_EQ(month().back().name(), "JOHN SMITH");
  EXPECT_FALSE(fake.files.exists("tolvouse.flg"));
  EXPECT_FALSE(fake.files.exists(kJohnsFlag));
}

// A game that ends after midnight on the 1st: its save rolls December over
// first (its best becomes last month's) and the game lands in January's
// list.  A second node saving across the same midnight from the view it
// read in December rolls nothing over again.
TEST_F(MultiNodeVisit, SavesAcrossAMonthsEndRollItOverOnceAndLandInTheNewMonth) {
  fake.clock.setDate({2026, 12, 31});
  fake.clock.setTime(23, 59, 30);
  fake.clock.at(30'000, [&] { fake.clock.setDate({2027, 1, 1}); });
  scoreBytes() = fileBytes({{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9},
                            {"X", "12-02-2026", 1, 40}, {"Y", "12-20-2026", 2, 30}});
  EXPECT_EQ(visit(40'000), 0);
  EXPECT_EQ(scoreBytes(), fileBytes({{"BEST", "01-01-2026", 0, 500}, {"X", "12-02-2026", 1, 40},
                                     {"JOHN SMITH", "01-01-2027", 0, 0}}));

  // Node 2's caller loaded the month in December and saves now.
  resetAllState();
  gameState().playerName = "MARY JONES";
  gameState().turnsLeft = 4;
  scoreFile().playerRecord = newScoreRecord("MARY JONES", "");
  gameState().gameNumber = 1;
  gameState().score = 12;
  EXPECT_EQ(runProgramMain(saveScores), 0);
  EXPECT_EQ(scoreBytes(), fileBytes({{"BEST", "01-01-2026", 0, 500}, {"X", "12-02-2026", 1, 40},
                                     {"MARY JONES", "01-01-2027", 3, 12},
                                     {"JOHN SMITH", "01-01-2027", 0, 0}}));
}

// The points a caller had in the old month stay there: across the month's
// end only what the visit won counts in the new one.
TEST_F(MultiNodeVisit, AcrossAMonthsEndOnlyThePointsWonSinceCountInTheNewMonth) {
  scoreBytes() = fileBytes({{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9},
                            {"JOHN SMITH", "12-20-2026", 3, 90}});
  gameState().playerName = "JOHN SMITH";
  gameState().turnsLeft = 4;
  loadPlayerRecord();
  ASSERT_EQ(gameState().score, 90);
  gameState().score = 95;  // five points won in this visit
  fake.clock.setDate({2027, 1, 1});
  EXPECT_EQ(runProgramMain(saveScores), 0);
  EXPECT_EQ(scoreBytes(), fileBytes({{"BEST", "01-01-2026", 0, 500}, {"JOHN SMITH", "12-20-2026", 3, 90},
                                     {"JOHN SMITH", "01-01-2027", 3, 5}}));
  EXPECT_EQ(gameState().score, 5);
}

// The wall clock stepped back into last month in the middle of this one:
// the save rolls nothing back and dates the record in the list's month, so
// the next visit with the right date keeps the month's standings.
TEST_F(MultiNodeVisit, AClockSteppedBackToLastMonthWipesNothing) {
  const std::vector<Rec> january = {{"BEST", "01-01-2026", 0, 500}, {"X", "12-02-2026", 1, 40},
                                    {"A", "01-14-2027", 0, 70}};
  scoreBytes() = fileBytes(january);
  fake.clock.setDate({2027, 1, 15});
  fake.clock.at(500, [&] { fake.clock.setDate({2026, 12, 20}); });
  EXPECT_EQ(visit(), 0);
  const std::string saved = fileBytes({{"BEST", "01-01-2026", 0, 500}, {"X", "12-02-2026", 1, 40},
                                       {"A", "01-14-2027", 0, 70}, {"JOHN SMITH", "01-01-2027", 0, 0}});
  EXPECT_EQ(scoreBytes(), saved);

  resetAllState();
  clearShutdownHandlers();
  fake.clock.setDate({2027, 1, 16});
  EXPECT_EQ(runProgramMain(openScoreFile), 0);
  EXPECT_EQ(scoreBytes(), saved);
}

TEST(SaveDate, ARecordIsNeverDatedBeforeTheListItJoins) {
  struct Case {
    const char* what;
    std::vector<Rec> recs;
    Date today;
    const char* date;
  } cases[] = {
      {"today in the list's month", {{"B", "01-01-2026", 0, 9}, {"L", "11-30-2026", 0, 9}, {"A", "12-02-2026", 0, 1}},
       {2026, 12, 22}, "12-22-2026"},
      {"today before the list's month: its first day",
       {{"B", "01-01-2026", 0, 9}, {"L", "11-30-2026", 0, 9}, {"A", "01-03-2027", 0, 1}}, {2026, 12, 31},
       "01-01-2027"},
      {"a later month than the list's (the save rolls it over first)",
       {{"B", "01-01-2026", 0, 9}, {"L", "10-30-2026", 0, 9}, {"A", "11-03-2026", 0, 1}}, {2026, 12, 1},
       "12-01-2026"},
      {"the list's earliest record decides",
       {{"B", "01-01-2026", 0, 9}, {"L", "10-30-2026", 0, 9}, {"A", "03-01-2027", 0, 1}, {"C", "01-03-2027", 0, 1}},
       {2026, 12, 31}, "01-01-2027"},
      {"an empty list after a roll-over is of the month after last month's best",
       {{"B", "01-01-2026", 0, 9}, {"L", "12-30-2026", 0, 9}}, {2026, 12, 31}, "01-01-2027"},
      {"an empty list with NoOneYet is of the month it was written in",
       {{"B", "01-01-2026", 0, 9}, {"NoOneYet", "12-05-2026", 0, 0}}, {2026, 12, 31}, "12-31-2026"},
      {"dates that cannot be read leave today's", {{"B", "x", 0, 9}, {"L", "y", 0, 9}}, {2026, 12, 31},
       "12-31-2026"},
  };
  for (const Case& c : cases) {
    std::vector<ScoreRecord> recs;
    ASSERT_TRUE(decodeScores(fileBytes(c.recs), recs));
    EXPECT_EQ(dateForSave(recs, c.today), c.date) << c.what;
  }
}

}  // namespace
}  // namespace tolvo
