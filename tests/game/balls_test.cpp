/*
 * Runs the ball loop against a fake clock, queued random draws and timed keys, then checks the
 * game state, the elapsed time and what reached the caller or the local screen. The fixture lays
 * out a known card and a limit on the balls; a test queues its draws and keys first, then calls
 * playBalls, which runs to its end on them. Test and loop share gameState(), so it is set up
 * before the call and read after it. The line check, the midnight arithmetic and the winner's
 * announcement are called directly, without the loop.
 */
#include "gametest.h"
#include "terminal.h"

namespace tolvo {
namespace {

class BallsTest : public GameTest {
 protected:
  BallsTest() {
    GameState& gs = gameState();
    // Column c holds (c - 1) * 15 + 1 to + 5: 1 to 5 in the first, 16 to 20 in the second, 61 to
    // 65 in the last. Balls 70 to 72 are therefore on no square, and the tests draw them when
    // nothing may be marked.
    for (int c = 1; c <= 5; ++c)
      for (int r = 1; r <= 5; ++r) gs.card.cardNumbers[c][r] = static_cast<uint8_t>((c - 1) * 15 + r);
    gs.card.cardNumbers[3][3] = 0;
    gs.marked[3][3] = true;
    // The loop ends when this many balls have had their time, unless a key ends it sooner. A test
    // that queues fewer balls has to lower this or type such a key, or the loop would draw past
    // the queue.
    gs.ballsBeforeOpponent = 3;
    gs.playerName = "JOHN SMITH";
  }
  // The next balls drawn, by number.
  void balls(std::initializer_list<int> numbers) {
    // The draw counts from 0 and the balls from 1, so ball 70 is queued as 69.
    for (int n : numbers) fake.random.queue(n - 1);
  }
};

// Cells are column, row pairs from 1 to 5. Five rows, five columns and two diagonals make the
// twelve.
TEST(BingoLines, TwelveLinesWinAndNothingElse) {
  auto grid = [](std::initializer_list<std::pair<int, int>> cells) {
    MarkGrid m{};
    for (auto [c, r] : cells) m[c][r] = true;
    return m;
  };
  for (int i = 1; i <= 5; ++i) {
    EXPECT_TRUE(hasBingoLine(grid({{1, i}, {2, i}, {3, i}, {4, i}, {5, i}}))) << "row " << i;
    EXPECT_TRUE(hasBingoLine(grid({{i, 1}, {i, 2}, {i, 3}, {i, 4}, {i, 5}}))) << "column " << i;
  }
  EXPECT_TRUE(hasBingoLine(grid({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}})));
  EXPECT_TRUE(hasBingoLine(grid({{1, 5}, {2, 4}, {3, 3}, {4, 2}, {5, 1}})));
  // Five marks, the centre among them, still make no line: the count alone must not win.
  EXPECT_FALSE(hasBingoLine(grid({{1, 1}, {1, 5}, {5, 1}, {5, 5}, {3, 3}}))) << "four corners";
  EXPECT_FALSE(hasBingoLine(grid({{1, 1}, {2, 2}, {4, 4}, {5, 5}}))) << "a diagonal without the centre";
  EXPECT_FALSE(hasBingoLine(grid({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}})));
  EXPECT_FALSE(hasBingoLine(MarkGrid{}));
}

TEST(BallClock, SecondsSinceCountsAcrossMidnight) {
  EXPECT_EQ(secondsSince(100, 114), 14);
  // 5 seconds are left of the day's 86400, and 3 more follow midnight: 8.
  EXPECT_EQ(secondsSince(86395, 3), 8);
  EXPECT_EQ(secondsSince(86399, 0), 1);
  EXPECT_EQ(secondsSince(500, 500), 0);
}

TEST_F(BallsTest, WithNoKeysEachBallStandsFifteenSecondsAndTheOpponentWins) {
  balls({70, 71, 72});
  playBalls();
  GameState& gs = gameState();
  EXPECT_EQ(gs.ballsDrawn, 3);
  EXPECT_EQ(gs.lastKey, 0);
  EXPECT_EQ(fake.clock.monotonicMs(), 45000);
  EXPECT_TRUE(gs.called[70] && gs.called[71] && gs.called[72]);
  EXPECT_TRUE(gs.gamePlayed);
  // The idle wait sleeps from one status tick (250 ms) to the next instead
  // of spinning.
  EXPECT_LE(fake.clock.waits(), 3 * (15000 / 250 + 1));
}

TEST_F(BallsTest, ABallDrawnJustBeforeMidnightStillStandsFifteenSeconds) {
  // The first ball's time runs out at 00:00:05, so its wait crosses midnight; two balls must still
  // take 2 * 15 s.
  fake.clock.setTime(23, 59, 50);
  balls({70, 71});
  gameState().ballsBeforeOpponent = 2;
  playBalls();
  EXPECT_EQ(gameState().ballsDrawn, 2);
  EXPECT_EQ(fake.clock.monotonicMs(), 30000);
}

TEST_F(BallsTest, KeysDuringTheBallLoop) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int64_t>> keys;  // text, arrival in ms
    std::vector<int> numbers;                            // balls drawn, in order
    int ballsBefore;
    int32_t ballsDrawn;
    uint8_t lastKey;
    int16_t score, numMarked;
    // Fake time when the loop returns. Two spaces at 0 use up balls 70 and 71 without a wait and
    // only 72 stands its 15 s, giving 15000, while q at 2000 plus its 20 ms pause gives 2020.
    int64_t endMs;
  } cases[] = {
      {"space draws the next ball at once", {{"  ", 0}}, {70, 71, 72}, 3, 3, 0, 0, 0, 15000},
      {"Q ends the game at once (after the key's 20 ms pause)", {{"q", 2000}}, {70}, 3, 1, 'q', 0, 0, 2020},
      {"enter on an uncalled number does nothing", {{"\r", 1000}}, {70, 71}, 2, 2, 0, 0, 0, 30000},
      {"enter twice on a called number counts once", {{"\r\r", 1000}}, {1, 71}, 2, 2, 0, 1, 1, 30000},
      {"enter in the pass the ball's time runs out marks and goes on",
       {{"\r", 15000}}, {1, 71}, 2, 2, 0, 1, 1, 30000},
      {"B without a full line does nothing and the wait goes on",
       {{"\rB", 1000}}, {1, 71}, 2, 2, 0, 1, 1, 30000},
      {"the cursor keys move the marker: down four, mark",
       {{std::string(1, 24) + "\x18\x18\x18\r", 1000}}, {5}, 1, 1, 0, 1, 1, 15000},
      {"the digit keys move the marker too", {{"6\r", 1000}}, {16}, 1, 1, 0, 1, 1, 15000},
  };
  const GameState start = gameState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gameState() = start;
    // Carries the card and the marks across the reset below.
    GameState saved = gameState();
    resetAllState();
    tolvo::caller().local = true;
    tolvo::caller().timeLeft = 600;
    runtime().startMs = 0;
    gameState() = saved;
    // A new platform for each case starts the clock at 0, which the key times and endMs count
    // from, and keeps draws or keys left by one case out of the next.
    FakePlatform fresh;
    for (int n : c.numbers) fresh.random.queue(n - 1);
    for (auto& [text, at] : c.keys) fresh.keyboard.type(text, at);
    gameState().ballsBeforeOpponent = static_cast<int16_t>(c.ballsBefore);
    playBalls();
    GameState& gs = gameState();
    EXPECT_EQ(gs.ballsDrawn, c.ballsDrawn);
    EXPECT_EQ(gs.lastKey, c.lastKey);
    EXPECT_EQ(gs.score, c.score);
    EXPECT_EQ(gs.numMarked, c.numMarked);
    EXPECT_EQ(fresh.clock.monotonicMs(), c.endMs);
    gameState() = saved;
  }
}

TEST_F(BallsTest, BWithAFullLineScoresAHundredAndEndsTheGame) {
  GameState& gs = gameState();
  // Row 3 without its centre, so the line is complete only if the check counts the centre.
  gs.marked[1][3] = gs.marked[2][3] = gs.marked[4][3] = gs.marked[5][3] = true;
  gs.marked[3][3] = false;  // the check marks the centre itself
  gs.score = 10;
  gs.highScore = 50;
  balls({70});
  fake.keyboard.type("b", 3000);
  playBalls();
  EXPECT_EQ(gs.lastKey, 'b');
  EXPECT_TRUE(gs.bingoFound);
  EXPECT_EQ(gs.score, 110);
  EXPECT_EQ(gs.highScore, 110);
  EXPECT_EQ(gs.ballsDrawn, 1);
}

TEST_F(BallsTest, MarkingShowsTheMarkAndTheNewNumbers) {
  remoteAnsiCaller();
  balls({1});
  port.receive("\r", 1000);
  gameState().ballsBeforeOpponent = 1;
  // A mark is worth one point, so the caller's screen has to change from 41 to 42.
  gameState().score = 41;
  playBalls();
  Terminal t;
  t.feed(port.sent);
  EXPECT_EQ(t.text(23, 14, 4), "\xB2\xB2\xB2\xB2");
  EXPECT_EQ(t.at(23, 14).fore, 4);
  EXPECT_EQ(t.at(23, 14).back, 7);
  EXPECT_EQ(t.text(2, 21, 1), "1");
  EXPECT_EQ(t.text(2, 13, 2), "42");
  EXPECT_EQ(t.at(2, 13).fore, 13);
  EXPECT_EQ(t.text(2, 19, 1), "1");
  EXPECT_EQ(t.text(13, 2, 2), " 1");
  EXPECT_EQ(t.at(14, 2).fore, 14);
  EXPECT_EQ(t.text(45, 9, 4), "B-1 ");
  EXPECT_EQ(t.at(45, 9).fore, 10);
  EXPECT_EQ(t.at(46, 9).fore, 7);
  EXPECT_EQ(t.at(47, 9).fore, 14);
}

TEST_F(BallsTest, SoundGoesToTheCallerOnlyAndSOffSilencesIt) {
  remoteAnsiCaller();
  balls({70, 71, 72});
  // The key comes a second into the first ball, after its beep has gone out; the two later balls
  // must be silent.
  port.receive("s", 1000);
  gameState().ballsBeforeOpponent = 3;
  playBalls();
  Terminal t;
  t.feed(port.sent);
  EXPECT_EQ(t.bells, 1);  // the first ball only
  EXPECT_EQ(fake.screen.bells(), 0u);
  EXPECT_EQ(t.text(75, 15, 4), "Off ");
  EXPECT_EQ(t.at(75, 15).back, 4);
  EXPECT_FALSE(gameState().soundOn);
}

TEST_F(BallsTest, ALocalCallerHearsTheBeepsOnTheLocalConsole) {
  balls({70});
  gameState().ballsBeforeOpponent = 1;
  playBalls();
  EXPECT_EQ(fake.screen.bells(), 1u);
  EXPECT_TRUE(port.sent.empty());
}

TEST_F(BallsTest, TheAnnouncementNamesTheWinner) {
  struct Case {
    uint8_t lastKey;
    int opponent;
    std::string line;
  } cases[] = {
      {'B', 0, "JOHN SMITH from My BBS just got a bingo!!"},
      {0, 1, "The Lady from Bethany just got a bingo!!"},
      {'q', 7, "The SpaceMan from FarGalaxy just got a bingo!!"},
  };
  for (const Case& c : cases) {
    fake.screen.clrScr();
    gameConfig().bbsName = "My BBS";
    gameState().lastKey = c.lastKey;
    // With B the player wins and no opponent is drawn. A value queued then would stay behind, and
    // the next case would get 0 instead of its 1.
    if (c.lastKey != 'B') fake.random.queue(c.opponent);
    unsigned bellsBefore = fake.screen.bells();
    announceBingo();
    EXPECT_EQ(screenRow(fake.screen, 8).substr(16, c.line.size()), c.line);
    // The bell count runs on through the cases, so only the difference belongs to this
    // announcement.
    EXPECT_EQ(fake.screen.bells() - bellsBefore, 4u);
  }
}

}  // namespace
}  // namespace tolvo
