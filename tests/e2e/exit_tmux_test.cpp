// What the sysop's terminal shows once the door has ended: the last screen
// as it was, the cursor below its last line, and an error that ended the
// run in plain words, drawn or not.
#include <regex>

#include "e2e/tmux.h"

namespace tolvo::e2e {
namespace {

class TmuxExit : public TmuxTest {};

TEST_F(TmuxExit, AnErrorThatEndsTheRunStaysOnTheScreen) {
  struct Case {
    const char* name;
    std::string controlFile;  // empty: none
    const char* env;
    const char* args;
    const char* shown;
    const char* exitCode;
  } cases[] = {
      {"no control file", "", "", "/L", "I/O error 2 (No such file or directory): Tolvo1.CTL", "2"},
      {"a BBSTYPE the door does not know", "BBSTYPE BOGUS\r\n", "", "/L",
       "ERROR: Invalid parameter", "0"},
      {"a line that cannot be opened, with the console up",
       "BBSTYPE DOORSYS\r\nBBSPATH " + dir_.string() + "\r\n", "TOLVO_COM1=/no/tty", "1",
       "ERROR: Cannot open the caller's line, /no/tty: No such file or directory", "3"},
  };
  std::ofstream(dir_ / "DOOR.SYS") << "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\n"
                                   << "John Smith\r\nTown\r\n555\r\n555\r\nPASS\r\n100\r\n5\r\n"
                                   << "01-01-26\r\n3600\r\n60\r\nGR\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "Tolvo1.CTL");
    if (!c.controlFile.empty()) std::ofstream(dir_ / "Tolvo1.CTL") << c.controlFile;
    start(25, c.env, c.args);
    EXPECT_EQ(waitForFile("exit.txt"), c.exitCode);
    EXPECT_TRUE(waitForText(c.shown));
    EXPECT_TRUE(terminalNormal());
  }
}

TEST_F(TmuxExit, TheLastScreenStaysWhereItWas) {
  writeControlFile(1);
  start(25);
  ASSERT_TRUE(waitForText("Please enter your name below"));
  keys("'Jane Doe' Enter");
  ASSERT_TRUE(waitFor(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:"));
  keys("Enter");
  ASSERT_TRUE(waitFor(21, 24, "Quit, PickNewCard or ENTER to Begin:"));
  keys("Enter");
  ASSERT_TRUE(waitFor(2, 19, "1"));
  keys("q");
  ASSERT_TRUE(waitFor(25, 24, "Press ENTER to view Scores:"));
  keys("Enter");
  ASSERT_TRUE(waitFor(1, 12, "Press ENTER to return to The Demo Board:"));
  auto before = pane();
  ASSERT_TRUE(at(before, 2, 25, "JANE DOE")) << rowText(before, 25, 1, 80);
  keys("Enter");
  EXPECT_EQ(waitForFile("exit.txt"), "0");
  auto after = pane();
  // The status line is gone with the door.
  EXPECT_EQ(after[24].find_first_not_of(U' '), std::u32string::npos) << rowText(after, 25, 1, 80);
  // Nothing scrolled: the standings are on the rows they were drawn on, and
  // the farewell below them.
  for (int row = 1; row <= 12; ++row) EXPECT_EQ(after[row - 1], before[row - 1]) << "row " << row;
  int farewell = 0;
  for (int row = 13; row <= 24; ++row)
    if (at(after, 1, row, "Normal Termination of Tolvo, Back to THE DEMO BOARD we go!")) farewell = row;
  ASSERT_GT(farewell, 0) << run(tmux() + "capture-pane -p -t " + session_);
  // The cursor waits in column 1 below the last line written (a blank one).
  std::string cursor = run(tmux() + "display -p -t " + session_ + " '#{cursor_x} #{cursor_y}'");
  EXPECT_EQ(cursor, "0 " + std::to_string(farewell + 1) + "\n");
  // The visit's start and end in the log, each with the program's process id.
  const std::string pid = waitForFile("pid.txt");
  std::ifstream in(dir_ / "tolvo.log");
  std::string log(std::istreambuf_iterator<char>(in), {});
  std::regex start("node 1 start: JANE DOE, line local, .*, pid " + pid + "\n");
  EXPECT_TRUE(std::regex_search(log, start)) << pid << "\n" << log;
  EXPECT_NE(log.find("node 1 end: normal, exit code 0, pid " + pid + "\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tolvo::e2e
