// The real program in a real terminal: build/tolvo /L in a fresh node
// directory under tmux, played with send-keys and read with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// A pane row as code points, so that columns count as the terminal shows them.
std::u32string decode(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    out += cp;
    i += len;
  }
  return out;
}

class TmuxPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/tolvo-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ / "Tolvo1.CTL") << "BBSTYPE LOCAL\r\nBBSNAME The Demo Board\r\nTURNS 1\r\n"
                                          "ANSBUL tolvo.ans\r\nASCBUL tolvo.asc\r\n";
    session_ = "tolvo-e2e-" + std::to_string(getpid());
    std::string cmd = "cd " + dir_.string() + " && " + TOLVO_BINARY + " /L; echo $? > exit.txt; sleep 60";
    ASSERT_EQ(std::system(("tmux new-session -d -s " + session_ + " -x 80 -y 25 '" + cmd + "'").c_str()), 0);
    started_ = true;
  }
  void TearDown() override {
    if (started_) std::system(("tmux kill-session -t " + session_ + " 2>/dev/null").c_str());
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::vector<std::u32string> pane() {
    std::istringstream in(run("tmux capture-pane -p -t " + session_));
    std::vector<std::u32string> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(decode(line));
    rows.resize(25);
    return rows;
  }
  // The text at (column, row) of the pane, as the sysop sees it.
  static bool at(const std::vector<std::u32string>& rows, int col, int row, const std::string& text) {
    const std::u32string& r = rows[row - 1];
    std::u32string want = decode(text);
    return r.size() >= col - 1 + want.size() && r.compare(col - 1, want.size(), want) == 0;
  }
  bool waitFor(int col, int row, const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (at(pane(), col, row, text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The text anywhere on the pane.
  bool waitForText(const std::string& text) {
    std::u32string want = decode(text);
    for (int i = 0; i < 100; ++i) {
      for (const auto& row : pane())
        if (row.find(want) != std::u32string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void keys(const std::string& k) { std::system(("tmux send-keys -t " + session_ + " " + k).c_str()); }

  fs::path dir_;
  std::string session_;
  bool started_ = false;
};

TEST_F(TmuxPlay, ALocalGameFromTitleToExit) {
  ASSERT_TRUE(waitForText("Please enter your name below"));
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
  EXPECT_TRUE(at(play, 22, 14, "▒"));
  EXPECT_TRUE(at(play, 27, 14, "▒"));
  EXPECT_TRUE(at(play, 63, 12, "[B]=- Bingo!!"));
  EXPECT_TRUE(at(play, 59, 16, "[ENTER]=- Mark Spot"));
  EXPECT_TRUE(at(play, 75, 15, "On"));
  EXPECT_TRUE(at(play, 59, 19, "Turn your NUM-LOCK On"));
  EXPECT_TRUE(at(play, 2, 19, "1"));

  keys("q");
  ASSERT_TRUE(waitFor(25, 24, "Press ENTER to view Scores:"));
  keys("Enter");
  ASSERT_TRUE(waitFor(1, 12, "Press ENTER to return to The Demo Board:"));
  EXPECT_TRUE(at(pane(), 28, 10, "JANE DOE"));
  keys("Enter");
  std::string code;
  for (int i = 0; i < 100 && code.empty(); ++i) {
    std::ifstream(dir_ / "exit.txt") >> code;
    if (code.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(code, "0");
  EXPECT_EQ(fs::file_size(dir_ / "tolvo.dat"), 3u * 51);
  EXPECT_TRUE(fs::exists(dir_ / "tolvo.asc"));
  EXPECT_FALSE(fs::exists(dir_ / "tolvouse.flg"));
}

}  // namespace
