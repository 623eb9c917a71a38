// The sysop at the console of a local game: the status line, the Alt keys as
// tmux sends them, chat, the shell, and the terminal handed back at every end.
#include <signal.h>

#include <cstdio>

#include "e2e/tmux.h"

namespace tolvo::e2e {
namespace {

const char kNormalStatus[] = " JANE DOE │ Tolvo v1.5 │ Node1 │ Local │ ALT-Help │";
const char kHelpStatus[] =
    " ALT-Keys│A=+Time│S=-Time│B=BootUser│D=DOS│C=Chat│I=Info│H=NormStat│";

class TmuxSysop : public TmuxTest {
 protected:
  // The time field at column 72 of the last row, in seconds; -1 when it
  // cannot be read.
  int timeShown() {
    int minutes = 0, seconds = 0;
    std::string field = rowText(pane(), rows_, 72, 8);
    if (std::sscanf(field.c_str(), "%d:%d", &minutes, &seconds) != 2) return -1;
    return minutes * 60 + seconds;
  }
  int minutesShown() {
    int t = timeShown();
    return t < 0 ? -1 : (t - 1) / 60;  // seconds run from 60 down to 1
  }
  // The row holding text, or 0.
  int rowOf(const std::string& text) {
    auto rows = pane();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].find(decode(text)) != std::u32string::npos) return static_cast<int>(i) + 1;
    return 0;
  }
  void logOn() {
    ASSERT_TRUE(waitForText("Please enter your name below"));
    type("Jane Doe");
    keys("Enter");
    ASSERT_TRUE(waitFor(1, rows_, kNormalStatus));
  }
};

TEST_F(TmuxSysop, TheSysopsKeysDuringALocalGame) {
  std::ofstream(dir_ / "shell.sh") << "#!/bin/sh\necho ran > shell-ran.txt\n";
  fs::permissions(dir_ / "shell.sh", fs::perms::owner_all);
  writeControlFile(1);
  start(25, "COMSPEC=" + (dir_ / "shell.sh").string());
  logOn();

  // 120 minutes granted: the time counts down every second.
  int first = timeShown();
  EXPECT_GT(first, 119 * 60 + 50);
  EXPECT_LE(first, 120 * 60);
  EXPECT_TRUE(eventually([&] { int t = timeShown(); return t > 0 && t < first; }));

  keys("M-h");
  EXPECT_TRUE(waitFor(1, 25, kHelpStatus));
  keys("M-h");
  EXPECT_TRUE(waitFor(1, 25, kNormalStatus));

  keys("M-a");
  EXPECT_TRUE(eventually([&] { return minutesShown() == 121; }));
  keys("M-s");
  EXPECT_TRUE(eventually([&] { return minutesShown() == 119; }));

  keys("M-i");
  ASSERT_TRUE(waitForText("Current System Information"));
  EXPECT_NE(paneWithColours().find("\x1b[93m│ Current System Information │"), std::string::npos);
  EXPECT_TRUE(waitForText("        User: JANE DOE"));

  // The shell; its announcement comes in the menu's light red again.
  keys("M-d");
  EXPECT_EQ(waitForFile("shell-ran.txt"), "ran");
  ASSERT_TRUE(waitForText("Sysop dropping to Dos, please stand-by...."));
  EXPECT_NE(paneWithColours().find("\x1b[91mSysop dropping"), std::string::npos);
  EXPECT_TRUE(waitFor(1, 25, kNormalStatus));
  fs::remove(dir_ / "shell-ran.txt");

  keys("M-c");
  ASSERT_TRUE(waitForText("Chat mode enabled. ESC exits."));
  type("hello worlx");
  keys("BSpace");
  type("d " + std::string(62, 'b') + " wrapped");
  ASSERT_TRUE(waitForText("wrapped"));
  int chatRow = rowOf("hello world " + std::string(62, 'b'));
  ASSERT_GT(chatRow, 0);
  EXPECT_TRUE(at(pane(), 1, chatRow + 1, "wrapped"));
  keys("Escape");
  EXPECT_TRUE(waitGone("Chat mode enabled."));
  EXPECT_TRUE(waitForText("Current System Information"));

  // The ESC that left chat must not have begun a sequence on the restored
  // screen: the next line starts at column 1 with no ESC glyph before it.
  keys("M-d");
  EXPECT_EQ(waitForFile("shell-ran.txt"), "ran");
  auto announcements = [&](int col) {
    auto rows = pane();
    int n = 0;
    for (int row = 1; row < 25; ++row) n += at(rows, col, row, "Sysop dropping to Dos");
    return n;
  };
  EXPECT_TRUE(eventually([&] { return announcements(1) + announcements(2) == 2; }));
  EXPECT_EQ(announcements(1), 2);
  EXPECT_EQ(rowOf("←"), 0) << "a stray ESC shown";
  EXPECT_TRUE(waitFor(1, 25, kNormalStatus));

  // The game goes on: arrows and a lone Escape as tmux sends them.
  keys("Enter");
  ASSERT_TRUE(waitFor(21, 24, "Quit, PickNewCard or ENTER to Begin:"));
  keys("Enter");
  ASSERT_TRUE(waitFor(29, 9, "BALL PICKED IS: "));
  EXPECT_TRUE(at(pane(), 22, 14, "▒"));
  keys("Right");
  EXPECT_TRUE(waitFor(29, 14, "▒"));
  keys("Down");
  EXPECT_TRUE(waitFor(29, 16, "▒"));
  keys("Escape");
  keys("Left");
  EXPECT_TRUE(waitFor(22, 16, "▒"));

  keys("M-b");
  EXPECT_EQ(waitForFile("exit.txt"), "0");
  EXPECT_TRUE(terminalNormal());
  EXPECT_FALSE(fs::exists(dir_ / "tolvouse.flg"));
}

// A default xterm sends Alt plus a key as the meta character 0x80 | key: in
// UTF-8 (Alt-h is è), or as the byte itself from an 8-bit terminal.  Those
// are the sysop's Alt keys, except where the sysop types text: the name at
// the local logon and chat, where è is a letter.
TEST_F(TmuxSysop, AnXtermsMetaCharactersAreAltKeysExceptInText) {
  writeControlFile(1);
  start(25);
  ASSERT_TRUE(waitForText("Please enter your name below"));
  type("Jane Doë");
  keys("Enter");
  const std::string status = " JANE DOë │ Tolvo v1.5 │ Node1 │ Local │ ALT-Help │";
  ASSERT_TRUE(waitFor(1, 25, status)) << "the logon took ë as a letter";

  type("è");  // Alt-h in UTF-8
  EXPECT_TRUE(waitFor(1, 25, kHelpStatus));
  keys("-H e8");  // Alt-h from an 8-bit terminal
  EXPECT_TRUE(waitFor(1, 25, status));

  type("ã");  // Alt-c
  ASSERT_TRUE(waitForText("Chat mode enabled. ESC exits."));
  type("è bien");
  EXPECT_TRUE(waitForText("è bien")) << "in chat è is a letter";
  EXPECT_TRUE(at(pane(), 1, 25, status)) << "and no Alt key";
  keys("Escape");
  EXPECT_TRUE(waitGone("Chat mode enabled."));

  type("â");  // Alt-b
  EXPECT_EQ(waitForFile("exit.txt"), "0");
  EXPECT_TRUE(terminalNormal());
}

TEST_F(TmuxSysop, ASignalEndsTheRunAndHandsTheTerminalBack) {
  struct Case {
    const char* name;
    int signal;
    int rows;
    const char* controlLines;
  } cases[] = {
      {"SIGTERM on a 50-row console with 43LINE", SIGTERM, 50, "43LINE\r\n"},
      {"SIGHUP on a 25-row console", SIGHUP, 25, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeControlFile(4, c.controlLines);
    start(c.rows);
    logOn();
    keys("M-h");
    EXPECT_TRUE(waitFor(1, c.rows, kHelpStatus));
    ASSERT_TRUE(fs::exists(dir_ / "tolvouse.flg"));
    int pid = std::stoi(waitForFile("pid.txt"));
    ASSERT_EQ(kill(pid, c.signal), 0);
    EXPECT_EQ(waitForFile("exit.txt"), "0");
    EXPECT_TRUE(terminalNormal());
    EXPECT_FALSE(fs::exists(dir_ / "tolvouse.flg"));
  }
}

}  // namespace
}  // namespace tolvo::e2e
