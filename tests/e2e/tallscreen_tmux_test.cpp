// 43LINE on a terminal of fewer than 50 rows: the real program in a 25-row
// tmux pane says at start-up that rows 26 to 50, the status line among
// them, cannot be shown; on 50 rows it says nothing.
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

}  // namespace
}  // namespace tolvo::e2e
