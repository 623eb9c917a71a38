// The play screen, the card and the marker.
#include "common/glyphs.h"
#include "common/text.h"
#include "door/input.h"
#include "door/output.h"
#include "game/game.h"
#include "platform/platform.h"

namespace tolvo {

using namespace glyph;

// Fifteen numbers to a row, four columns apart: 1 is at column 13, 15 at column 69, and 16 is back
// at 13, one row lower.
int boardColumn(int number) { return 4 * ((number - 1) % 15) + 13; }
int boardRow(int number) { return (number - 1) / 15 + 2; }
// Takes 1 to 75 only: 15 gives index 0, B, and 16 gives index 1, I; 76 would read the string's
// closing null.
char ballLetter(int number) { return "BINGO"[(number - 1) / 15]; }

namespace {

std::string twoWide(int n) { return (n < 10 ? " " : "") + std::to_string(n); }

// Card positions count from 1. A cell is six columns wide between borders at 21, 28 and so on to
// 56, and its number takes the middle two, 24 and 25 in the first cell.
int cardColumn(int c) { return 7 * c + 17; }
int cardRow(int r) { return 2 * r + 12; }

// The cursor-right sequence passes four columns without writing, so the marker frames a cell's
// number or mark and leaves it intact.
const std::string kMarker = kMediumShade + std::string("\x1b[4C") + kMediumShade;
constexpr const char* kMarkerErase = " \x1b[4C ";
const std::string kMark = repeatChar(4, kDarkShade);

// Writes one row left to right; the stretches between texts are blanks on
// black.
class RowWriter {
 public:
  // Calls must come in rising column order: a column already passed is not gone back to. Text must
  // be one byte per column, since its size moves the position.
  void at(int column, int fore, int back, std::string_view text) {
    if (column > col_) {
      if (back_ != 0) setColors(7, 0);
      doorWrite(std::string(static_cast<size_t>(column - col_), ' '));
      col_ = column;
    }
    setColors(fore, back);
    doorWrite(text);
    col_ += static_cast<int>(text.size());
  }
  void lineEnd() {
    doorWriteLn("");
    col_ = 1;
  }

 private:
  void setColors(int fore, int back) {
    // Colours are sent only on a change, so nothing else may set them while a writer is in use;
    // the -1 start makes the first call send them.
    if (fore == fore_ && back == back_) return;
    doorColors(fore, back);
    fore_ = fore;
    back_ = back;
  }
  int col_ = 1;
  int fore_ = -1, back_ = -1;
};

struct LegendEntry {
  int row;
  int column;
  const char* key;
  const char* action;
};
constexpr LegendEntry kLegend[] = {
    {12, 63, "B", " Bingo!!"},     {13, 63, "Q", " Quit Game"},     {14, 63, "R", " ReDoScreen"},
    {15, 63, "S", " Sound"},       {16, 59, "ENTER", " Mark Spot"}, {17, 59, "SPACE", " Next Ball"},
    {18, 59, "ARROW", " Move Marker"},
};

struct StatRow {
  Stat stat;
  int row;  // the label's; the value is on the row below
  const char* label;
};
constexpr StatRow kStats[] = {
    {Stat::Score, 12, " Your Score: "},  {Stat::HighScore, 14, " High Score: "},
    {Stat::GamesLeft, 16, " Games Left: "}, {Stat::Picked, 18, " Num Picked: "},
    {Stat::Marked, 20, " Num Marked: "},
};

// Each Stat has its row, at its own place.
constexpr bool statsInOrder() {
  for (size_t i = 0; i < std::size(kStats); ++i)
    if (kStats[i].stat != static_cast<Stat>(i)) return false;
  return std::size(kStats) == static_cast<size_t>(Stat::Marked) + 1;
}
// writeStat indexes kStats by the enum's value, so a row out of place would put a value under the
// wrong label.
static_assert(statsInOrder(), "kStats needs one row per Stat, in the enum's order");

// The fixed rows are tested first, which leaves 14 to 22 for the last two cases: number cells on
// even rows, thin lines on odd ones.
void writeCardRow(RowWriter& w, int row) {
  const std::string horiz = repeatChar(6, kDoubleHorizontal);
  const std::string thin = repeatChar(6, kHorizontal);
  if (row == 11) {
    w.at(21, 14, 7,
         kDoubleDownRight + repeatText(4, horiz + kDoubleDownHorizontal) + horiz + kDoubleDownLeft);
  } else if (row == 12) {
    for (int c = 0; c < 5; ++c) {
      w.at(21 + 7 * c, 14, 7, kDoubleVertical + std::string("   "));
      w.at(25 + 7 * c, 4, 7, c == 4 ? "0" : std::string(1, "BING"[c]));
      w.at(26 + 7 * c, 14, 7, "  ");
    }
    w.at(56, 14, 7, std::string(1, kDoubleVertical));
  } else if (row == 13) {
    w.at(21, 14, 7,
         kDoubleVertical + repeatText(4, horiz + kVerticalDoubleHorizontalSingle) + horiz +
             kDoubleVertical);
  } else if (row == 23) {
    w.at(21, 14, 7,
         kDoubleUpRight + repeatText(4, horiz + kUpDoubleHorizontalSingle) + horiz + kDoubleUpLeft);
  } else if (row % 2 == 0) {
    w.at(21, 14, 7, kDoubleVertical + repeatText(5, "      " + std::string(1, kDoubleVertical)));
  } else {
    w.at(21, 14, 7,
         kVerticalDoubleRightSingle + repeatText(4, thin + kVerticalDoubleHorizontalSingle) + thin +
             kVerticalDoubleLeftSingle);
  }
}

// Stat label, card and legend are written in that order because RowWriter only moves right.
void writeLowerRow(RowWriter& w, int row) {
  for (const StatRow& s : kStats)
    if (s.row == row) w.at(1, 4, 3, s.label);
  writeCardRow(w, row);
  for (const LegendEntry& e : kLegend) {
    if (e.row != row) continue;
    // ENTER at 59 and B at 63 both close their bracket at 65, so the actions line up at 68; each
    // is padded to 12 characters to end at column 79.
    int keyEnd = e.column + 1 + static_cast<int>(std::string_view(e.key).size());
    w.at(e.column, 6, 0, "[");
    w.at(e.column + 1, 11, 0, e.key);
    w.at(keyEnd, 6, 0, "]");
    w.at(keyEnd + 1, 13, 0, "=-");
    std::string action = e.action;
    action.resize(static_cast<size_t>(79 - (keyEnd + 3) + 1), ' ');
    w.at(keyEnd + 3, 14, 4, action);
  }
  if (row == 19) w.at(59, 9, 0, "Turn your NUM-LOCK On");
}

void writeNumber(int column, int row, int n) {
  doorGotoXY(column, row);
  doorWrite(twoWide(n));
}

void writeMarker(int col, int row, std::string_view glyphs) {
  doorGotoXY(7 * col + 15, cardRow(row));
  doorWrite(glyphs);
}

void writeFree() {
  doorGotoXY(37, 18);
  doorColors(4, 7);
  doorWrite("FREE");
}

}  // namespace

void writeStat(Stat stat, int32_t value) {
  doorGotoXY(2, kStats[static_cast<size_t>(stat)].row + 1);
  doorWrite(std::to_string(value));
}

// Picked is left out here; redrawBoard writes it right afterwards, in the colour set here.
void writeStats() {
  const GameState& gs = gameState();
  doorColor(13);
  writeStat(Stat::Score, gs.score);
  writeStat(Stat::HighScore, gs.highScore);
  writeStat(Stat::GamesLeft, gs.turnsLeft - gs.gameNumber);
  writeStat(Stat::Marked, gs.numMarked);
}

void writeSoundState() {
  doorColors(14, 4);
  doorGotoXY(75, 15);
  // The blank after On wipes the last letter of an earlier Off.
  doorWrite(gameState().soundOn ? "On " : "Off ");
  doorColors(7, 0);
}

void writeCalledNumber(int number) { writeNumber(boardColumn(number), boardRow(number), number); }

void writeBallPicked(int number) {
  doorColor(10);
  doorGotoXY(45, 9);
  doorWrite(std::string(1, ballLetter(number)));
  doorColor(7);
  doorWrite("-");
  doorColor(14);
  doorWrite(std::to_string(number));
}

// Covers the number, columns 23 to 26 in the first cell, and stays between the marker's ends at 22
// and 27. The caller sets the colours.
void writeMark(int col, int row) {
  doorGotoXY(7 * col + 16, cardRow(row));
  doorWrite(kMark);
}

// Rows go out top to bottom by line ends, while the other functions use fixed positions: the ball
// label must land on row 9 and the card on 11 to 23. A line added here would break that match.
void drawBoard() {
  doorWriteLn("\x1b[0;32;40m");
  doorClrScr();
  RowWriter w;
  const std::string border = " " + repeatChar(2, kHorizontal) + repeatChar(74, kDoubleHorizontal) +
                             repeatChar(2, kHorizontal);
  w.at(1, 2, 0, border);
  w.lineEnd();
  for (int row = 2; row <= 6; ++row) {
    w.at(3, 2, 0, std::string(1, kLeftHalf));
    w.at(9, 13, 0, std::string(1, "BINGO"[row - 2]));
    for (int n = (row - 2) * 15 + 1; n <= (row - 1) * 15; ++n) w.at(boardColumn(n), 7, 0, twoWide(n));
    w.at(78, 2, 0, std::string(1, kRightHalf));
    w.lineEnd();
  }
  w.at(1, 2, 0, border);
  w.lineEnd();
  w.lineEnd();
  w.at(29, 12, 0, "BALL PICKED IS:");
  w.lineEnd();
  w.lineEnd();
  for (int row = 11; row <= 23; ++row) {
    writeLowerRow(w, row);
    if (row < 23) w.lineEnd();
  }
  doorColors(7, 0);
}

void dealCard() {
  GameState& gs = gameState();
  doorColors(1, 7);
  randomSource().seedFromClock();
  std::array<bool, 76> used{};
  for (int c = 1; c <= 5; ++c) {
    for (int r = 1; r <= 5; ++r) {
      int n;
      // Each column has its own fifteen numbers, from 16 up for column 2, and only five are taken,
      // so a free one is always left for the retry.
      do n = (c - 1) * 15 + 1 + randomSource().uniform(0, 14);
      while (used[n]);
      used[n] = true;
      gs.card.cardNumbers[c][r] = static_cast<uint8_t>(n);
      if (c != 3 || r != 3) writeNumber(cardColumn(c), cardRow(r), n);
    }
  }
  // The centre drew a number like the other cells; 0 replaces it, and it is not shown.
  gs.card.cardNumbers[3][3] = 0;
  writeFree();
  doorColors(7, 0);
}

void drawMarker() {
  const GameState& gs = gameState();
  doorColors(1, 7);
  writeMarker(gs.markerCol, gs.markerRow, kMarker);
  doorColors(7, 0);
}

// A key that would leave the 5 by 5 card changes nothing and sends nothing. Going from column 2 to
// 3 draws the ends at 36 and 41, then blanks 29 and 34.
void moveMarker() {
  GameState& gs = gameState();
  int oldCol = gs.markerCol, oldRow = gs.markerRow;
  switch (gs.lastKey) {
    case '2': if (gs.markerRow < 5) ++gs.markerRow; break;
    case '4': if (gs.markerCol > 1) --gs.markerCol; break;
    case '6': if (gs.markerCol < 5) ++gs.markerCol; break;
    case '8': if (gs.markerRow > 1) --gs.markerRow; break;
    default: break;
  }
  if (gs.markerCol != oldCol || gs.markerRow != oldRow) {
    doorColors(1, 7);
    writeMarker(gs.markerCol, gs.markerRow, kMarker);
    writeMarker(oldCol, oldRow, kMarkerErase);
    doorColors(7, 0);
  }
  gs.lastKey = 0;
}

// drawBoard clears the screen, so the rest is written again from the game state, with marks after
// the numbers they cover and the marker last.
void redrawBoard() {
  GameState& gs = gameState();
  drawBoard();
  doorColor(14);
  for (int n = 1; n <= 75; ++n)
    if (gs.called[n]) writeCalledNumber(n);
  writeStats();
  writeStat(Stat::Picked, gs.ballsDrawn);
  writeSoundState();
  doorColors(1, 7);
  for (int c = 1; c <= 5; ++c)
    for (int r = 1; r <= 5; ++r)
      if (c != 3 || r != 3) writeNumber(cardColumn(c), cardRow(r), gs.card.cardNumbers[c][r]);
  // The marks that follow are drawn in the colours this call leaves set, 4 on 7.
  writeFree();
  for (int c = 1; c <= 5; ++c)
    for (int r = 1; r <= 5; ++r)
      if ((c != 3 || r != 3) && gs.marked[c][r]) writeMark(c, r);
  drawMarker();
  // currentBall is one below the number shown: 14 appears as B-15.
  writeBallPicked(gs.currentBall + 1);
  gs.lastKey = 0;
}

// The answer stays in lastKey for the caller: 13 to begin, Q or q to quit. Other keys are ignored.
void pickNewCard() {
  GameState& gs = gameState();
  dealCard();
  gs.marked = MarkGrid{};
  gs.called = {};
  doorGotoXY(21, 24);
  doorClrEol();
  doorGotoXY(27, 24);
  doorColor(15);
  doorWrite("Q");
  doorColor(10);
  doorWrite("uit or ");
  doorColor(15);
  doorWrite("ENTER");
  doorColor(10);
  doorWrite(" to Begin: ");
  do gs.lastKey = doorGetKey();
  while (gs.lastKey != 13 && gs.lastKey != 'Q' && gs.lastKey != 'q');
}

}  // namespace tolvo
