// Driving the real program in a real terminal: build/tolvo in a fresh node
// directory under tmux, played with send-keys and read with capture-pane.
// Every wait polls the pane or a file until it shows what is wanted, or ten
// seconds have gone by, so slow machines only make the tests slower.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tolvo::e2e {

namespace fs = std::filesystem;

inline std::string run(const std::string& command) {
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
inline std::u32string decode(const std::string& s) {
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

// Polls done() every 100 ms for up to ten seconds.
inline bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 100; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/tolvo-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    stop();
    // The program or tmux's pipe may still be leaving a file for a moment
    // after the server is gone.
    for (int tries = 0; !dir_.empty() && tries < 100; ++tries) {
      std::error_code error;
      fs::remove_all(dir_, error);
      if (!error) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // A local node: the control file with the game's keys and any extra lines.
  void writeControlFile(int turns, const std::string& extra = "") {
    std::ofstream(dir_ / "Tolvo1.CTL") << "BBSTYPE LOCAL\r\nBBSNAME The Demo Board\r\nTURNS "
                                       << turns << "\r\nANSBUL tolvo.ans\r\nASCBUL tolvo.asc\r\n"
                                       << extra;
  }

  // Runs "tolvo args" in the node directory in a window of the given rows,
  // with env (assignments) in front.  Afterwards the shell leaves the exit
  // code in exit.txt and the terminal's settings in stty.txt; pid.txt holds
  // the program's process id.  With recordOutput_ every byte the program
  // writes to the pane, from its first on, is kept for recorded().
  void start(int rows, const std::string& env = "", const std::string& args = "/L") {
    stop();
    session_ = "tolvo-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++runs_);
    rows_ = rows;
    for (const char* f : {"exit.txt", "stty.txt", "pid.txt", "go", "pane.log"}) fs::remove(dir_ / f);
    // A recorded run waits until the recording is in place.
    std::string hold = recordOutput_ ? "while [ ! -e go ]; do sleep 0.05; done; " : "";
    std::string cmd = "cd " + dir_.string() + " && " + hold + env +
                      " sh -c \"echo \\$\\$ > pid.txt; exec " + TOLVO_BINARY + " " + args +
                      "\"; echo $? > exit.txt; stty -a > stty.txt; sleep 60";
    std::string session = tmux() + "new-session -d -s " + session_ + " -x 80 -y " +
                          std::to_string(rows) + " '" + cmd + "'";
    ASSERT_EQ(std::system(session.c_str()), 0);
    if (!recordOutput_) return;
    ASSERT_EQ(std::system((tmux() + "pipe-pane -t " + session_ + " 'cat >> " +
                           (dir_ / "pane.log").string() + "'").c_str()), 0);
    std::ofstream(dir_ / "go") << "";
  }
  // What the program has written to the pane so far (recordOutput_ only).
  std::string recorded() {
    std::ifstream in(dir_ / "pane.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Each session has a tmux server of its own, so that tests started together
  // never race to start or reach a shared one.
  std::string tmux() const { return "tmux -L " + session_ + " "; }
  void stop() {
    if (!session_.empty()) std::system((tmux() + "kill-server 2>/dev/null").c_str());
    session_.clear();
  }

  std::vector<std::u32string> pane() {
    std::istringstream in(run(tmux() + "capture-pane -p -t " + session_));
    std::vector<std::u32string> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(decode(line));
    rows.resize(rows_);
    return rows;
  }
  // The pane with its colours as escape sequences, one string.
  std::string paneWithColours() { return run(tmux() + "capture-pane -p -e -t " + session_); }

  // The text at (column, row) of the pane, as the sysop sees it.
  static bool at(const std::vector<std::u32string>& rows, int col, int row, const std::string& text) {
    const std::u32string& r = rows[row - 1];
    std::u32string want = decode(text);
    return r.size() >= col - 1 + want.size() && r.compare(col - 1, want.size(), want) == 0;
  }
  static std::string rowText(const std::vector<std::u32string>& rows, int row, int col, int len) {
    std::string out;
    const std::u32string& r = rows[row - 1];
    for (size_t i = col - 1; i < r.size() && i < static_cast<size_t>(col - 1 + len); ++i)
      out += r[i] < 0x80 ? static_cast<char>(r[i]) : '?';
    return out;
  }
  bool waitFor(int col, int row, const std::string& text) {
    return eventually([&] { return at(pane(), col, row, text); });
  }
  // The text anywhere on the pane.
  bool waitForText(const std::string& text) {
    std::u32string want = decode(text);
    return eventually([&] {
      for (const auto& row : pane())
        if (row.find(want) != std::u32string::npos) return true;
      return false;
    });
  }
  bool waitGone(const std::string& text) {
    std::u32string want = decode(text);
    return eventually([&] {
      for (const auto& row : pane())
        if (row.find(want) != std::u32string::npos) return false;
      return true;
    });
  }
  void keys(const std::string& k) {
    std::system((tmux() + "send-keys -t " + session_ + " " + k).c_str());
  }
  // Typed as it stands, no key names.
  void type(const std::string& text) { keys("-l '" + text + "'"); }

  // The first word of a file the run writes, once it is there.
  std::string waitForFile(const std::string& name) {
    std::string word;
    eventually([&] {
      std::ifstream(dir_ / name) >> word;
      return !word.empty();
    });
    return word;
  }
  // After the program ended: whether the terminal is back in its normal,
  // line-by-line mode with echo.
  bool terminalNormal() {
    std::string settings;
    eventually([&] {
      std::ifstream in(dir_ / "stty.txt");
      settings.assign(std::istreambuf_iterator<char>(in), {});
      return settings.find("echo") != std::string::npos;
    });
    std::istringstream words(settings);
    bool echo = false, icanon = false, isig = false;
    for (std::string w; words >> w;) {
      if (w == "echo") echo = true;
      if (w == "icanon") icanon = true;
      if (w == "isig") isig = true;
    }
    return echo && icanon && isig;
  }

  fs::path dir_;
  std::string session_;
  int rows_ = 25;
  int runs_ = 0;
  bool recordOutput_ = false;
};

}  // namespace tolvo::e2e
