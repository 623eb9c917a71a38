/*
 * Checks the play screen by feeding the bytes sent to the caller into a Terminal and comparing its
 * cells, characters and colours alike, with expected spans of text. The parts drawn before any
 * card is dealt come from one table of spans, and tests that deal or restore a game list the cells
 * their own state produces. Dealing, marker moves and the wait for a new card work on the shared
 * game state, with random numbers or keys queued beforehand where the outcome has to be known.
 */
#include <set>

#include "gametest.h"
#include "terminal.h"

namespace tolvo {
namespace {

std::string rep(int n, std::string_view s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Columns and rows count from 1. The background is compared even where the foreground is not,
// since a blank shows nothing else.
struct Span {
  int col, row;
  std::string text;
  int fore, back;  // fore -1: any (blanks)
};

class PlayScreenTest : public GameTest {
 protected:
  PlayScreenTest() { remoteAnsiCaller(); }
  // Replays everything sent since the port was last emptied, so a test that wants the output of
  // one step alone has to call port.takeSent() first.
  Terminal screen() {
    Terminal t;
    t.feed(port.sent);
    return t;
  }
  void expectSpans(const Terminal& t, const std::vector<Span>& spans, bool alsoLocal) {
    for (const Span& s : spans) {
      for (size_t i = 0; i < s.text.size(); ++i) {
        int col = s.col + static_cast<int>(i);
        const Terminal::Cell& cell = t.at(col, s.row);
        SCOPED_TRACE("column " + std::to_string(col) + ", row " + std::to_string(s.row));
        EXPECT_EQ(cell.ch, s.text[i]);
        if (s.fore >= 0) {
          EXPECT_EQ(cell.fore, s.fore);
        }
        EXPECT_EQ(cell.back, s.back);
        if (!alsoLocal) continue;
        // The local attribute byte holds the foreground in its low four bits and the background in
        // the next three: 14 on 7 is 0x7E, which gives back 0x7E & 0x0F = 14 and (0x7E >> 4) & 7 =
        // 7. The top bit is left out of the comparison.
        const Cell& local = fake.screen.cell(col, s.row);
        EXPECT_EQ(local.ch, static_cast<uint8_t>(s.text[i]));
        if (s.fore >= 0) {
          EXPECT_EQ(local.attr & 0x0F, s.fore);
        }
        EXPECT_EQ((local.attr >> 4) & 7, s.back);
      }
    }
  }
};

std::vector<Span> staticScreen() {
  // One blank, two single lines, 74 double lines and two single lines make 79 columns, which
  // leaves column 80 to the blanks pushed at the end.
  const std::string border = " \xC4\xC4" + rep(74, "\xCD") + "\xC4\xC4";
  std::vector<Span> s = {{1, 1, border, 2, 0}, {1, 7, border, 2, 0},
                         {29, 9, "BALL PICKED IS:", 12, 0}};
  for (int row = 2; row <= 6; ++row) {
    s.push_back({3, row, "\xDD", 2, 0});
    s.push_back({9, row, std::string(1, "BINGO"[row - 2]), 13, 0});
    s.push_back({78, row, "\xDE", 2, 0});
    for (int i = 0; i < 15; ++i) {
      // Each row holds fifteen numbers, four columns apart: row 4 with i = 9 gives 2 * 15 + 9 + 1
      // = 40 at column 13 + 36 = 49.
      int n = (row - 2) * 15 + i + 1;
      s.push_back({13 + 4 * i, row, (n < 10 ? " " : "") + std::to_string(n), 7, 0});
    }
  }
  const std::string h = rep(6, "\xCD"), t = rep(6, "\xC4");
  // The frame is 36 columns wide. Five cells of six characters and their borders repeat every
  // seven columns, so the vertical lines fall at 21, 28, 35, 42, 49 and 56.
  s.push_back({21, 11, "\xC9" + rep(4, h + "\xCB") + h + "\xBB", 14, 7});
  s.push_back({21, 13, "\xBA" + rep(4, h + "\xD7") + h + "\xBA", 14, 7});
  s.push_back({21, 23, "\xC8" + rep(4, h + "\xD0") + h + "\xBC", 14, 7});
  for (int row : {14, 16, 18, 20, 22}) s.push_back({21, row, "\xBA" + rep(5, "      \xBA"), 14, 7});
  for (int row : {15, 17, 19, 21}) s.push_back({21, row, "\xC7" + rep(4, t + "\xD7") + t + "\xB6", 14, 7});
  for (int c = 0; c < 6; ++c) s.push_back({21 + 7 * c, 12, "\xBA", 14, 7});
  // The fifth header is the digit 0, unlike the letter O in row 6 of the number board.
  const char* headers = "BING0";
  for (int c = 0; c < 5; ++c) {
    s.push_back({22 + 7 * c, 12, "   ", -1, 7});
    s.push_back({25 + 7 * c, 12, std::string(1, headers[c]), 4, 7});
    s.push_back({26 + 7 * c, 12, "  ", -1, 7});
  }
  const std::pair<int, const char*> labels[] = {
      {12, "Your Score: "}, {14, "High Score: "}, {16, "Games Left: "},
      {18, "Num Picked: "}, {20, "Num Marked: "}};
  for (auto [row, text] : labels) {
    s.push_back({1, row, " ", -1, 3});
    s.push_back({2, row, text, 4, 3});
  }
  struct Legend {
    int row, col;
    std::string key, action;
  } legend[] = {{12, 63, "B", "Bingo!!"},      {13, 63, "Q", "Quit Game"},
                {14, 63, "R", "ReDoScreen"},   {15, 63, "S", "Sound"},
                {16, 59, "ENTER", "Mark Spot"}, {17, 59, "SPACE", "Next Ball"},
                {18, 59, "ARROW", "Move Marker"}};
  for (const Legend& l : legend) {
    // k is the column of the closing bracket: for ENTER, 59 + 1 + 5 = 65. The action then starts
    // at 68 and is padded to 79 - 68 + 1 = 12 characters, so its background reaches column 79.
    int k = l.col + 1 + static_cast<int>(l.key.size());
    s.push_back({l.col, l.row, "[", 6, 0});
    s.push_back({l.col + 1, l.row, l.key, 11, 0});
    s.push_back({k, l.row, "]", 6, 0});
    s.push_back({k + 1, l.row, "=-", 13, 0});
    std::string action = " " + l.action;
    action.resize(static_cast<size_t>(79 - (k + 3) + 1), ' ');
    s.push_back({k + 3, l.row, action, 14, 4});
  }
  s.push_back({59, 19, "Turn your NUM-LOCK On", 9, 0});
  // Columns 14 to 20 separate the labels from the card frame and must stay black.
  for (int row = 12; row <= 22; ++row) s.push_back({14, row, "       ", -1, 0});
  for (int row = 1; row <= 23; ++row) s.push_back({80, row, " ", -1, 0});
  return s;
}

TEST_F(PlayScreenTest, ThePlayScreenShowsEveryPartAtItsPlaceInItsColours) {
  drawBoard();
  Terminal t = screen();
  expectSpans(t, staticScreen(), true);
  EXPECT_EQ(t.lineEnds, 22);
  EXPECT_FALSE(t.overflow);
  EXPECT_EQ(runtime().lastFore, 7);
  EXPECT_EQ(runtime().curBack, 0);
  // These are thirteen characters: ten that reset the colours and select green on black, then
  // carriage return, line feed and form feed. The colour has to be set before the form feed goes
  // out.
  EXPECT_EQ(port.sent.substr(0, 13), "\x1b[0;32;40m\r\n\f");
}

// Column c holds numbers from (c - 1) * 15 + 1 to c * 15, so column 4 runs from 46 to 60. The set
// drops duplicates, so its size equals the number of cells only when they all differ. The centre
// holds 0 and is skipped, which leaves four numbers in column 3.
TEST_F(PlayScreenTest, DealingGivesFiveDifferentNumbersPerColumnInItsRange) {
  for (int deal = 0; deal < 200; ++deal) {
    dealCard();
    const CardGrid& card = gameState().card.cardNumbers;
    for (int c = 1; c <= 5; ++c) {
      std::set<int> seen;
      for (int r = 1; r <= 5; ++r) {
        if (c == 3 && r == 3) continue;
        int n = card[c][r];
        EXPECT_GE(n, (c - 1) * 15 + 1);
        EXPECT_LE(n, c * 15);
        seen.insert(n);
      }
      EXPECT_EQ(seen.size(), c == 3 ? 4u : 5u);
    }
    EXPECT_EQ(card[3][3], 0);
  }
}

TEST_F(PlayScreenTest, ARepeatedDrawIsDrawnAgainAndTheCentresNumberStaysUsed) {
  // Column B: 1, then 1 again (drawn again), 2, 3, 4, 5.  Column N: 31, 32,
  // 33 for the centre, then 33 again (used), 34, 35.
  for (int v : {0, 0, 1, 2, 3, 4}) fake.random.queue(v);
  // Queued values count from 0 within a column: in column 3 the value 2 stands for 30 + 2 + 1 =
  // 33. This list serves column 2, and nothing is queued for columns 4 and 5, whose numbers are
  // not checked.
  for (int v : {0, 1, 2, 3, 4}) fake.random.queue(v);
  for (int v : {0, 1, 2, 2, 3, 4}) fake.random.queue(v);
  dealCard();
  const CardGrid& card = gameState().card.cardNumbers;
  EXPECT_EQ((std::vector<int>{card[1][1], card[1][2], card[1][3], card[1][4], card[1][5]}),
            (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ((std::vector<int>{card[3][1], card[3][2], card[3][3], card[3][4], card[3][5]}),
            (std::vector<int>{31, 32, 0, 34, 35}));
  Terminal t = screen();
  // A number sits at column 7 * c + 17 and row 2 * r + 12, so 31 in column 3, row 1 is at 38, 14.
  // FREE is wider and begins one column earlier.
  expectSpans(t, {{24, 14, " 1", 1, 7}, {24, 22, " 5", 1, 7}, {38, 14, "31", 1, 7},
                  {37, 18, "FREE", 4, 7}, {38, 22, "35", 1, 7}},
              true);
  EXPECT_EQ(fake.random.seeds(), 1);
}

// The keys are the digits of the numeric pad: 4 left, 8 up, 6 right, 2 down. The steps push once
// against each of the four edges, and the unknown key x must leave the marker alone. lastKey is
// cleared in every case.
TEST_F(PlayScreenTest, TheMarkerMovesOneCellAndStopsAtTheEdges) {
  drawBoard();
  drawMarker();
  struct Step {
    uint8_t key;
    int col, row;
  } steps[] = {{'4', 1, 1}, {'8', 1, 1}, {'6', 2, 1}, {'2', 2, 2}, {'6', 3, 2}, {'6', 4, 2},
               {'6', 5, 2}, {'6', 5, 2}, {'2', 5, 3}, {'2', 5, 4}, {'2', 5, 5}, {'2', 5, 5},
               {'4', 4, 5}, {'8', 4, 4}, {'x', 4, 4}};
  int oldCol = 1, oldRow = 1;
  for (const Step& s : steps) {
    // Emptying the port makes port.sent hold this step alone, so a blocked move can be seen to
    // send nothing.
    port.takeSent();
    gameState().lastKey = s.key;
    moveMarker();
    SCOPED_TRACE(std::string("key ") + static_cast<char>(s.key));
    EXPECT_EQ(gameState().markerCol, s.col);
    EXPECT_EQ(gameState().markerRow, s.row);
    EXPECT_EQ(gameState().lastKey, 0);
    bool moved = s.col != oldCol || s.row != oldRow;
    EXPECT_EQ(port.sent.empty(), !moved);
    if (moved) {
      Terminal t;
      t.feed(port.sent);
      // The marker is one character at each end of the six-character cell: for column 2, row 1 it
      // stands at columns 29 and 34 of row 14.
      EXPECT_EQ(t.at(7 * s.col + 15, 2 * s.row + 12).ch, '\xB1');
      EXPECT_EQ(t.at(7 * s.col + 20, 2 * s.row + 12).ch, '\xB1');
      EXPECT_EQ(t.at(7 * s.col + 15, 2 * s.row + 12).fore, 1);
      EXPECT_EQ(t.at(7 * s.col + 15, 2 * s.row + 12).back, 7);
      // The old marker is erased by writing a blank at its left end, skipping four columns and
      // writing another, which leaves the number between them on the screen. Leaving column 1, row
      // 1 blanks columns 22 and 27 of row 14.
      EXPECT_NE(port.sent.find("\x1b[" + std::to_string(2 * oldRow + 12) + ";" +
                               std::to_string(7 * oldCol + 15) + "f \x1b[4C "),
                std::string::npos);
    }
    oldCol = s.col;
    oldRow = s.row;
  }
}

TEST_F(PlayScreenTest, RedrawShowsEverythingAsBefore) {
  GameState& gs = gameState();
  dealCard();
  gs.called[5] = gs.called[40] = gs.called[75] = true;
  // The centre is marked as well, yet it must still show FREE and not the four blocks of the other
  // two marks.
  gs.marked[1][1] = gs.marked[5][5] = gs.marked[3][3] = true;
  gs.score = 123;
  gs.highScore = 456;
  gs.turnsLeft = 4;
  gs.gameNumber = 2;
  gs.numMarked = 2;
  gs.ballsDrawn = 9;
  gs.soundOn = false;
  // currentBall counts from 0, so 39 is shown as N-40, while called is indexed by the number
  // itself.
  gs.currentBall = 39;
  gs.markerCol = 2;
  gs.markerRow = 3;
  gs.lastKey = 'R';
  // The card is dealt without queued values, so the number under the marker is read back for the
  // comparison.
  int b1 = gs.card.cardNumbers[2][1];
  port.takeSent();
  redrawBoard();
  Terminal t = screen();
  std::vector<Span> spans = staticScreen();
  spans.pop_back();  // the sound state sits on the legend
  expectSpans(t, {{29, 2, " 5", 14, 0}, {49, 4, "40", 14, 0}, {69, 6, "75", 14, 0},
                  {17, 2, " 2", 7, 0},
                  {2, 13, "123", 13, 0}, {2, 15, "456", 13, 0}, {2, 17, "2", 13, 0},
                  {2, 19, "9", 13, 0}, {2, 21, "2", 13, 0}, {75, 15, "Off ", 14, 4},
                  {23, 14, "\xB2\xB2\xB2\xB2", 4, 7}, {51, 22, "\xB2\xB2\xB2\xB2", 4, 7},
                  {37, 18, "FREE", 4, 7}, {31, 14, (b1 < 10 ? " " : "") + std::to_string(b1), 1, 7},
                  {29, 18, "\xB1", 1, 7}, {34, 18, "\xB1", 1, 7},
                  {45, 9, "N", 10, 0}, {46, 9, "-", 7, 0}, {47, 9, "40", 14, 0}},
              false);
  EXPECT_EQ(gs.lastKey, 0);
}

TEST_F(PlayScreenTest, ANewCardClearsMarksAndCallsAndWaitsForEnterOrQ) {
  GameState& gs = gameState();
  gs.marked[3][3] = gs.marked[1][1] = true;
  gs.called[7] = true;
  caller().local = true;  // keys from the local keyboard
  // P and x do not end the wait; q does, and it stays in lastKey for the code that called
  // pickNewCard.
  fake.keyboard.type("Pxq");
  pickNewCard();
  EXPECT_EQ(gs.lastKey, 'q');
  // The centre's mark goes too, so a new card begins with an empty grid.
  EXPECT_EQ(gs.marked, MarkGrid{});
  EXPECT_FALSE(gs.called[7]);
  EXPECT_EQ(screenRow(fake.screen, 24).substr(26, 26), "Quit or ENTER to Begin:   ");
}

}  // namespace
}  // namespace tolvo
