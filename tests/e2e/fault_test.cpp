// Faults the real program meets on a BBS, met by the real program: a kill
// at any moment of a save, nodes started at the same moment, a full disk.
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#include "doornode.h"
#include "game/game.h"

namespace tolvo::e2e {
namespace {

// A month of callers, so that a save has real work to do.
std::string monthOf(int callers) {
  std::vector<ScoreRecord> recs = {newScoreRecord("BEST", "01-01-2026"),
                                   newScoreRecord("LAST", "01-01-2026")};
  recs[0].score = 30000;
  for (int i = 0; i < callers; ++i) {
    // Dated in the far future, so that no month's roll-over drops them.
    ScoreRecord r = newScoreRecord("CALLER NUMBER " + std::to_string(i), "12-31-2999");
    r.score = static_cast<int16_t>(callers - i + 10);
    recs.push_back(r);
  }
  return encodeScores(recs);
}

std::vector<ScoreRecord> decoded(const std::string& bytes) {
  std::vector<ScoreRecord> recs;
  EXPECT_TRUE(decodeScores(bytes, recs)) << bytes.size() << " bytes";
  return recs;
}

bool holds(const std::vector<ScoreRecord>& recs, const std::string& name) {
  for (const ScoreRecord& r : recs)
    if (r.name() == name) return true;
  return false;
}

class DoorFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-faults-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    door_ = tmpl;
  }
  void TearDown() override {
    if (!door_.empty()) fs::remove_all(door_);
  }
  // One node, one turn a day, both bulletins, the caller named name.
  void prepare(const std::string& name) {
    prepareNode(door_, 1, name, "TURNS 1\r\nANSBUL tolvo.ans\r\nASCBUL tolvo.asc\r\n");
  }
  std::string file(const std::string& name) const { return fileText(door_ / name); }

  fs::path door_;
};

// Ten megabytes from a caller who never stops sending: the door reads them
// as they come and keeps none it cannot use (the line's own buffers are
// bounded), so the game goes on and its memory stays small.  The flood is
// telnet commands, which the line's filter takes out at once, with a few
// keys among them that each cost the door its pause.
TEST_F(DoorFaults, ATenMegabyteFloodLeavesTheGameGoingOnInLittleMemory) {
  prepareNode(door_, 1, "Flo Oder", "TELNET ON\r\n");
  DoorNode node;
  ASSERT_TRUE(node.start(door_, 1));
  ASSERT_TRUE(node.shows(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:"));
  ASSERT_TRUE(node.type("\r") && node.shows(21, 24, "Quit, PickNewCard or ENTER to Begin:"));
  std::string flood;
  while (flood.size() < 10u << 20) {
    for (int i = 0; i < 128 * 1024; ++i) flood += "\xFF\xF1";  // IAC NOP
    flood += 'x';  // a key the begin prompt does not take
  }
  ASSERT_TRUE(node.flood(flood, std::chrono::seconds(60)));
  ASSERT_TRUE(node.type("\r"));
  EXPECT_TRUE(node.shows(29, 9, "BALL PICKED IS: ")) << "the door no longer answers";
  node.hangUp();
  ASSERT_EQ(node.exitCode(), std::optional<int>(0));
  EXPECT_GT(node.peakKb(), 0);
  // A sanitized build's shadow memory is most of what it holds: there only
  // the flood's end is checked.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(node.peakKb(), 8 * 1024) << "peak resident memory in KB";
#endif
}

// SIGKILL at random moments of real saves of a month of 10,000 callers:
// the score file and each bulletin are always the old or the new one,
// whole; the flag the killed door leaves does not keep the next caller
// out; and the next whole save leaves no temporary behind.
TEST_F(DoorFaults, AKillAtAnyMomentOfASaveLeavesTheOldOrTheNewFiles) {
  std::string month = monthOf(10000);
  std::ofstream(door_ / "tolvo.dat", std::ios::binary) << month;
  std::vector<ScoreRecord> recs = decoded(month);
  std::ofstream(door_ / "tolvo.ans", std::ios::binary) << bulletinText(recs, true);
  std::ofstream(door_ / "tolvo.asc", std::ios::binary) << bulletinText(recs, false);

  // A whole save first, to learn how long one takes here.
  prepare("PLAYER ZERO");
  auto measured = SteadyClock::duration::zero();
  {
    DoorNode node;
    ASSERT_TRUE(node.start(door_, 1));
    ASSERT_TRUE(node.toTheFirstBall());
    auto t0 = SteadyClock::now();
    node.type("q");
    ASSERT_TRUE(node.shows(25, 24, "Press ENTER to view Scores:"));
    measured = SteadyClock::now() - t0;
    node.hangUp();
    ASSERT_EQ(node.exitCode(), std::optional<int>(0));
  }
  const auto seed = static_cast<unsigned>(SteadyClock::now().time_since_epoch().count());
  std::mt19937 random(seed);
  auto window = std::chrono::duration_cast<std::chrono::microseconds>(measured).count() * 3 / 2;
  SCOPED_TRACE("seed " + std::to_string(seed) + ", kills within " + std::to_string(window) + " us");

  constexpr int kKills = 16;
  for (int round = 1; round <= kKills; ++round) {
    const std::string player = "PLAYER " + std::to_string(round);
    prepare(player);
    const std::string oldDat = file("tolvo.dat"), oldAns = file("tolvo.ans"), oldAsc = file("tolvo.asc");
    DoorNode node;
    ASSERT_TRUE(node.start(door_, 1));
    ASSERT_TRUE(node.toTheFirstBall()) << "round " << round << ": the flag left by the kill before?";
    auto delay = std::uniform_int_distribution<long>(0, window)(random);
    node.type("q");
    usleep(static_cast<useconds_t>(delay));
    node.killHard();
    const std::string dat = file("tolvo.dat");
    std::vector<ScoreRecord> now = decoded(dat);
    bool saved = dat != oldDat;
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay) + " us" +
                 (saved ? ", score file saved" : ""));
    if (saved) {
      EXPECT_TRUE(holds(now, player));
    }
    EXPECT_EQ(now.size(), decoded(oldDat).size() + (saved ? 1 : 0));
    for (const auto& [name, old, ansi] : {std::tuple{"tolvo.ans", oldAns, true},
                                          std::tuple{"tolvo.asc", oldAsc, false}}) {
      const std::string bulletin = file(name);
      EXPECT_TRUE(bulletin == old || (saved && bulletin == bulletinText(now, ansi))) << name;
    }
  }

  prepare("PLAYER LAST");
  DoorNode last;
  ASSERT_TRUE(last.start(door_, 1));
  ASSERT_TRUE(last.toTheFirstBall());
  last.type("q");
  ASSERT_TRUE(last.shows(25, 24, "Press ENTER to view Scores:"));
  last.hangUp();
  EXPECT_EQ(last.exitCode(), std::optional<int>(0));
  EXPECT_EQ(temporaries(door_), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(door_ / "tolvouse.flg"));
  EXPECT_TRUE(holds(decoded(file("tolvo.dat")), "PLAYER LAST"));
  const std::string log = file("tolvo.log");
  size_t takeovers = 0;
  for (size_t at = 0; (at = log.find("stale in-use flag taken over: PLAYER ", at)) != std::string::npos; ++at)
    ++takeovers;
  EXPECT_EQ(takeovers, static_cast<size_t>(kKills)) << log;
}

// Two and then four nodes started at the same moment, with no flag there
// or with one left by a door that was killed: exactly one caller plays, and
// every other is told who plays on which node.
TEST_F(DoorFaults, NodesStartedTogetherGiveExactlyOnePlayer) {
  for (int nodes : {2, 4}) {
    for (int round = 0; round < 6; ++round) {
      bool staleFlag = round % 2 == 1;
      SCOPED_TRACE(std::to_string(nodes) + " nodes, round " + std::to_string(round) +
                   (staleFlag ? ", a stale flag there" : ""));
      if (staleFlag) std::ofstream(door_ / "tolvouse.flg", std::ios::binary) << "DEAD CALLER 9\r\n";
      int gate[2];
      ASSERT_EQ(pipe(gate), 0);
      std::vector<std::unique_ptr<DoorNode>> started;
      for (int k = 1; k <= nodes; ++k) {
        prepareNode(door_, k, "Caller " + std::to_string(k));
        started.push_back(std::make_unique<DoorNode>());
        ASSERT_TRUE(started.back()->start(door_, k, gate));
      }
      close(gate[0]);
      close(gate[1]);  // all go
      int players = 0, winner = 0;
      std::vector<int> refused;
      for (int k = 1; k <= nodes; ++k) {
        DoorNode& n = *started[static_cast<size_t>(k - 1)];
        ASSERT_TRUE(n.until([&] {
          return n.screenHas("ENTER to start playing Tolvo:") || n.screenHas("Back to THE DEMO BOARD we go!");
        })) << "node " << k;
        if (n.screenHas("ENTER to start playing Tolvo:")) {
          ++players;
          winner = k;
        } else {
          refused.push_back(k);
        }
      }
      ASSERT_EQ(players, 1);
      const std::string named = "Sorry, Tolvo, is being used by CALLER " + std::to_string(winner) +
                                " on node  " + std::to_string(winner) + ".";
      for (int k : refused) {
        EXPECT_TRUE(started[static_cast<size_t>(k - 1)]->screenHas(named)) << "node " << k;
        // The refusal stays on the screen until a key (or a few seconds).
        started[static_cast<size_t>(k - 1)]->type("\r");
        EXPECT_EQ(started[static_cast<size_t>(k - 1)]->exitCode(), std::optional<int>(0));
      }
      started[static_cast<size_t>(winner - 1)]->hangUp();
      EXPECT_EQ(started[static_cast<size_t>(winner - 1)]->exitCode(), std::optional<int>(0));
      EXPECT_FALSE(fs::exists(door_ / "tolvouse.flg"));
    }
  }
}

// A small file system of its own, mounted for the test and filled up to
// the room given.
class FullDisk : public DoorFaults {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a full disk needs a tmpfs of its own: run the suite as root";
    DoorFaults::SetUp();
    if (mount("tmpfs", door_.c_str(), "tmpfs", 0, "size=4m") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(door_.c_str(), MNT_DETACH);
    DoorFaults::TearDown();
  }
  // Fills the disk until about free bytes are left.
  void leaveRoom(uintmax_t free) {
    struct statvfs st{};
    ASSERT_EQ(statvfs(door_.c_str(), &st), 0);
    uintmax_t now = static_cast<uintmax_t>(st.f_bavail) * st.f_frsize;
    ASSERT_GT(now, free);
    std::ofstream(door_ / "filler", std::ios::binary) << std::string(now - free, 'f');
  }
  bool mounted_ = false;
};

// No room for the new score file, then room for it but not for a bulletin:
// the run ends with the error, what could not be written keeps its old
// bytes, no temporary is left, the flag is given up, and once there is
// room again the next save succeeds.
TEST_F(FullDisk, WhatCannotBeWrittenKeepsItsOldBytes) {
  std::string month = monthOf(10000);
  std::vector<ScoreRecord> recs = decoded(month);
  struct Case {
    const char* what;
    uintmax_t room;
    bool scoreSaved;
  } cases[] = {
      {"no room for the score file", 256 * 1024, false},
      {"room for the score file, not for a bulletin", month.size() + 160 * 1024, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(door_)) fs::remove_all(e.path());
    std::ofstream(door_ / "tolvo.dat", std::ios::binary) << month;
    std::ofstream(door_ / "tolvo.ans", std::ios::binary) << bulletinText(recs, true);
    std::ofstream(door_ / "tolvo.asc", std::ios::binary) << bulletinText(recs, false);
    prepare("JOHN SMITH");
    leaveRoom(c.room);
    DoorNode node;
    ASSERT_TRUE(node.start(door_, 1));
    ASSERT_TRUE(node.toTheFirstBall());
    node.type("q");
    EXPECT_EQ(node.exitCode(), std::optional<int>(ENOSPC));
    std::vector<ScoreRecord> now = decoded(file("tolvo.dat"));
    EXPECT_EQ(holds(now, "JOHN SMITH"), c.scoreSaved);
    EXPECT_TRUE(file("tolvo.ans") == bulletinText(recs, true)) << file("tolvo.ans").size() << " bytes";
    EXPECT_TRUE(file("tolvo.asc") == bulletinText(recs, false)) << file("tolvo.asc").size() << " bytes";
    EXPECT_EQ(temporaries(door_), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(door_ / "tolvouse.flg"));

    fs::remove(door_ / "filler");
    prepare("JANE DOE");
    DoorNode next;
    ASSERT_TRUE(next.start(door_, 1));
    ASSERT_TRUE(next.toTheFirstBall());
    next.type("q");
    ASSERT_TRUE(next.shows(25, 24, "Press ENTER to view Scores:"));
    next.hangUp();
    EXPECT_EQ(next.exitCode(), std::optional<int>(0));
    now = decoded(file("tolvo.dat"));
    EXPECT_TRUE(holds(now, "JANE DOE"));
    EXPECT_TRUE(file("tolvo.ans") == bulletinText(now, true));
  }
}

}  // namespace
}  // namespace tolvo::e2e
