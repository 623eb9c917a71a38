// A terminal shorter than the screen: the real program in a 25-row tmux
// pane with 43LINE says at start-up that rows 26 to 50, the status line
// among them, cannot be shown, and in a 24-row one without it that the
// status line cannot; on a tall enough terminal it says nothing.
#include "e2e/tmux.h"

namespace tolvo::e2e {
namespace {

const char kNotice[] = "43LINE: this terminal shows only 25 of the 50 rows, so rows 26 to 50";

class TmuxTallScreen : public TmuxTest {};

TEST_F(TmuxTallScreen, AShortTerminalIsNotedAtStartUp) {
  writeControlFile(1, "43LINE\r\n");
  start(25);
  EXPECT_TRUE(waitForText(kNotice));
  EXPECT_TRUE(waitForText("and the status line are hidden: use a terminal of 50 rows or more."));
  ASSERT_TRUE(waitForText("Please enter your name below"));

  start(50);
  ASSERT_TRUE(waitForText("Please enter your name below"));
  for (const auto& row : pane()) EXPECT_EQ(row.find(decode("43LINE:")), std::u32string::npos);
}

// The 24 rows most terminal programs open with hide the status line: said
// once at start-up; 25 rows say nothing.
TEST_F(TmuxTallScreen, A24RowTerminalIsToldOfTheHiddenStatusLine) {
  writeControlFile(1);
  start(24);
  EXPECT_TRUE(waitForText("This terminal shows only 24 of the 25 rows, so row 25, the status line,"));
  EXPECT_TRUE(waitForText("is hidden: use a terminal of 25 rows or more."));
  ASSERT_TRUE(waitForText("Please enter your name below"));

  start(25);
  ASSERT_TRUE(waitForText("Please enter your name below"));
  for (const auto& row : pane()) EXPECT_EQ(row.find(decode("This terminal")), std::u32string::npos);
}

}  // namespace
}  // namespace tolvo::e2e
