/*
 * Runs doorStart from control files, drop files and arguments held in the fakes, then checks the
 * trace, port calls, screen, log and watch socket it leaves behind. Each test fills the fakes
 * first, because doorStart reads them as it runs, and the end of a visit is played by endProgram
 * inside runProgramMain. Tests that loop over cases share one fixture: each pass resets the door's
 * state before the start, and a pass that does not run the program to its end clears the shutdown
 * handlers. Delays add up over the passes, so they are judged against the count before the start.
 */
#include "door/startup.h"

#include <functional>
#include <utility>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "comm/driverport.h"
#include "door/status.h"
#include "support/doortest.h"
#include "support/fakes/fakeserial.h"

namespace tolvo {
namespace {

// A DOOR.SYS for a remote caller on COM2 at 2400 bps (or rate) with ANSI.
std::string doorSys(const std::string& graphics = "GR", const std::string& rate = "2400") {
  const std::string lines[] = {"COM2:", rate, "8", "1", rate, "Y", "Y", "Y", "Y", "john smith",
                               "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "45"};
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out + graphics + "\r\n";
}

class StartupTest : public DoorTest {
 protected:
  void remoteNode(const std::string& extraLines = "") {
    // extraLines is appended last, so each line in it must bring its own line end. BBSPATH names
    // the directory where the drop file below is placed.
    fake.files.files["Tolvo1.CTL"] = "BBSTYPE DOORSYS\r\nBBSPATH /home/bbs/node1\r\n" + extraLines;
    fake.files.files["/home/bbs/node1/door.sys"] = doorSys();
  }
  std::string shown(int r) {
    std::string s = screenRow(fake.screen, r);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // Blank rows are left out, so an index into the result is not a screen row; use shown(r) where
  // the position matters.
  std::vector<std::string> shownRows() {
    std::vector<std::string> rows;
    for (int r = 1; r <= fake.screen.rows(); ++r)
      if (!shown(r).empty()) rows.push_back(shown(r));
    return rows;
  }
  // Compares whole rows, not parts of them: a message spread over two rows needs one call for each
  // row, with its text exactly as the row shows it.
  bool showing(const std::string& text) {
    auto rows = shownRows();
    return std::find(rows.begin(), rows.end(), text) != rows.end();
  }
  // The rows that are trace lines, in screen order.
  std::vector<std::string> traceRows() {
    // A row must equal one of these entirely, so other text that merely contains a digit is not
    // taken for trace. The comport line changes with its numbers and is known by its prefix
    // instead.
    static const std::vector<std::string> trace = {
        "1", "2", "0", "3", "4", "4.5 hahaha", "5", "6", "7"};
    std::vector<std::string> out;
    for (const auto& row : shownRows())
      if (std::find(trace.begin(), trace.end(), row) != trace.end() ||
          row.rfind("comport=", 0) == 0)
        out.push_back(row);
    return out;
  }
};

TEST_F(StartupTest, DebugTraceForARemoteCaller) {
  remoteNode();
  fake.process.args = {"1", "/DEBUG"};
  fake.clock.advance(4321);
  doorStart("Tolvo1.CTL");
  // The 1 is absent although EachTraceLineIsDrawnAsItIsWritten sees it drawn with the same set-up:
  // it is no longer on the screen when doorStart returns.
  const std::vector<std::string> expected = {
      "2", "0", "3", "4", "comport=2, baudrate=2400, Locked Baud=0", "4.5 hahaha", "5", "6", "7"};
  EXPECT_EQ(traceRows(), expected);
  // The mask keeps the low four bits, the foreground colour, so the background has no say in this
  // check.
  EXPECT_EQ(fake.screen.cell(1, 1).attr & 0x0F, 12) << "trace lines are light red";
  EXPECT_EQ(port.calls, (std::vector<std::string>{"selectFossil", "open 2", "setSpeed 2400"}));
  EXPECT_EQ(port.takeSent(), "\x1b[0;37;40m\x1b[40m") << "only the normal colours reach the caller";

  const DoorRuntime& rt = runtime();
  EXPECT_TRUE(rt.portOpened);
  EXPECT_TRUE(rt.pauseEnabled);
  EXPECT_EQ(rt.lineCount, 1);
  EXPECT_EQ(rt.timeAdjust, 0);
  EXPECT_EQ(rt.startMs, 4321) << "the visit's time starts on the steady clock";
  EXPECT_EQ(rt.screenRows, 25);
  // The window ends one row above the screen's last, which keeps row 25 for the status line out of
  // reach of scrolling text.
  EXPECT_EQ(fake.screen.windowBottom(), 24);
  EXPECT_EQ(caller().firstName, "JOHN");
  EXPECT_FALSE(caller().local);

  // The port's record is not cleared after the start, so the list below holds the whole visit: the
  // shutdown adds its two calls at the end, and output is drained before the port closes.
  EXPECT_EQ(runProgramMain([] { endProgram(0); }), 0);
  EXPECT_EQ(port.calls, (std::vector<std::string>{"selectFossil", "open 2", "setSpeed 2400",
                                                  "drainOutput", "close"}));
  EXPECT_TRUE(showing("De-initializing fossil."));
}

// The console is drawn only at waits and the game clears the screen before
// its first one: each trace line must be drawn as it is written.
TEST_F(StartupTest, EachTraceLineIsDrawnAsItIsWritten) {
  remoteNode();
  fake.process.args = {"1", "/DEBUG"};
  struct Drawn {
    std::string last, before;  // the row above the cursor, and the one above that
  };
  std::vector<Drawn> drawn;
  fake.clock.addFlushHook([&] {
    // A finished trace line leaves the cursor on the row below it, so row - 1 holds the line just
    // written. Near the top, where there is no such row, an empty string is recorded instead.
    int row = fake.screen.cursorRow();
    drawn.push_back({row > 1 ? shown(row - 1) : "", row > 2 ? shown(row - 2) : ""});
  });
  doorStart("Tolvo1.CTL");
  std::vector<std::string> lastLines;
  for (const Drawn& d : drawn) lastLines.push_back(d.last);
  const std::vector<std::string> expected = {
      "1", "2", "0", "3", "4", "comport=2, baudrate=2400, Locked Baud=0", "4.5 hahaha", "5", "6", "7"};
  EXPECT_EQ(lastLines, expected);
  // Stops on a wrong count, since the check above lets the test go on and drawn[3] could then lie
  // past the end.
  ASSERT_EQ(drawn.size(), expected.size());
  EXPECT_EQ(drawn[3].before, "Opening \"DOOR.SYS\".") << "the drop file's name is drawn with the 3";
}

TEST_F(StartupTest, DebugTraceForALocalRun) {
  fake.files.files["Tolvo1.CTL"] = "BBSTYPE DOORSYS\r\n";
  fake.process.args = {"1", "/L", "/DEBUG"};
  // Enter is queued before the start for the Local Logon box, as in each test here that passes /L.
  fake.keyboard.type("\r");
  doorStart("Tolvo1.CTL");
  // The 4, comport and 4.5 lines of a remote start are missing, just as the port calls are.
  EXPECT_EQ(traceRows(), (std::vector<std::string>{"2", "0", "3", "5", "6", "7"}));
  EXPECT_TRUE(showing("\xB3          Local Logon          \xB3"));
  EXPECT_TRUE(caller().local);

  EXPECT_EQ(runProgramMain([] { endProgram(0); }), 0);
  EXPECT_TRUE(port.calls.empty()) << "a local run touches no port";
  EXPECT_EQ(port.takeSent(), "");
  EXPECT_FALSE(showing("De-initializing fossil."));
}

TEST_F(StartupTest, NoTraceWithoutDebug) {
  remoteNode();
  fake.process.args = {"1"};
  doorStart("Tolvo1.CTL");
  EXPECT_TRUE(traceRows().empty());
}

TEST_F(StartupTest, PortSteps) {
  // The cases fix which speed wins: /B first, then LOCKBAUD, then the drop file. With LOCKBAUD
  // 19200 and /B38400 the port is set to 38400; without /B it is 19200, and with neither the drop
  // file's 2400. The port number comes from the drop file, so COMPORT 4 still opens port 2. A
  // failed open does not stop setSpeed from following.
  struct Case {
    const char* name;
    std::string ctlLines;
    std::vector<std::string> args;
    bool openOk;
    std::vector<std::string> calls;
    bool warned;
  } cases[] = {
      {"FOSSIL driver that answers", "", {"1"}, true,
       {"selectFossil", "open 2", "setSpeed 2400"}, false},
      {"FOSSIL driver that does not answer is reported", "", {"1"}, false,
       {"selectFossil", "open 2", "setSpeed 2400"}, true},
      {"internal driver's open result is not looked at", "INTERNAL\r\n", {"1"}, false,
       {"selectInternal", "open 2", "setSpeed 2400"}, false},
      {"LOCKBAUD opens at the locked speed", "LOCKBAUD 19200\r\n", {"1"}, true,
       {"selectFossil", "open 2", "setSpeed 19200"}, false},
      {"/B overrides LOCKBAUD", "LOCKBAUD 19200\r\n", {"1", "/B38400"}, true,
       {"selectFossil", "open 2", "setSpeed 38400"}, false},
      {"COMPORT is replaced by the drop file's port", "COMPORT 4\r\n", {"1"}, true,
       {"selectFossil", "open 2", "setSpeed 2400"}, false},
  };
  for (const auto& tc : cases) {
    resetAllState();
    fake.screen.setRows(25);
    port.calls.clear();
    port.openResult = tc.openOk;
    remoteNode(tc.ctlLines);
    fake.process.args = tc.args;
    size_t delaysBefore = fake.clock.delays().size();
    doorStart("Tolvo1.CTL");
    EXPECT_EQ(port.calls, tc.calls) << tc.name;
    EXPECT_EQ(showing("Fossil was not initialized properly! You should change to INTERNAL"),
              tc.warned) << tc.name;
    EXPECT_EQ(showing("communications routines."), tc.warned) << tc.name;
    // The warning brings exactly one pause; the other cases must add none, or their start would be
    // held up for nothing.
    EXPECT_EQ(fake.clock.delays().size() - delaysBefore, tc.warned ? 1u : 0u) << tc.name;
    if (tc.warned) {
      EXPECT_EQ(fake.clock.delays().back(), 1000) << tc.name;
    }
    // The program is not ended in this pass, so what the start registered for its shutdown is
    // dropped here and does not reach the next case.
    clearShutdownHandlers();
  }
}

// Through the real port layer and either driver to the host link: the line
// is left at the drop file's speed, or LOCKBAUD's or /B's when given.
TEST_F(StartupTest, TheLineIsLeftAtTheDoorsSpeedByEitherDriver) {
  struct Case {
    const char* name;
    std::string rate, ctlLines;
    std::vector<std::string> args;
    uint32_t speed;
  } cases[] = {
      {"FOSSIL, a drop file at 57600", "57600", "", {"1"}, 57600},
      {"FOSSIL, a drop file at 14400", "14400", "", {"1"}, 14400},
      {"FOSSIL, a drop file at 38400", "38400", "", {"1"}, 38400},
      {"FOSSIL, LOCKBAUD 57600", "2400", "LOCKBAUD 57600\r\n", {"1"}, 57600},
      {"FOSSIL, /B57600", "2400", "", {"1", "/B57600"}, 57600},
      {"INTERNAL, a drop file at 57600", "57600", "INTERNAL\r\n", {"1"}, 57600},
      {"INTERNAL, LOCKBAUD 57600", "2400", "INTERNAL\r\nLOCKBAUD 57600\r\n", {"1"}, 57600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAllState();
    resetSerialState();
    FakeHostLink com2(fake.clock);
    // The second of the four places is COM2, matching the COM2: line of the drop file. com2 is
    // declared first so that it outlives the seams pointing to it.
    SerialSeams onCom2(fake, {nullptr, &com2, nullptr, nullptr});
    // Replaces the recording port for this pass, so doorStart's calls go through the driver layer
    // and end at com2.
    ScopedPort withDriver(&systemDriverPort());
    fake.files.files["Tolvo1.CTL"] = "BBSTYPE DOORSYS\r\n" + c.ctlLines;
    fake.files.files["DOOR.SYS"] = doorSys("GR", c.rate);
    fake.process.args = c.args;
    doorStart("Tolvo1.CTL");
    EXPECT_TRUE(openOk());
    // One entry means the speed was set once and directly, with no other speed on the line before
    // it.
    EXPECT_EQ(com2.speeds, std::vector<uint32_t>{c.speed});
    clearShutdownHandlers();
    // Done while com2 still exists, because it is destroyed when this pass ends.
    resetSerialState();
  }
}

TEST_F(StartupTest, LockedSpeedInTheTrace) {
  remoteNode("LOCKBAUD 19200\r\n");
  fake.process.args = {"1", "/DEBUG"};
  doorStart("Tolvo1.CTL");
  EXPECT_TRUE(showing("comport=2, baudrate=2400, Locked Baud=19200"));
}

// The drivers take 16 bits: a faster rate is held to the largest, never cut
// to its low bits (67936 would have become 2400).
TEST_F(StartupTest, RatesPast16BitsOpenThePortAtTheLargest) {
  // 65535 is the last rate passed on unchanged and 65536 the first one held back, so the two check
  // both sides of the limit.
  const std::pair<const char*, const char*> cases[] = {
      {"57600", "setSpeed 57600"},  {"65535", "setSpeed 65535"}, {"65536", "setSpeed 65535"},
      {"67936", "setSpeed 65535"},  {"115200", "setSpeed 65535"},
  };
  for (const auto& [rate, call] : cases) {
    resetAllState();
    port.calls.clear();
    remoteNode();
    fake.files.files["/home/bbs/node1/door.sys"] = doorSys("GR", rate);
    fake.process.args = {"1", "/DEBUG"};
    doorStart("Tolvo1.CTL");
    EXPECT_EQ(port.calls, (std::vector<std::string>{"selectFossil", "open 2", call})) << rate;
    // The trace gives the drop file's rate in full, 115200 for example, even where the port was
    // opened at 65535.
    EXPECT_TRUE(showing(std::string("comport=2, baudrate=") + rate + ", Locked Baud=0")) << rate;
    clearShutdownHandlers();
  }
}

TEST_F(StartupTest, ACallerWithoutAnsiGetsNoColourBytes) {
  fake.files.files["Tolvo1.CTL"] = "BBSTYPE DOORSYS\r\n";
  fake.files.files["DOOR.SYS"] = doorSys("NG");
  fake.process.args = {"1"};
  doorStart("Tolvo1.CTL");
  EXPECT_FALSE(caller().ansi);
  // A caller with GR is sent the normal colours at this point; with NG not even those go out.
  EXPECT_EQ(port.takeSent(), "");
}

TEST_F(StartupTest, TallScreenKeepsRowFiftyForTheStatusAndShutdownLeavesIt) {
  fake.files.files["Tolvo1.CTL"] = "43LINE\r\n";
  fake.process.args = {"/L"};
  fake.keyboard.type("\r");
  doorStart("Tolvo1.CTL");
  EXPECT_EQ(fake.screen.rows(), 50);
  EXPECT_EQ(fake.screen.windowBottom(), 49);
  EXPECT_EQ(runtime().screenRows, 50);
  // Holds the row count from before 43LINE took effect, which is what the shutdown goes back to
  // below.
  EXPECT_EQ(runtime().savedVideoMode, 25);
  EXPECT_EQ(runProgramMain([] { endProgram(0); }), 0);
  EXPECT_EQ(fake.screen.rows(), 25);
}

// A visit's end leaves the last screen on the sysop's terminal, but not the
// status line, which would look like a door still running.
TEST_F(StartupTest, ShutdownBlanksTheStatusLineAndLeavesTheScreen) {
  // An empty control file is valid and leaves the defaults, whereas a missing one ends the start
  // with an error.
  fake.files.files["Tolvo1.CTL"] = "";
  fake.process.args = {"/L"};
  fake.keyboard.type("\r");
  doorStart("Tolvo1.CTL");
  localScreen().gotoXY(1, 5);
  localScreen().write("The last screen");
  statusTick();
  // Makes sure the status line was really drawn; without this, the blank row after the shutdown
  // would prove nothing.
  ASSERT_NE(shown(25), "");
  EXPECT_EQ(runProgramMain([] { endProgram(0); }), 0);
  EXPECT_EQ(shown(25), "");
  EXPECT_EQ(shown(5), "The last screen");
}

// 43LINE on a display of fewer than 50 rows hides rows past its last, the
// status line among them: the sysop is told once, with time to read it.
TEST_F(StartupTest, TallScreenOnAShortDisplayIsNoted) {
  struct Case {
    const char* name;
    const char* ctlFile;
    int displayRows;
    bool noted;
  } cases[] = {
      {"43LINE on 25 rows", "43LINE\r\n", 25, true},
      {"43LINE on 49 rows", "43LINE\r\n", 49, true},
      {"43LINE on 50 rows", "43LINE\r\n", 50, false},
      {"25 rows without 43LINE", "", 25, false},
      {"43LINE on 24 rows: its own note", "43LINE\r\n", 24, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAllState();
    fake.console.choices.clear();  // each case a fresh run: no console yet
    // A 43LINE case leaves the screen at 50 rows, so each pass starts again from 25.
    fake.screen.setRows(25);
    fake.screen.setDisplayRows(c.displayRows);
    fake.files.files["Tolvo1.CTL"] = c.ctlFile;
    fake.process.args = {"/L"};
    fake.keyboard.type("\r");
    size_t delaysBefore = fake.clock.delays().size();
    doorStart("Tolvo1.CTL");
    const std::string shownRows = std::to_string(c.displayRows);
    // With 25 display rows the text reads "rows 26 to 50", and with 49 it reads "rows 50 to 50".
    const std::string first = "43LINE: this terminal shows only " + shownRows +
                              " of the 50 rows, so rows " + std::to_string(c.displayRows + 1) +
                              " to 50";
    // rfind with position 0 can only match at the start of the row, so this is a prefix test: the
    // row may go on after the compared text.
    EXPECT_EQ(shown(1).rfind(first, 0) == 0, c.noted) << shown(1);
    EXPECT_EQ(showing("and the status line are hidden: use a terminal of 50 rows or more."),
              c.noted);
    // The first delay added by this start is the one that counts. The size is compared first, so
    // the index is never past the end when no delay was added.
    bool paused = fake.clock.delays().size() > delaysBefore &&
                  fake.clock.delays()[delaysBefore] == 2000;
    EXPECT_EQ(paused, c.noted);
    clearShutdownHandlers();
  }
  fake.screen.setDisplayRows(TextScreen::kMaxRows);
}

// Most terminal programs open with 24 rows, which hides the status line on
// row 25 without a word: the sysop is told once, as for 43LINE.
TEST_F(StartupTest, AStatusLineTheDisplayCannotShowIsNoted) {
  // The note is about the status line, not about the number of rows alone: with STATUS OFF a
  // 24-row display gets none. At 20 rows it still names only row 25.
  struct Case {
    const char* name;
    const char* ctlFile;
    int displayRows;
    bool noted;
  } cases[] = {
      {"24 rows", "", 24, true},
      {"20 rows", "", 20, true},
      {"25 rows", "", 25, false},
      {"24 rows with STATUS OFF: nothing is hidden", "STATUS OFF\r\n", 24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAllState();
    fake.console.choices.clear();
    fake.screen.setRows(25);
    fake.screen.setDisplayRows(c.displayRows);
    fake.files.files["Tolvo1.CTL"] = c.ctlFile;
    fake.process.args = {"/L"};
    fake.keyboard.type("\r");
    size_t delaysBefore = fake.clock.delays().size();
    doorStart("Tolvo1.CTL");
    const std::string first = "This terminal shows only " + std::to_string(c.displayRows) +
                              " of the 25 rows, so row 25, the status line,";
    EXPECT_EQ(shown(1).rfind(first, 0) == 0, c.noted) << shown(1);
    EXPECT_EQ(showing("is hidden: use a terminal of 25 rows or more."), c.noted);
    bool paused = fake.clock.delays().size() > delaysBefore &&
                  fake.clock.delays()[delaysBefore] == 2000;
    EXPECT_EQ(paused, c.noted);
    clearShutdownHandlers();
  }
  fake.screen.setDisplayRows(TextScreen::kMaxRows);
}

TEST_F(StartupTest, ConfigurationErrorsEndThroughTheNormalExitPath) {
  struct Case {
    const char* name;
    const char* ctlFile;  // nullptr: no control file
    const char* message;
  } cases[] = {
      {"missing control file", nullptr, "ERROR: Configuration file, Tolvo1.CTL, is missing!"},
      {"invalid BBSTYPE", "BBSTYPE QBBS\r\n", "ERROR: Invalid parameter"},
  };
  for (const auto& tc : cases) {
    resetAllState();
    fake.files.files.clear();
    fake.screen.setRows(25);
    // Hidden beforehand so that a visible cursor at the end can only come from the shutdown.
    fake.screen.setCursorVisible(false);
    if (tc.ctlFile) fake.files.files["Tolvo1.CTL"] = tc.ctlFile;
    // With a remote ANSI caller set up, the empty port record below shows that the error stayed on
    // the local screen.
    remoteAnsiCaller();
    fake.process.args = {"1"};
    // A configuration error ends with exit code 0, like a normal visit, and with the message still
    // on row 1.
    EXPECT_EQ(runProgramMain([] { doorStart("Tolvo1.CTL"); }), 0) << tc.name;
    EXPECT_EQ(shown(1), tc.message) << tc.name;
    EXPECT_EQ(fake.clock.delays().back(), 2000) << tc.name;
    EXPECT_TRUE(fake.screen.cursorVisible()) << "the door's shutdown ran: " << tc.name;
    EXPECT_TRUE(port.calls.empty()) << tc.name;
    EXPECT_EQ(port.takeSent(), "") << tc.name;
  }
}

// Where the door listens for its watcher, as the back end is asked.
class RecordingWatch : public WatchPoint {
 public:
  // The parameter hides the member of the same name, hence this->status. The callback is kept so
  // that a test can ask for the status long after doorStart has returned.
  WatchOpen open(const std::string& path, std::function<WatchStatus()> status) override {
    paths.push_back(path);
    this->status = std::move(status);
    return answer;
  }
  void close() override {}
  std::string whyForeign() const override { return "the socket tolvo1.sock belongs to user mallory (1001)"; }
  std::vector<std::string> paths;
  std::function<WatchStatus()> status;
  // What open reports back; a test that wants another outcome has to set it before doorStart.
  WatchOpen answer = WatchOpen::Listening;
};

TEST_F(StartupTest, TheNodeListensForItsWatcherWhereTheControlFileSays) {
  struct Case {
    const char* name;
    std::string lines;
    std::vector<std::string> paths;
  } cases[] = {
      {"in the door's directory", "", {"tolvo1.sock"}},
      {"in a Linux WATCHDIR, its letter case kept", "WATCHDIR /run/Tolvo\r\n", {"/run/Tolvo/tolvo1.sock"}},
      {"in a DOS WATCHDIR", "WATCHDIR C:\\Bbs\\Watch\\\r\n", {"C:\\Bbs\\Watch\\tolvo1.sock"}},
      {"nowhere with WATCH OFF", "WATCH OFF\r\n", {}},
  };
  for (const Case& c : cases) {
    resetAllState();
    RecordingWatch watch;
    ScopedPlatform withWatch(fake.with({.watch = &watch}));
    remoteNode(c.lines);
    fake.process.args = {"1"};
    doorStart("Tolvo1.CTL");
    EXPECT_EQ(watch.paths, c.paths) << c.name;
    // With WATCH OFF open is not called, so the function stays empty, and calling it would throw.
    if (watch.status) {
      WatchStatus s = watch.status();
      EXPECT_EQ(s.node, 1) << c.name;
      EXPECT_EQ(s.caller, "JOHN SMITH") << c.name;
      EXPECT_EQ(s.minutesLeft, 45) << c.name;
      // 61 seconds is just over a minute, so 45 minutes become 44. The same callback is asked
      // again, which shows that it works out the time at each call rather than keeping the first
      // answer.
      fake.clock.advance(61'000);
      EXPECT_EQ(watch.status().minutesLeft, 44) << c.name << ": the time as of the question";
    }
    clearShutdownHandlers();
  }
}

// An error before the door knows the caller's line is reported, and the
// console decided, before the error's pause: a line for standard error is
// then out while the pause lasts (a BBS's pty shows it to the caller), not
// only at the end.
TEST_F(StartupTest, AnErrorBeforeTheLineIsKnownIsOutBeforeItsPause) {
  bool decidedAtThePause = false;
  size_t delaysBefore = 0;
  // Runs at each flush. Once an error is reported, and until this run's first delay is on record,
  // it notes whether the console is attached; the last such flush decides. Later flushes change
  // nothing, so a console attached only after the pause leaves the flag false.
  fake.clock.addFlushHook([&] {
    if (!fake.console.reports.empty() && fake.clock.delays().size() == delaysBefore)
      decidedAtThePause = fake.console.attached();
  });
  for (const char* control : {"BBSTYPE QBBS\r\n", "BBSTYPE DOORSYS\r\nBBSPATH /nowhere\r\n"}) {
    SCOPED_TRACE(control);
    resetAllState();
    fake.console.choices.clear();
    fake.console.reports.clear();
    fake.files.files["Tolvo1.CTL"] = control;
    fake.process.args = {"1"};
    decidedAtThePause = false;
    delaysBefore = fake.clock.delays().size();
    EXPECT_EQ(runProgramMain([] { doorStart("Tolvo1.CTL"); }), 0);
    ASSERT_EQ(fake.console.reports.size(), 1u);
    EXPECT_TRUE(decidedAtThePause);
    // Guards the front() below, which must not be called on an empty list.
    ASSERT_FALSE(fake.console.choices.empty());
    EXPECT_EQ(fake.console.choices.front().where, ConsoleChoice::Where::Nowhere);
  }
  // The hook's variables go with this test: the link flush goes back alone.
  fake.clock.clearFlushHooks();
  fake.clock.addFlushHook([] { flushHostLinks(); });
}

// Said on the local screen and in the log (a sysop with no console learns
// of another user's socket too), never to the caller.
TEST_F(StartupTest, ANodeThatCannotBeWatchedSaysSoToTheSysopOnly) {
  struct Case {
    WatchOpen answer;
    const char* line;
  } cases[] = {
      {WatchOpen::HeldByLiveDoor, "Not watchable: a running door answers at tolvo1.sock"},
      {WatchOpen::Foreign, "Not watchable: the socket tolvo1.sock belongs to user mallory (1001)"},
      {WatchOpen::Failed, "Not watchable: no socket can be made at tolvo1.sock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    resetAllState();
    fake.screen.clrScr();
    fake.files.files.erase("tolvo.log");
    fake.console.reports.clear();
    // Throws away the colour bytes the previous case left, so the check at the end of the pass
    // sees this start's output only.
    port.takeSent();
    RecordingWatch watch;
    watch.answer = c.answer;
    ScopedPlatform withWatch(fake.with({.watch = &watch}));
    remoteNode();
    fake.process.args = {"1"};
    doorStart("Tolvo1.CTL");
    EXPECT_TRUE(showing(c.line));
    // The added line end makes sure that the log line stops after the message. If no log was
    // written, the lookup gives an empty string and the check fails.
    EXPECT_NE(fake.files.files["tolvo.log"].find(std::string(c.line) + "\n"), std::string::npos);
    // And where errors go, for a headless door's sysop.
    EXPECT_NE(std::find(fake.console.reports.begin(), fake.console.reports.end(), c.line),
              fake.console.reports.end());
    EXPECT_EQ(port.takeSent(), "\x1b[0;37;40m\x1b[40m");
    clearShutdownHandlers();
  }
}

// A door directory or WATCHDIR that every user may change gets one
// warning line each in the log at the start.
TEST_F(StartupTest, ADirectoryEveryUserMayChangeIsWarnedOfInTheLog) {
  struct Case {
    const char* name;
    // The directories the fake reports as writable by every user; "." is the door's own.
    std::set<std::string> open;
    std::string lines;
    std::vector<std::string> warned;
  } cases[] = {
      {"neither", {}, "WATCHDIR /run/tolvo\r\n", {}},
      {"the door's directory", {"."}, "", {"the door's directory"}},
      {"both", {".", "/tmp/open"}, "WATCHDIR /tmp/open\r\n", {"the door's directory", "WATCHDIR /tmp/open"}},
      {"a WATCHDIR unused", {"/tmp/open"}, "WATCHDIR /tmp/open\r\nWATCH OFF\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAllState();
    fake.files.files.erase("tolvo.log");
    fake.files.openDirectories = c.open;
    remoteNode(c.lines);
    fake.process.args = {"1"};
    doorStart("Tolvo1.CTL");
    std::vector<std::string> warned;
    const std::string log = fake.files.files["tolvo.log"], mark = "warning: ";
    // Visits each warning in turn: at stands on the mark, the line runs from behind it to the next
    // line end, and the step past the mark keeps the search from finding the same one again.
    for (size_t at = 0; (at = log.find(mark, at)) != std::string::npos; at += mark.size()) {
      std::string line = log.substr(at + mark.size(), log.find('\n', at) - at - mark.size());
      const std::string tail = " may be written by every user and has no sticky bit: "
                               "another user could put links and sockets in it";
      ASSERT_TRUE(line.ends_with(tail)) << line;
      // Cutting the fixed tail leaves just the directory's description, such as "WATCHDIR
      // /tmp/open", so the list compared below also fixes the order: the door's directory comes
      // first.
      warned.push_back(line.substr(0, line.size() - tail.size()));
    }
    EXPECT_EQ(warned, c.warned);
    clearShutdownHandlers();
  }
}

}  // namespace
}  // namespace tolvo
