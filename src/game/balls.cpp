// The ball loop of one game: drawing, marking, the bingo check and the
// winner's announcement.
#include <algorithm>

#include "common/callerrecord.h"
#include "common/text.h"
#include "door/input.h"
#include "door/output.h"
#include "game/game.h"
#include "platform/platform.h"

namespace tolvo {

// announceBingo picks with uniform(0, 7), so adding a name means changing that bound and the size
// in game.h too.
const char* const opponentNames[8] = {
    "FireMan from Nantuckett", "Lady from Bethany",  "Dragon with the runny nose",
    "Surfer from Hawaii",      "Old Man from Dravik", "RattleSnake from Kings Canyon",
    "Lady of Greywater",       "SpaceMan from FarGalaxy",
};

namespace {

constexpr int kSecondsPerDay = 86400;
constexpr int kBallSeconds = 15;

void beep() {
  if (!gameState().soundOn) return;
  if (caller().local)
    localScreen().write("\a");
  else
    remoteWrite("\a");
}

void writeAt(int column, int row, const std::string& text) {
  doorGotoXY(column, row);
  doorWrite(text);
}

// Milliseconds until the current ball's time is over, for the idle wait.
int ballMsLeft() {
  TimeOfDay t = systemClock().timeOfDay();
  int64_t nowMs = int64_t{secondsOfDay(t)} * 1000 + t.hundredth * 10;
  int64_t day = int64_t{kSecondsPerDay} * 1000;
  // The day is added before the second remainder because the first can be negative after midnight:
  // start 86395 and now 5 seconds give 10000 ms elapsed.
  int64_t elapsed = ((nowMs - int64_t{gameState().ballStart} * 1000) % day + day) % day;
  // Held between 1 and 1000 ms, so the loop in playOneBall looks at the clock again about once a
  // second even when no key comes.
  return static_cast<int>(std::clamp<int64_t>(kBallSeconds * 1000 - elapsed, 1, 1000));
}

// The start is kept in whole seconds, so a ball drawn at 10.9 counts from 10 and is over at 25.
// ballMsLeft counts from the same whole second.
bool ballTimeOver() { return secondsSince(gameState().ballStart, secondsOfDay()) > kBallSeconds - 1; }

// Arrow keys become the digits that actOnKey passes to moveMarker, so both kinds of key move the
// marker alike.
uint8_t translateCursor(uint8_t key) {
  switch (key) {
    case doorkey::kUp: return '8';
    case doorkey::kDown: return '2';
    case doorkey::kLeft: return '4';
    case doorkey::kRight: return '6';
    default: return key;
  }
}

void toggleSound() {
  GameState& gs = gameState();
  gs.soundOn = !gs.soundOn;
  writeSoundState();
  // playBalls takes a key left here as the end of the game, which would happen if the ball's time
  // ran out on this key.
  gs.lastKey = 0;
}

// Space and Q do nothing here but stay in lastKey, where endsBallWait finds them; a key with no
// meaning is reset to 0.
void actOnKey() {
  GameState& gs = gameState();
  switch (gs.lastKey) {
    case ' ': case 'Q': case 'q': break;
    case 'R': case 'r': redrawBoard(); break;
    case 'S': case 's': toggleSound(); break;
    case 13: markSpot(); gs.lastKey = 0; break;
    case 'B': case 'b': checkBingo(); break;
    case '2': case '4': case '6': case '8': moveMarker(); break;
    default: gs.lastKey = 0; break;
  }
}

bool endsBallWait(uint8_t key) {
  return key == ' ' || key == 'B' || key == 'b' || key == 'Q' || key == 'q';
}

// One ball: drawn, then its wait of 15 seconds unless a key ends it.
void playOneBall() {
  GameState& gs = gameState();
  // Set before the draw, so a run cut short from here on is saved with this game counted as a turn
  // used.
  gs.gamePlayed = true;
  gs.ballStart = secondsOfDay();
  drawBall();
  ++gs.ballsDrawn;
  doorColor(13);
  writeStat(Stat::Picked, gs.ballsDrawn);
  for (;;) {
    bool keyRead = doorKeyPressed();
    gs.lastKey = keyRead ? translateCursor(doorGetKey()) : 0;
    actOnKey();
    if (ballTimeOver() || endsBallWait(gs.lastKey)) return;
    // Sleep until a key comes or the ball's time runs out.
    if (!keyRead) doorAwaitKey(ballMsLeft());
  }
}

}  // namespace

int32_t secondsOfDay() { return secondsOfDay(systemClock().timeOfDay()); }

// Across midnight the clock starts again at 0; counting modulo a day keeps a
// ball drawn late in the day at its full 15 seconds.
int32_t secondsSince(int32_t start, int32_t now) {
  // Start 86395 and now 5 differ by -86390; adding a day gives 10.
  return ((now - start) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
}

void addScore(int points) {
  GameState& gs = gameState();
  // The sum is made as an int and held before it is narrowed: 32760 plus 100 stores 32767.
  gs.score = static_cast<int16_t>(std::min(32767, gs.score + points));
}

// Space only moves on to the next ball. Any other key left in lastKey, or reaching
// ballsBeforeOpponent, ends the game, and playGame reads the same two values to decide whether a
// bingo is announced.
void playBalls() {
  GameState& gs = gameState();
  for (;;) {
    playOneBall();
    if (gs.lastKey == ' ') gs.lastKey = 0;
    if (gs.lastKey != 0 || gs.ballsDrawn == gs.ballsBeforeOpponent) return;
  }
}

void drawBall() {
  GameState& gs = gameState();
  randomSource().seedFromClock();
  doorColor(14);
  int i;
  // Draws again until an uncalled number turns up, so one must be left. prepareGame clears called
  // and ends a game after 37 balls at the latest, well short of 75.
  do i = randomSource().uniform(0, 74);
  while (gs.called[i + 1]);
  // Stored counting from 0, while called and the screen use 1 to 75: ball 75 is kept as 74.
  gs.currentBall = static_cast<int16_t>(i);
  beep();
  int number = i + 1;
  gs.called[number] = true;
  writeCalledNumber(number);
  writeBallPicked(number);
  doorWrite(" ");  // blanks the last digit a longer number left there
}

void markSpot() {
  GameState& gs = gameState();
  int c = gs.markerCol, r = gs.markerRow;
  int n = gs.card.cardNumbers[c][r];
  // Leaving before anything is counted means a cell earns its point once, however often ENTER is
  // pressed on it.
  if (!gs.called[n] || gs.marked[c][r]) return;
  ++gs.numMarked;
  addScore(1);
  doorColor(13);
  writeStat(Stat::Marked, gs.numMarked);
  writeStat(Stat::Score, gs.score);
  gs.marked[c][r] = true;
  doorColors(4, 7);
  writeMark(c, r);
  doorColors(7, 0);
}

// Cells are [column][row] from 1 to 5. Pass i tests row i and column i and adds one cell to each
// diagonal, so the diagonals are known only after all five passes; the second one runs from [1][5]
// to [5][1].
bool hasBingoLine(const MarkGrid& m) {
  bool diagonal = true, antiDiagonal = true;
  for (int i = 1; i <= 5; ++i) {
    bool row = true, column = true;
    for (int j = 1; j <= 5; ++j) {
      row = row && m[j][i];
      column = column && m[i][j];
    }
    if (row || column) return true;
    diagonal = diagonal && m[i][i];
    antiDiagonal = antiDiagonal && m[i][6 - i];
  }
  return diagonal || antiDiagonal;
}

void checkBingo() {
  GameState& gs = gameState();
  // The centre is free: it fills a line without its number being called and is not added to
  // numMarked.
  gs.marked[3][3] = true;
  gs.bingoFound = hasBingoLine(gs.marked);
  doorColor(13);
  if (gs.bingoFound) {
    addScore(100);
    writeStat(Stat::Score, gs.score);
    if (gs.score > gs.highScore) {
      gs.highScore = gs.score;
      writeStat(Stat::HighScore, gs.highScore);
    }
  } else {
    // A claim without a line drops the key, so the ball's wait goes on; after a real bingo the B
    // stays and ends the game.
    gs.lastKey = 0;
  }
}

void announceBingo() {
  GameState& gs = gameState();
  randomSource().seedFromClock();
  doorColor(15);
  // The key is looked at first, so a caller's bingo on the very last ball beats the opponent.
  std::string who = (gs.lastKey == 'B' || gs.lastKey == 'b')
                        ? printable(gs.playerName + " from " + gameConfig().bbsName)
                        : std::string("The ") + opponentNames[randomSource().uniform(0, 7)];
  writeAt(17, 8, who + " just got a bingo!!");
  for (int i = 0; i < 4; ++i) beep();
}

}  // namespace tolvo
