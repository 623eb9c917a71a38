// Nodes that play at once (MULTINODE ON), met by the real program: 8 and 16
// doors started together, each on its own pty with its own caller playing
// three games, and the same with doors killed at random moments of their
// saves; one name on two nodes; and the wall clock moved under running
// doors with libfaketime: saves across a month's end, a step back.
#include <glob.h>

#include <atomic>
#include <cstdio>
#include <latch>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "doornode.h"
#include "game/game.h"

namespace tolvo::e2e {
namespace {

const std::string kMultiNode = "MULTINODE ON\r\nTURNS 3\r\nANSBUL tolvo.ans\r\nASCBUL tolvo.asc\r\n";
constexpr int kGames = 3;  // a caller's turns of the day, one game a visit

std::string callerOf(int node) { return "CALLER " + std::to_string(node); }

// Doors are started one at a time, so that no door is forked while another
// thread's new line is not yet close-on-exec (it would keep that line up).
std::mutex startLock;

bool startDoor(DoorNode& door, const fs::path& dir, int node, const int* gate = nullptr) {
  std::lock_guard<std::mutex> one(startLock);
  return door.start(dir, node, gate);
}

std::string screenText(const DoorNode& door) {
  std::string all;
  for (int row = 1; row <= Terminal::kRows; ++row) all += door.screen().text(1, row, Terminal::kCols) + "\n";
  return all;
}

std::vector<ScoreRecord> decoded(const std::string& bytes) {
  std::vector<ScoreRecord> recs;
  EXPECT_TRUE(decodeScores(bytes, recs)) << bytes.size() << " bytes";
  return recs;
}

const ScoreRecord* recordOf(const std::vector<ScoreRecord>& recs, const std::string& name) {
  for (size_t i = 2; i < recs.size(); ++i)
    if (recs[i].name() == name) return &recs[i];
  return nullptr;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// How one visit went.
struct Visit {
  std::string failure;  // empty when all went as it should
  bool killed = false;
  SteadyClock::time_point saveKey, saved;  // the key that saves; the standings after it
  std::string standings;                   // what the caller was sent from that key on
};

Visit failed(const std::string& why, const DoorNode& door) {
  Visit v;
  v.failure = why + ":\n" + screenText(door);
  return v;
}

// The rest of a visit whose game was quit at its first ball: no more games
// (or, on the day's last turn, straight on to the scores), the standings,
// every "<Press ENTER>" of them answered, and the end.  With killAfterUs
// the door is killed that long after the key that saves.
Visit finishVisit(DoorNode& door, std::optional<long> killAfterUs) {
  door.type("q");
  bool more = false, last = false;
  if (!door.until([&] {
        more = door.screenHas("Play Another Game(Y/N)?");
        last = door.screenHas("Press ENTER to view Scores:");
        return more || last;
      }))
    return failed("no prompt after the game", door);
  Visit v;
  const size_t from = door.received().size();
  v.saveKey = SteadyClock::now();  // on the last turn the save came before its prompt
  if (more) {
    door.type("n");
    if (killAfterUs) {
      usleep(static_cast<useconds_t>(*killAfterUs));
      door.killHard();
      v.killed = true;
      return v;
    }
  } else {
    door.type("\r");
  }
  size_t answered = from;
  if (!door.until([&] {
        size_t pause = door.received().find("<Press ENTER>", answered);
        if (pause != std::string::npos) {
          answered = pause + 1;
          door.type("\r");
        }
        return door.received().find(" to return to ", from) != std::string::npos;
      }))
    return failed("no standings and end prompt", door);
  v.saved = SteadyClock::now();
  door.type("\r");
  v.standings = door.received().substr(from);
  if (door.exitCode() != std::optional<int>(0)) return failed("the door did not end with 0", door);
  return v;
}

// One node's caller through all its visits, in a thread of its own.  The
// first visit is started behind the gate and waits at the menu until every
// node has reached it (so the sysop's list can be looked at).
struct NodeRun {
  int node = 0;
  std::vector<std::optional<long>> kills;  // per visit: a kill this long after the saving key
  std::vector<Visit> visits;

  void run(const fs::path& dir, const int* gate, std::latch& started, std::latch& atMenu, std::latch& go) {
    DoorNode first;
    bool ok = startDoor(first, dir, node, gate);
    started.count_down();
    ok = ok && first.shows(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:");
    atMenu.count_down();
    go.wait();
    if (!ok) {
      visits.push_back(failed("no menu", first));
      return;
    }
    for (size_t k = 0; k < kills.size(); ++k) {
      DoorNode later;
      DoorNode& door = k == 0 ? first : later;
      if (k > 0 && !startDoor(later, dir, node)) {
        visits.push_back(failed("could not start", later));
        return;
      }
      if (!door.toTheFirstBall()) {
        visits.push_back(failed("no first ball in visit " + std::to_string(k + 1), door));
        return;
      }
      visits.push_back(finishVisit(door, kills[k]));
      if (!visits.back().failure.empty()) return;
    }
  }
};

std::string runProgram(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class MultiNodeDoors : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-multinode-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    door_ = tmpl;
  }
  void TearDown() override {
    if (!door_.empty()) fs::remove_all(door_);
  }
  std::string file(const std::string& name) const { return fileText(door_ / name); }
  std::vector<std::string> namesLeft(const std::regex& pattern) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(door_))
      if (std::regex_match(e.path().filename().string(), pattern)) out.push_back(e.path().filename());
    return out;
  }
  void playTogether(int nodes, bool withKills);

  fs::path door_;
};

// Every node started at once; what each caller played is in the month
// afterwards, whatever the others did meanwhile.
void MultiNodeDoors::playTogether(int nodes, bool withKills) {
  const auto seed = static_cast<unsigned>(SteadyClock::now().time_since_epoch().count());
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<NodeRun> runs(static_cast<size_t>(nodes));
  for (int k = 1; k <= nodes; ++k) {
    prepareNode(door_, k, "Caller " + std::to_string(k), kMultiNode);
    NodeRun& r = runs[static_cast<size_t>(k - 1)];
    r.node = k;
    r.kills.resize(kGames);
    // The day's last visit is never killed, so every caller ends playing.
    for (int v = 0; withKills && v < kGames - 1; ++v)
      if (random() % 2) r.kills[static_cast<size_t>(v)] = std::uniform_int_distribution<long>(0, 30'000)(random);
  }
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::latch started(nodes), atMenu(nodes), go(1);
  std::vector<std::thread> threads;
  for (NodeRun& r : runs) threads.emplace_back([&] { r.run(door_, gate, started, atMenu, go); });
  started.wait();
  close(gate[0]);
  close(gate[1]);  // all go
  atMenu.wait();
  // The sysop's list: every node playing.
  const std::string listing = runProgram("cd '" + door_.string() + "' && " + TOLVO_WATCH_BINARY);
  go.count_down();
  for (std::thread& t : threads) t.join();

  for (int k = 1; k <= nodes; ++k)
    EXPECT_NE(listing.find("Node " + std::to_string(k) + ": " + callerOf(k) + ", "), std::string::npos)
        << "node " << k << " is missing from tolvo-watch's list:\n" << listing;
  const std::vector<ScoreRecord> month = decoded(file("tolvo.dat"));
  EXPECT_EQ(month.size(), static_cast<size_t>(nodes) + 2);
  for (const NodeRun& r : runs) {
    SCOPED_TRACE("node " + std::to_string(r.node));
    ASSERT_EQ(r.visits.size(), static_cast<size_t>(kGames)) << r.visits.back().failure;
    int kept = 0;  // visits not killed: their games must be in the month
    for (const Visit& v : r.visits) {
      EXPECT_EQ(v.failure, "");
      kept += v.killed ? 0 : 1;
    }
    const ScoreRecord* rec = recordOf(month, callerOf(r.node));
    ASSERT_NE(rec, nullptr);
    // A killed visit's game may have been saved or not; every other is.
    EXPECT_GE(kGames - rec->turns, kept) << "games saved, by the turns left";
    EXPECT_LE(kGames - rec->turns, kGames);
    if (!withKills) {
      EXPECT_EQ(rec->turns, 0);
    }
    // The standings at the end show every game another node had saved
    // before this caller's last save began.
    const Visit& lastVisit = r.visits.back();
    for (const NodeRun& other : runs)
      for (const Visit& v : other.visits)
        if (&other != &r && !v.killed && v.saved < lastVisit.saveKey) {
          EXPECT_NE(lastVisit.standings.find(callerOf(other.node)), std::string::npos)
              << callerOf(other.node) << " saved before and is not in the standings";
        }
  }
  for (const auto& [name, ansi] : {std::pair{"tolvo.ans", true}, std::pair{"tolvo.asc", false}}) {
    const std::string bulletin = file(name);
    EXPECT_EQ(bulletin, bulletinText(month, ansi)) << name << " is not made from the month";
    for (int k = 1; k <= nodes; ++k) EXPECT_NE(bulletin.find(callerOf(k)), std::string::npos) << name;
  }
  EXPECT_EQ(temporaries(door_), std::vector<std::string>{});
  EXPECT_EQ(namesLeft(std::regex("tolvo-[0-9a-f]+\\.flg")), std::vector<std::string>{}) << "a name's flag left";
  EXPECT_FALSE(fs::exists(door_ / "tolvouse.flg"));
  // The log names the node in every line, and each node's visits.
  const std::string log = file("tolvo.log");
  static const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node (\d+) (.*))");
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kLine)) << line;
    if (m[2].str().rfind("start: ", 0) == 0) {
      EXPECT_EQ(m[2].str().rfind("start: " + callerOf(std::stoi(m[1])) + ",", 0), 0u) << line;
    }
  }
  for (int k = 1; k <= nodes; ++k)
    EXPECT_EQ(count(log, "node " + std::to_string(k) + " start: " + callerOf(k) + ","), static_cast<size_t>(kGames));
}

TEST_F(MultiNodeDoors, EightNodesPlayingAtOnceLoseNoGame) { playTogether(8, false); }
TEST_F(MultiNodeDoors, SixteenNodesPlayingAtOnceLoseNoGame) { playTogether(16, false); }
TEST_F(MultiNodeDoors, EightNodesKilledDuringSavesLoseOnlyTheirOwnGame) { playTogether(8, true); }
TEST_F(MultiNodeDoors, SixteenNodesKilledDuringSavesLoseOnlyTheirOwnGame) { playTogether(16, true); }

// A name plays on one node at a time: the second node is told the game is
// being used by that name on the first, and changes nothing; once the first
// is gone (here killed) the name plays on the second.
TEST_F(MultiNodeDoors, TheSameNameOnASecondNodeIsRefusedNamingTheFirst) {
  prepareNode(door_, 1, "Same Caller", kMultiNode);
  prepareNode(door_, 2, "Same Caller", kMultiNode);
  prepareNode(door_, 3, "Other Caller", kMultiNode);
  DoorNode first, other;
  ASSERT_TRUE(startDoor(first, door_, 1));
  ASSERT_TRUE(first.toTheFirstBall());
  ASSERT_TRUE(startDoor(other, door_, 3));
  ASSERT_TRUE(other.toTheFirstBall()) << "another name plays beside it";
  {
    DoorNode second;
    ASSERT_TRUE(startDoor(second, door_, 2));
    ASSERT_TRUE(second.until([&] { return second.screenHas("Back to THE DEMO BOARD we go!"); }))
        << screenText(second);
    EXPECT_TRUE(second.screenHas("Sorry, Tolvo, is being used by SAME CALLER on node  1.")) << screenText(second);
    EXPECT_EQ(second.exitCode(), std::optional<int>(0));
  }
  Visit firstVisit = finishVisit(first, std::nullopt);
  EXPECT_EQ(firstVisit.failure, "");
  EXPECT_EQ(finishVisit(other, std::nullopt).failure, "");
  std::vector<ScoreRecord> month = decoded(file("tolvo.dat"));
  ASSERT_NE(recordOf(month, "SAME CALLER"), nullptr);
  EXPECT_EQ(recordOf(month, "SAME CALLER")->turns, kGames - 1);

  DoorNode killed;
  ASSERT_TRUE(startDoor(killed, door_, 1));
  ASSERT_TRUE(killed.toTheFirstBall());
  killed.killHard();
  DoorNode second;
  ASSERT_TRUE(startDoor(second, door_, 2));
  ASSERT_TRUE(second.toTheFirstBall()) << "the killed door's flag keeps the name out";
  EXPECT_EQ(finishVisit(second, std::nullopt).failure, "");
  month = decoded(file("tolvo.dat"));
  EXPECT_EQ(recordOf(month, "SAME CALLER")->turns, kGames - 2);
  const std::string log = file("tolvo.log");
  EXPECT_EQ(count(log, " node 2 refused: this caller plays on another node (SAME CALLER 1)\n"), 1u) << log;
  EXPECT_EQ(count(log, " node 2 stale name flag taken over: SAME CALLER 1\n"), 1u) << log;
}

// libfaketime moves the wall clock of the doors it is preloaded into: a
// file holds the offset from the real clock, read afresh at every look, so
// the test steps the clock under a running door.  The steady clock is left
// alone, as an NTP step leaves it.
class FakeTime {
 public:
  explicit FakeTime(const fs::path& dir) : file_(dir / "faketime.rc") {
    glob_t found{};
    if (glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
      library_ = found.gl_pathv[0];
    globfree(&found);
    set(0);
  }
  bool available() const { return !library_.empty(); }
  // The doors' wall clock this many seconds from the real one.
  void set(long long offset) {
    const fs::path part = file_.string() + ".new";
    std::ofstream(part) << (offset < 0 ? "" : "+") << offset << "\n";
    fs::rename(part, file_);
  }
  // The offset that puts the doors' clock at this local time now.
  static long long offsetTo(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t) - std::time(nullptr));
  }
  std::vector<std::string> environment() const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"LD_PRELOAD=" + library_, "FAKETIME_TIMESTAMP_FILE=" + file_.string(), "FAKETIME_NO_CACHE=1",
            "FAKETIME_DONT_FAKE_MONOTONIC=1",
            // A sanitized door is let run with the library ahead of its runtime.
            std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
  }

 private:
  fs::path file_;
  std::string library_;
};

class SteppedClock : public MultiNodeDoors {
 protected:
  void SetUp() override {
    MultiNodeDoors::SetUp();
    clock_ = std::make_unique<FakeTime>(door_);
    if (!clock_->available())
      GTEST_SKIP() << "libfaketime is not installed (Debian's package faketime): the wall clock cannot be "
                      "moved under the real program";
  }
  bool start(DoorNode& door, int node) {
    door.extraEnv = clock_->environment();
    return startDoor(door, door_, node);
  }
  std::unique_ptr<FakeTime> clock_;
};

// Two nodes whose games end after midnight on the 1st: December is rolled
// over once (its best becomes last month's) and both games are January's.
TEST_F(SteppedClock, TwoNodesSavingAcrossAMonthsEndRollItOverOnce) {
  clock_->set(FakeTime::offsetTo(2026, 12, 31, 23, 0, 0));
  std::ofstream(door_ / "tolvo.dat", std::ios::binary)
      << encodeScores({newScoreRecord("BEST", "01-01-2026"), newScoreRecord("LAST", "11-01-2026"),
                       newScoreRecord("X", "12-02-2026"), newScoreRecord("Y", "12-20-2026")});
  prepareNode(door_, 1, "Caller 1", kMultiNode);
  prepareNode(door_, 2, "Caller 2", kMultiNode);
  DoorNode one, two;
  ASSERT_TRUE(start(one, 1) && start(two, 2));
  ASSERT_TRUE(one.toTheFirstBall()) << screenText(one);
  ASSERT_TRUE(two.toTheFirstBall()) << screenText(two);
  clock_->set(FakeTime::offsetTo(2027, 1, 1, 0, 0, 5));  // midnight passes during the games
  ASSERT_TRUE(one.type("q") && two.type("q"));
  ASSERT_TRUE(one.until([&] { return one.screenHas("Play Another Game(Y/N)?"); }));
  ASSERT_TRUE(two.until([&] { return two.screenHas("Play Another Game(Y/N)?"); }));
  ASSERT_TRUE(one.type("n") && two.type("n"));  // both save at once
  for (DoorNode* door : {&one, &two}) {
    ASSERT_TRUE(door->until([&] { return door->received().find(" to return to ") != std::string::npos; }));
    door->type("\r");
    EXPECT_EQ(door->exitCode(), std::optional<int>(0));
  }
  const std::vector<ScoreRecord> month = decoded(file("tolvo.dat"));
  ASSERT_EQ(month.size(), 4u);
  EXPECT_EQ(month[0].name(), "BEST");
  EXPECT_EQ(month[1].name(), "X") << "December's best is last month's, once";
  EXPECT_EQ(month[1].date(), "12-02-2026");
  std::set<std::string> january = {month[2].name() + " " + month[2].date(), month[3].name() + " " + month[3].date()};
  EXPECT_EQ(january, (std::set<std::string>{"CALLER 1 01-01-2027", "CALLER 2 01-01-2027"}));
  EXPECT_EQ(file("tolvo.ans"), bulletinText(month, true));
}

// The wall clock stepped back 5 minutes while a caller plays: the visit
// does not end as time up; the caller plays on and the game is saved.
TEST_F(SteppedClock, AStepBackOfFiveMinutesEndsNoVisit) {
  prepareNode(door_, 1, "Caller 1", kMultiNode);
  DoorNode door;
  ASSERT_TRUE(start(door, 1));
  ASSERT_TRUE(door.toTheFirstBall());
  clock_->set(-300);
  door.until([] { return false; }, std::chrono::milliseconds(1500));  // several status ticks
  EXPECT_EQ(door.received().find("Time limit exceeded"), std::string::npos) << screenText(door);
  EXPECT_EQ(finishVisit(door, std::nullopt).failure, "");
  const std::vector<ScoreRecord> month = decoded(file("tolvo.dat"));
  ASSERT_NE(recordOf(month, "CALLER 1"), nullptr);
  EXPECT_EQ(recordOf(month, "CALLER 1")->turns, kGames - 1);
}

// The wall clock stepped back into last month in the middle of this one:
// the game is January's, and the next visit, with the clock put right,
// keeps January's standings.
TEST_F(SteppedClock, AStepBackIntoLastMonthWipesNoStandings) {
  clock_->set(FakeTime::offsetTo(2027, 1, 15, 12, 0, 0));
  ScoreRecord a = newScoreRecord("A", "01-14-2027");
  a.score = 70;
  std::ofstream(door_ / "tolvo.dat", std::ios::binary)
      << encodeScores({newScoreRecord("BEST", "01-01-2026"), newScoreRecord("X", "12-02-2026"), a});
  prepareNode(door_, 1, "Caller 1", kMultiNode);
  prepareNode(door_, 2, "Caller 2", kMultiNode);
  {
    DoorNode door;
    ASSERT_TRUE(start(door, 1));
    ASSERT_TRUE(door.toTheFirstBall());
    clock_->set(FakeTime::offsetTo(2026, 12, 20, 12, 0, 0));
    EXPECT_EQ(finishVisit(door, std::nullopt).failure, "");
  }
  clock_->set(FakeTime::offsetTo(2027, 1, 16, 12, 0, 0));
  DoorNode next;
  ASSERT_TRUE(start(next, 2));
  ASSERT_TRUE(next.toTheFirstBall());
  EXPECT_EQ(finishVisit(next, std::nullopt).failure, "");
  const std::vector<ScoreRecord> month = decoded(file("tolvo.dat"));
  ASSERT_EQ(month.size(), 5u);
  EXPECT_EQ(month[1].name(), "X") << "no roll-over";
  EXPECT_EQ(month[2].name(), "A");
  ASSERT_NE(recordOf(month, "CALLER 1"), nullptr);
  EXPECT_EQ(recordOf(month, "CALLER 1")->date(), "01-01-2027");
  ASSERT_NE(recordOf(month, "CALLER 2"), nullptr);
  EXPECT_EQ(recordOf(month, "CALLER 2")->date(), "01-16-2027");
}

}  // namespace
}  // namespace tolvo::e2e
