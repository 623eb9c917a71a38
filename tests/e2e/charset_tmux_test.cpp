// A whole visit in-process on the fakes, the caller's line a real host link
// on a socket, and the caller's screen drawn by a real UTF-8 terminal: what
// a UTF-8 caller is sent, written into a tmux pane of 80 by 25, shows the
// local screen's glyphs in the same cells.  And a code page 437 caller is
// sent the bytes the door writes, whatever CHARSET says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "comm/driverport.h"
#include "e2e/tmux.h"
#include "game/game.h"
#include "game/programstate.h"
#include "platform/linux/serialdevice.h"
#include "platform/pc/cp437.h"
#include "support/fakes/fakes.h"
#include "support/fakes/fakeserial.h"
#include "support/visitrig.h"
#include "support/strictutf8.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;

// Title, menu, begin, a second ball at once, quit, the standings, the end.
constexpr const char kScript[] = "\r\r q\r\r";
constexpr int kRows = 24;  // the local screen's last row is the status line

using Cells = std::array<std::array<uint8_t, TextScreen::kColumns>, kRows>;

// What the caller had been sent, and the local screen, at a moment.
struct Snapshot {
  std::string stream;
  Cells cells{};
};

struct Moment {
  const char* name;
  int col, row;
  const char* text;  // on the local screen once the moment has come
};

const Moment kMoments[] = {
    {"the title", 1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:"},
    {"the play screen", 21, 24, "Quit, PickNewCard or ENTER to Begin:"},
    {"the first ball called", 2, 19, "1 "},
    {"the second ball called", 2, 19, "2 "},
    {"the standings", 1, 12, "Press ENTER to return to The Demo Board:"},
};

std::string localText(const TextScreen& s, int col, int row, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += static_cast<char>(s.cell(col + static_cast<int>(i), row).ch);
  return out;
}

// One visit of JOHN SMITH from DOOR.SYS on COM1, the line on one end of a
// Unix socket pair (or on a fake link, which records what the door wrote),
// the FOSSIL driver between.  At each wait the caller's bytes so far are
// taken in, and the first wait at each moment keeps a snapshot.
class Visit : private VisitRig {
 public:
  explicit Visit(const std::string& ctlExtra, bool fakeLink = false)
      : serial(fake, fakeLink ? HostLinkTable{&fakeCom1, nullptr, nullptr, nullptr}
                              : HostLinkTable{&device, nullptr, nullptr, nullptr}) {
    fake.files.files["Tolvo1.CTL"] =
        "BBSTYPE DOORSYS\r\nBBSNAME The Demo Board\r\nTURNS 1\r\n" + ctlExtra;
    const char* lines[] = {"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "John Smith",
                           "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "60",
                           "GR"};
    for (const char* l : lines) fake.files.files["DOOR.SYS"] += std::string(l) + "\r\n";
    fake.process.args = {"1"};
    if (fakeLink) {
      fakeCom1.receive(kScript);
      return;
    }
    int fds[2] = {-1, -1};
    ok = socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0;
    door_ = fds[0];
    caller_ = fds[1];
    fcntl(caller_, F_SETFL, O_NONBLOCK);
    fake.process.env["TOLVO_COM1"] = "fd:" + std::to_string(door_);
    // The caller's side is read between the door's waits only: the door's
    // last drain would wait for it in vain.
    device.setDrainLimitMs(0);
    ok = ok && ::write(caller_, kScript, sizeof kScript - 1) == sizeof kScript - 1;
    fake.clock.addFlushHook([this] { atWait(); });
  }
  ~Visit() {
    device.close();
    for (int fd : {door_, caller_})
      if (fd >= 0) ::close(fd);
  }

  int run() {
    int code = runProgramMain(gameMain);
    takeIn();
    return code;
  }
  const std::string& stream() const { return fakeCom1.written.empty() ? stream_ : fakeCom1.written; }

  bool ok = true;
  std::map<std::string, Snapshot> snapshots;

 private:
  void takeIn() {
    char buf[8192];
    for (ssize_t n; (n = ::read(caller_, buf, sizeof buf)) > 0;) stream_.append(buf, static_cast<size_t>(n));
  }
  // Run after the host links are flushed, before every wait.
  void atWait() {
    takeIn();
    for (const Moment& m : kMoments) {
      if (snapshots.count(m.name) || localText(fake.screen, m.col, m.row, std::strlen(m.text)) != m.text)
        continue;
      Snapshot& s = snapshots[m.name];
      s.stream = stream_;
      for (int row = 1; row <= kRows; ++row)
        for (int col = 1; col <= TextScreen::kColumns; ++col)
          s.cells[row - 1][col - 1] = fake.screen.cell(col, row).ch;
    }
  }

  SerialDevice device{1};
  FakeHostLink fakeCom1{fake.clock};
  SerialSeams serial;
  DriverPort driverPort;
  ScopedPort installedDriver{&driverPort};
  int door_ = -1, caller_ = -1;
  std::string stream_;
};

// The bytes drawn by tmux in a pane of 80 by 25 that passes them through
// untouched (no CR added to a LF); the pane's rows as code points.
class TmuxRender {
 public:
  TmuxRender() {
    char tmpl[] = "/tmp/tolvo-charset-XXXXXX";
    if (mkdtemp(tmpl)) dir_ = tmpl;
  }
  ~TmuxRender() {
    if (!server_.empty()) std::system((tmux() + "kill-server 2>/dev/null").c_str());
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::vector<std::u32string> render(const std::string& bytes) {
    if (!server_.empty()) std::system((tmux() + "kill-server 2>/dev/null").c_str());
    server_ = "tolvo-charset-" + std::to_string(getpid()) + "-" + std::to_string(++runs_);
    std::ofstream(dir_ / "stream.bin", std::ios::binary) << bytes;
    // The title set after the stream says tmux has taken in all before it.
    std::string cmd = "stty -opost -echo; cat " + (dir_ / "stream.bin").string() +
                      "; printf '\\033]2;drawn\\033\\\\'; sleep 60";
    std::system((tmux() + "new-session -d -x 80 -y 25 \"" + cmd + "\"").c_str());
    e2e::eventually([&] { return e2e::run(tmux() + "display -p '#{pane_title}'") == "drawn\n"; });
    std::vector<std::u32string> rows;
    std::istringstream in(e2e::run(tmux() + "capture-pane -p"));
    for (std::string line; std::getline(in, line);) rows.push_back(e2e::decode(line));
    rows.resize(25);
    return rows;
  }

 private:
  std::string tmux() const { return "tmux -L " + server_ + " "; }
  fs::path dir_;
  std::string server_;
  int runs_ = 0;
};

bool haveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// The cells that differ, "row,col: local U+XXXX, caller U+YYYY", at most a few.
std::string differences(const Cells& local, const std::vector<std::u32string>& pane) {
  std::string out;
  int shown = 0;
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= TextScreen::kColumns; ++col) {
      const std::u32string& r = pane[row - 1];
      char32_t caller = static_cast<size_t>(col) <= r.size() ? r[col - 1] : U' ';
      char32_t want = cp437ToUnicode(local[row - 1][col - 1]);
      if (want == 0) want = U' ';
      if (caller == want || ++shown > 8) continue;
      char line[80];
      std::snprintf(line, sizeof line, "%d,%d: local U+%04X, caller U+%04X\n", row, col,
                    static_cast<unsigned>(want), static_cast<unsigned>(caller));
      out += line;
    }
  return out;
}

TEST(Utf8Caller, TheStreamIsStrictUtf8AndATerminalDrawsTheLocalScreen) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  Visit visit("CHARSET UTF8\r\n");
  ASSERT_TRUE(visit.ok);
  EXPECT_EQ(visit.run(), 0);
  const std::string& stream = visit.stream();
  EXPECT_TRUE(strictUtf8(stream).has_value());
  EXPECT_EQ(stream.find('\f'), std::string::npos);
  EXPECT_NE(stream.find("\x1b[2J\x1b[H"), std::string::npos) << "the screen is cleared";
  EXPECT_NE(stream.find("\u2550"), std::string::npos) << "the board's double bar";
  TmuxRender tmux;
  for (const Moment& m : kMoments) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(visit.snapshots.count(m.name));
    const Snapshot& s = visit.snapshots.at(m.name);
    EXPECT_TRUE(strictUtf8(s.stream).has_value());
    std::vector<std::u32string> pane = tmux.render(s.stream);
    EXPECT_EQ(differences(s.cells, pane), "");
  }
}

// The same visit's bytes to the caller: without CHARSET, with CHARSET CP437
// and as the door wrote them into a link with no filter at all.
TEST(Cp437Caller, TheStreamIsWhatTheDoorWrites) {
  std::string streams[3];
  const char* settings[3] = {"", "CHARSET CP437\r\n", "CHARSET CP437\r\n"};
  for (int i = 0; i < 3; ++i) {
    Visit visit(settings[i], i == 2);
    ASSERT_TRUE(visit.ok);
    EXPECT_EQ(visit.run(), 0);
    streams[i] = visit.stream();
  }
  ASSERT_NE(streams[0].find("BALL PICKED IS:"), std::string::npos);
  EXPECT_NE(streams[0].find('\f'), std::string::npos);
  EXPECT_NE(streams[0].find('\xCD'), std::string::npos);
  EXPECT_EQ(streams[0], streams[1]);
  EXPECT_EQ(streams[1], streams[2]);
}

}  // namespace
}  // namespace tolvo
