// The real program in a real terminal: build/tolvo /L in a fresh node
// directory under tmux, played with send-keys and read with capture-pane.
#include "e2e/tmux.h"

namespace tolvo::e2e {
namespace {

class TmuxPlay : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    // A skip or failed assertion in the base SetUp returns only from that function, so without
    // this check the control file would be written with dir_ still empty.
    if (IsSkipped() || HasFatalFailure()) return;
    // With a single turn, quitting leads straight to the scores prompt instead of an offer of
    // another game.
    writeControlFile(1);
    start(25);
  }
};

TEST_F(TmuxPlay, ALocalGameFromTitleToExit) {
  ASSERT_TRUE(waitForText("Please enter your name below"));
  // The quotes reach the shell through keys(), so tmux gets the name as one argument and Enter as
  // a key name.
  keys("'Jane Doe' Enter");
  ASSERT_TRUE(waitFor(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:"));
  auto title = pane();
  EXPECT_TRUE(at(title, 36, 16, "v1.5"));
  EXPECT_TRUE(at(title, 3, 19, "Tolvo bingo door"));

  keys("Enter");
  ASSERT_TRUE(waitFor(21, 24, "Quit, PickNewCard or ENTER to Begin:"));
  keys("Enter");
  ASSERT_TRUE(waitFor(29, 9, "BALL PICKED IS: "));
  auto play = pane();
  EXPECT_TRUE(at(play, 2, 1, "──═══"));
  EXPECT_TRUE(at(play, 9, 2, "B    1   2   3"));
  EXPECT_TRUE(at(play, 69, 6, "75"));
  EXPECT_TRUE(at(play, 2, 12, "Your Score:"));
  EXPECT_TRUE(at(play, 21, 11, "╔══════╦"));
  EXPECT_TRUE(at(play, 21, 12, "║   B  ║   I  ║   N  ║   G  ║   0  ║"));
  EXPECT_TRUE(at(play, 37, 18, "FREE"));
  // A card cell is six columns wide inside its borders, 22 to 27 here. The next cell right starts
  // at 22 + 7 = 29, and the next one down is at row 14 + 2 = 16.
  EXPECT_TRUE(at(play, 22, 14, "▒"));
  EXPECT_TRUE(at(play, 27, 14, "▒"));
  EXPECT_TRUE(at(play, 63, 12, "[B]=- Bingo!!"));
  EXPECT_TRUE(at(play, 59, 16, "[ENTER]=- Mark Spot"));
  EXPECT_TRUE(at(play, 75, 15, "On"));
  EXPECT_TRUE(at(play, 59, 19, "Turn your NUM-LOCK On"));
  EXPECT_TRUE(at(play, 2, 19, "1"));

  // The marker follows the arrows, S turns the sound off, SPACE draws at once.
  keys("Right");
  EXPECT_TRUE(waitFor(29, 14, "▒"));
  EXPECT_TRUE(at(pane(), 22, 14, " "));
  keys("Down");
  EXPECT_TRUE(waitFor(29, 16, "▒"));
  keys("s");
  EXPECT_TRUE(waitFor(75, 15, "Off"));
  keys("Space");
  EXPECT_TRUE(waitFor(2, 19, "2"));

  keys("q");
  ASSERT_TRUE(waitFor(25, 24, "Press ENTER to view Scores:"));
  keys("Enter");
  ASSERT_TRUE(waitFor(1, 12, "Press ENTER to return to The Demo Board:"));
  EXPECT_TRUE(at(pane(), 28, 10, "JANE DOE"));
  keys("Enter");
  // exit.txt appears only after the program has ended, so this wait must precede the file checks
  // below, which do not poll.
  EXPECT_EQ(waitForFile("exit.txt"), "0");
  EXPECT_TRUE(terminalNormal());
  // Three records of 51 bytes, 153 in all: the two months' best and this caller.
  EXPECT_EQ(fs::file_size(dir_ / "tolvo.dat"), 3u * 51);
  EXPECT_TRUE(fs::exists(dir_ / "tolvo.asc"));
  EXPECT_FALSE(fs::exists(dir_ / "tolvouse.flg"));
}

}  // namespace
}  // namespace tolvo::e2e
