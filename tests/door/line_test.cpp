/*
 * Checks two decisions made at start-up: which line the caller is on, and where the sysop's
 * console may be opened. The first tests call chooseLine and chooseConsole directly with a
 * configuration, a caller record and the environment variable's value, and compare the result. The
 * LineStartupTest cases then run doorStart on fake control and drop files and check that the
 * choices reach the link and the console. The line comes first, because the console choice depends
 * on it.
 */
#include "door/line.h"

#include <string>
#include <vector>

#include "door/startup.h"
#include "support/doortest.h"
#include "support/fakes/fakeserial.h"

namespace tolvo {
namespace {

using Kind = LineKind;
using Where = ConsoleChoice::Where;

// -1 fills the descriptor where the kind has no use for one, and nullopt leaves telnet unset.
LineSpec stdio() { return {Kind::StandardIo, -1, "", std::nullopt}; }
LineSpec fd(int n) { return {Kind::Descriptor, n, "", std::nullopt}; }
LineSpec device(std::string path) { return {Kind::Device, -1, std::move(path), std::nullopt}; }
// LINE as a control file sets it; made by a call, since GCC 12 at -O3 takes
// the braced form in a table of cases for uninitialised.
LineSetting ctl(std::optional<Kind> kind = {}, int n = -1, std::string path = "") {
  return {kind, n, std::move(path)};
}

// The order is TOLVO_COM, LINE, the DOOR32.SYS handle, then the serial device made from the port
// number. With DOOR32 that last step is not reached: a handle of -1 or 0 to 2, or one that is not
// open, gives standard I/O, still with DropFile as the source.
TEST(ChooseLine, FirstThatApplies) {
  struct Case {
    const char* name;
    std::optional<std::string> comVariable;
    LineSetting ctlLine;
    BbsType type;
    int32_t handle;
    // Says whether the handle is an open descriptor. chooseLine is told this as an argument, so a
    // case can set it without opening anything.
    bool handleOpen;
    LineSpec line;
    LineSource source;
  } cases[] = {
      {"nothing set: the port's serial device", {}, ctl(), BbsType::DoorSys, -1, false,
       device("/dev/ttyS1"), LineSource::Default},
      {"TOLVO_COM names a path", "/dev/ttyUSB0", ctl(), BbsType::DoorSys, -1, false,
       device("/dev/ttyUSB0"), LineSource::Environment},
      {"TOLVO_COM names a descriptor", "fd:5", ctl(), BbsType::DoorSys, -1, false, fd(5),
       LineSource::Environment},
      {"TOLVO_COM stdio in any case", "StdIO", ctl(), BbsType::DoorSys, -1, false, stdio(),
       LineSource::Environment},
      {"a malformed descriptor stays one, to fail at the open", "fd:x", ctl(), BbsType::DoorSys, -1,
       false, fd(-1), LineSource::Environment},
      {"an empty TOLVO_COM counts as none", "", ctl(), BbsType::DoorSys, -1, false,
       device("/dev/ttyS1"), LineSource::Default},
      {"TOLVO_COM before LINE", "fd:4", ctl(Kind::StandardIo), BbsType::DoorSys,
       -1, false, fd(4), LineSource::Environment},
      {"LINE STDIO", {}, ctl(Kind::StandardIo), BbsType::DoorSys, -1, false,
       stdio(), LineSource::ControlFile},
      {"LINE FD", {}, ctl(Kind::Descriptor, 9), BbsType::DoorSys, -1, false, fd(9),
       LineSource::ControlFile},
      {"LINE DEVICE", {}, ctl(Kind::Device, -1, "/dev/Modem"), BbsType::DoorSys, -1,
       false, device("/dev/Modem"), LineSource::ControlFile},
      {"LINE before DOOR32.SYS", {}, ctl(Kind::StandardIo), BbsType::Door32, 7,
       true, stdio(), LineSource::ControlFile},
      {"DOOR32.SYS handle above 2, open", {}, ctl(), BbsType::Door32, 7, true, fd(7),
       LineSource::DropFile},
      {"DOOR32.SYS handle above 2, not open: stdio", {}, ctl(), BbsType::Door32, 7, false, stdio(),
       LineSource::DropFile},
      {"DOOR32.SYS handle -1: stdio", {}, ctl(), BbsType::Door32, -1, false, stdio(),
       LineSource::DropFile},
      {"DOOR32.SYS handle 0: stdio", {}, ctl(), BbsType::Door32, 0, true, stdio(),
       LineSource::DropFile},
      {"DOOR32.SYS handle 1 (Mystic on Unix): stdio", {}, ctl(), BbsType::Door32, 1, true, stdio(),
       LineSource::DropFile},
      {"DOOR32.SYS handle 2: stdio", {}, ctl(), BbsType::Door32, 2, true, stdio(),
       LineSource::DropFile},
      {"another drop file's handle means nothing", {}, ctl(), BbsType::Wwiv, 7, true,
       device("/dev/ttyS1"), LineSource::Default},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorConfig config;
    config.line = c.ctlLine;
    config.bbsType = c.type;
    CallerRecord record;
    // Port 2 becomes /dev/ttyS1: the device number is one less than the port.
    record.comPort = 2;
    record.lineHandle = c.handle;
    // Left empty it stands for an unset variable, which is not the same as one set to an empty
    // string. When set, it points into the case's own string, which outlives the call.
    std::optional<std::string_view> variable;
    if (c.comVariable) variable = *c.comVariable;
    LineChoice got = chooseLine(config, record, variable, c.handleOpen);
    EXPECT_EQ(got.line, c.line) << lineName(got.line);
    EXPECT_EQ(got.source, c.source);
  }
}

TEST(ChooseLine, TelnetComesFromTheControlFileWhateverTheLine) {
  // Three values, because unset must stay unset and not turn into false.
  for (std::optional<bool> telnet : {std::optional<bool>{}, std::optional<bool>{true},
                                     std::optional<bool>{false}}) {
    DoorConfig config;
    config.telnet = telnet;
    CallerRecord record;
    record.comPort = 1;
    EXPECT_EQ(chooseLine(config, record, "fd:3", false).line.telnet, telnet);
    EXPECT_EQ(chooseLine(config, record, std::nullopt, false).line.telnet, telnet);
  }
}

// UTF8 goes to the link with the line; AUTO opens it as code page 437 until
// the terminal has answered.
TEST(ChooseLine, TheCharsetGoesWithTheLineWhateverTheLine) {
  const std::pair<CharsetSetting, Charset> settings[] = {{CharsetSetting::Cp437, Charset::Cp437},
                                                         {CharsetSetting::Utf8, Charset::Utf8},
                                                         {CharsetSetting::Auto, Charset::Cp437}};
  for (auto [setting, charset] : settings) {
    DoorConfig config;
    config.charset = setting;
    CallerRecord record;
    record.comPort = 1;
    // Checked once with a line from the environment and once with the default device, since the
    // two are built in different ways.
    EXPECT_EQ(chooseLine(config, record, "fd:3", false).line.charset, charset);
    EXPECT_EQ(chooseLine(config, record, std::nullopt, false).line.charset, charset);
  }
}

// No line means a local run. TOLVO_CONSOLE wins over CONSOLE, and either wins over the default,
// which is the door's terminal for a modem but none for a caller on standard I/O or on a line from
// DOOR32.SYS. An empty variable falls through to CONSOLE.
TEST(ChooseConsole, NeverWhereTheCallerIs) {
  LineChoice onStdio{stdio(), LineSource::ControlFile};
  LineChoice fromDropFile{fd(7), LineSource::DropFile};
  LineChoice onModem{device("/dev/ttyS0"), LineSource::Default};
  struct Case {
    const char* name;
    std::string ctlConsole;
    std::optional<std::string> variable;
    std::optional<LineChoice> line;
    Where where;
    std::string path;
  } cases[] = {
      {"a local run: the door's terminal", "", {}, {}, Where::DoorTerminal, ""},
      {"a caller on a modem: the door's terminal", "", {}, onModem, Where::DoorTerminal, ""},
      {"a caller on standard I/O: none", "", {}, onStdio, Where::Nowhere, ""},
      {"a line from DOOR32.SYS: none", "", {}, fromDropFile, Where::Nowhere, ""},
      {"CONSOLE path for a caller on standard I/O", "/dev/pts/7", {}, onStdio, Where::Path,
       "/dev/pts/7"},
      {"CONSOLE NONE for a local run", "NONE", {}, {}, Where::Nowhere, ""},
      {"TOLVO_CONSOLE before CONSOLE", "/dev/pts/7", "/dev/pts/9", onModem, Where::Path,
       "/dev/pts/9"},
      {"TOLVO_CONSOLE none", "/dev/pts/7", "none", onModem, Where::Nowhere, ""},
      {"an empty TOLVO_CONSOLE counts as none given", "/dev/pts/7", "", onModem, Where::Path,
       "/dev/pts/7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorConfig config;
    config.console = c.ctlConsole;
    std::optional<std::string_view> variable;
    if (c.variable) variable = *c.variable;
    ConsoleChoice got = chooseConsole(config, variable, c.line);
    EXPECT_EQ(got.where, c.where);
    EXPECT_EQ(got.path, c.path);
    EXPECT_EQ(got.line, c.line ? std::optional<LineSpec>(c.line->line) : std::nullopt)
        << "the line goes along, so the platform can refuse its device";
  }
}

// A DOOR32.SYS as ENiGMA writes it: comm type 2, no handle.
std::string door32(const std::string& handle) {
  return "2\r\n" + handle + "\r\n38400\r\nTest BBS\r\n1\r\nJohn Smith\r\nJohnny\r\n100\r\n30\r\n1\r\n1\r\n";
}

class LineStartupTest : public DoorTest {
 protected:
  LineStartupTest() { fake.process.args = {"1"}; }
  // Writes the control file and puts the drop file where its BBSPATH points. The default handle,
  // -1, means standard I/O unless ctlLines names another line.
  void node(const std::string& ctlLines, const std::string& handle = "-1") {
    fake.files.files["Tolvo1.CTL"] = "BBSTYPE DOOR32\r\nBBSPATH /bbs/node1\r\n" + ctlLines;
    fake.files.files["/bbs/node1/door32.sys"] = door32(handle);
  }
  // doorStart may end the run early, so it is called inside runProgramMain, which turns that end
  // into the exit code returned here.
  int start() { return runProgramMain([] { doorStart("Tolvo1.CTL"); }); }
};

TEST_F(LineStartupTest, ALocalRunAttachesTheDoorsTerminalBeforeTheLogon) {
  fake.files.files["Tolvo1.CTL"] = "BBSTYPE DOORSYS\r\n";
  fake.process.args = {"1", "/L"};
  // One Enter is all the local logon needs; if it were not read, the keyboard would not be
  // exhausted below.
  fake.keyboard.type("\r");
  ASSERT_EQ(start(), 0);
  ASSERT_EQ(fake.console.choices.size(), 1u);
  EXPECT_EQ(fake.console.choices[0], (ConsoleChoice{Where::DoorTerminal, "", std::nullopt}));
  EXPECT_TRUE(fake.keyboard.exhausted()) << "the logon read the sysop's keys";
}

TEST_F(LineStartupTest, ACallerOnTheBbssDescriptorGetsIt) {
  FakeHostLink link(fake.clock);
  // Declared after link, so it is destroyed while link still exists.
  SerialSeams onLink(fake, {&link, nullptr, nullptr, nullptr});
  node("TELNET OFF\r\n", "7");
  // Without this, handle 7 would count as not open and the choice would fall back to standard I/O.
  fake.process.openDescriptors = {7};
  ASSERT_EQ(start(), 0);
  LineSpec expected = fd(7);
  // fd leaves telnet unset, while TELNET OFF makes it an explicit false. The console choice below
  // carries the same line, this setting included.
  expected.telnet = false;
  ASSERT_EQ(link.lines.size(), 1u);
  EXPECT_EQ(link.lines[0], expected);
  EXPECT_EQ(link.opens, 1);
  ASSERT_EQ(fake.console.choices.size(), 1u);
  EXPECT_EQ(fake.console.choices[0], (ConsoleChoice{Where::Nowhere, "", expected}));
}

TEST_F(LineStartupTest, ALineThatCannotBeOpenedEndsTheRunWithItsOwnCode) {
  FakeHostLink link(fake.clock);
  SerialSeams onLink(fake, {&link, nullptr, nullptr, nullptr});
  link.openable = false;
  // LINE comes before the drop file, so the handle of -1 plays no part and the device is the one
  // tried.
  node("LINE DEVICE /dev/ttyNone\r\n");
  EXPECT_EQ(start(), kLineErrorExit);
  const std::string message =
      "ERROR: Cannot open the caller's line, /dev/ttyNone: No such file or directory";
  EXPECT_EQ(fake.console.reports, std::vector<std::string>{message});
  EXPECT_EQ(screenRow(fake.screen, 2).substr(0, message.size()), message);
  EXPECT_TRUE(port.calls.empty()) << "no driver was started on it";
}

TEST_F(LineStartupTest, AnEndBeforeTheDecisionDrawsNoConsole) {
  node("");
  // With no drop file the run ends before a line is chosen, so the standard I/O line expected
  // below is an assumption about where the caller may be, not the result of chooseLine.
  fake.files.files.erase("/bbs/node1/door32.sys");
  EXPECT_EQ(start(), 0);
  ASSERT_EQ(fake.console.choices.size(), 1u);
  EXPECT_EQ(fake.console.choices[0], (ConsoleChoice{Where::Nowhere, "", stdio()}))
      << "errors are kept off standard error when it is the caller's standard I/O";
  ASSERT_EQ(fake.console.reports.size(), 1u);
  // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(fake.console.reports[0].rfind("ERROR: Cannot load DOOR32.SYS", 0), 0u);
}

}  // namespace
}  // namespace tolvo
