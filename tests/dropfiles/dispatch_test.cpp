#include "dropfiles/dispatch.h"
#include "dropfiles/sysinfo.h"

#include <functional>
#include <string>
#include <vector>

#include "config/controlfile.h"
#include "dropfiles/formats.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

class DispatchTest : public DoorTest {
 protected:
  // Gives row r without its trailing blanks. For a blank row the search returns npos, and npos + 1
  // wraps to 0, which gives an empty string.
  std::string shown(int r) {
    std::string s = screenRow(fake.screen, r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

struct NormaliseCase {
  const char* name;
  std::function<void(CallerRecord&, DoorConfig&)> before;
  std::function<bool(const CallerRecord&)> holds;
};

// Unassigned reads nothing, so what the record held shows the rules alone.
TEST_F(DispatchTest, NormalisationAfterAnyReader) {
  // The time limit can lower a time but not raise it, and both sides must be compared in a type
  // wide enough for each. Read as unsigned 16 bits, -5 would be 65531 and be cut to 60; read as
  // signed 16 bits, a limit of 65535 would be -1 and cut 32767. Port, rate and line handle are
  // cleared before the reader runs, so values from the control file do not last unless the reader
  // sets them again.
  const std::vector<NormaliseCase> cases = {
      {"node 0 becomes 1", [](CallerRecord& c, DoorConfig&) { c.node = 0; },
       [](const CallerRecord& c) { return c.node == 1; }},
      {"another node stays", [](CallerRecord& c, DoorConfig&) { c.node = 7; },
       [](const CallerRecord& c) { return c.node == 7; }},
      {"graphics 2 means no ANSI whatever the flag said",
       [](CallerRecord& c, DoorConfig&) { c.graphics = 2; c.ansi = true; },
       [](const CallerRecord& c) { return !c.ansi; }},
      {"graphics 3 means ANSI", [](CallerRecord& c, DoorConfig&) { c.graphics = 3; },
       [](const CallerRecord& c) { return c.ansi; }},
      {"graphics 5 means ANSI", [](CallerRecord& c, DoorConfig&) { c.graphics = 5; },
       [](const CallerRecord& c) { return c.ansi; }},
      {"graphics 0 means no ANSI", [](CallerRecord& c, DoorConfig&) { c.ansi = true; },
       [](const CallerRecord& c) { return !c.ansi; }},
      {"70 minutes under MAXTIME 60 become 60",
       [](CallerRecord& c, DoorConfig& d) { c.timeLeft = 70; d.maxTime = 60; },
       [](const CallerRecord& c) { return c.timeLeft == 60; }},
      {"70 minutes under MAXTIME 999 stay",
       [](CallerRecord& c, DoorConfig&) { c.timeLeft = 70; },
       [](const CallerRecord& c) { return c.timeLeft == 70; }},
      {"a negative time is never raised",
       [](CallerRecord& c, DoorConfig& d) { c.timeLeft = -5; d.maxTime = 60; },
       [](const CallerRecord& c) { return c.timeLeft == -5; }},
      {"a negative time stays under MAXTIME 0",
       [](CallerRecord& c, DoorConfig& d) { c.timeLeft = -5; d.maxTime = 0; },
       [](const CallerRecord& c) { return c.timeLeft == -5; }},
      {"MAXTIME above 32767 never caps",
       [](CallerRecord& c, DoorConfig& d) { c.timeLeft = 32767; d.maxTime = 65535; },
       [](const CallerRecord& c) { return c.timeLeft == 32767; }},
      {"names are upper-cased",
       [](CallerRecord& c, DoorConfig&) { c.firstName = "mary"; c.lastName = "smith\xe9"; },
       [](const CallerRecord& c) { return c.firstName == "MARY" && c.lastName == "SMITH\xe9"; }},
      {"a name of 40 characters is cut to 30",
       [](CallerRecord& c, DoorConfig&) { c.firstName = std::string(40, 'a'); },
       [](const CallerRecord& c) { return c.firstName == std::string(30, 'A'); }},
      {"the port and rate are reset",
       [](CallerRecord& c, DoorConfig&) { c.comPort = 2; c.baudRate = 2400; },
       [](const CallerRecord& c) { return c.comPort == 0 && c.baudRate == 0; }},
      {"a line handle from before is dropped",
       [](CallerRecord& c, DoorConfig&) { c.lineHandle = 5; },
       [](const CallerRecord& c) { return c.lineHandle == -1; }},
      {"other fields are kept",
       [](CallerRecord& c, DoorConfig&) { c.securityLevel = 20; c.local = true; },
       [](const CallerRecord& c) { return c.securityLevel == 20 && c.local; }},
  };
  for (const auto& tc : cases) {
    // Must precede the type and the case's own settings, which it would otherwise wipe out.
    resetAllState();
    doorConfig().bbsType = BbsType::Unassigned;
    tc.before(caller(), doorConfig());
    readDropFile();
    EXPECT_TRUE(tc.holds(caller())) << tc.name;
  }
}

TEST_F(DispatchTest, LocalLogonReplacesTheControlFilePort) {
  // A port left over from the control file would contradict a local run, so the logon has to end
  // with port 0.
  caller().comPort = 2;
  doorConfig().bbsType = BbsType::Local;
  fake.keyboard.type("\r");
  readDropFile();
  EXPECT_EQ(caller().comPort, 0);
  EXPECT_TRUE(caller().local);
}

// WWIV's file, in lower case and with LF ends, found through BBSTYPE DOOR32;
// its 5400 seconds on line 9 are 90 minutes, held to MAXTIME.
TEST_F(DispatchTest, Door32ReadThroughTheControlFile) {
  fake.files.files["Tolvo1.CTL"] = "BBSTYPE DOOR32\r\nBBSPATH /home/bbs/node1\r\nMAXTIME 60\r\n";
  fake.files.files["/home/bbs/node1/door32.sys"] =
      "0\n7\n115200\nWWIV 5.9.0\n1\nmary smith\nmoon\n50\n5400\n1\n3\n";
  readControlFile("Tolvo1.CTL", kBbsFormats);
  ASSERT_EQ(doorConfig().bbsType, BbsType::Door32);
  readDropFile();
  const CallerRecord& c = caller();
  EXPECT_EQ(c.firstName, "MARY");
  EXPECT_EQ(c.lastName, "SMITH");
  EXPECT_EQ(c.lineHandle, 7);
  EXPECT_EQ(c.baudRate, 115200u);
  EXPECT_EQ(c.comPort, 1);
  EXPECT_FALSE(c.local);
  EXPECT_EQ(c.timeLeft, 60);
  EXPECT_EQ(c.securityLevel, 50);
  EXPECT_EQ(c.node, 3);
  EXPECT_TRUE(c.ansi);
  EXPECT_EQ(shown(1), "Opening \"DOOR32.SYS\".");
  EXPECT_EQ(doorConfig().bbsName, "WWIV 5.9.0") << "no BBSNAME: the drop file's line 4";
}

// The board's name from the drop file stands in only for a missing BBSNAME.
TEST_F(DispatchTest, TheDropFilesBoardNameOnlyWithoutBbsName) {
  struct Case {
    const char* name;
    const char* control;
    const char* board;
  } cases[] = {
      {"no BBSNAME", "", "Tolvo Test Board"},
      {"BBSNAME given", "BBSNAME My Board\r\n", "MY BOARD"},
  };
  for (const Case& c : cases) {
    resetAllState();
    fake.files.files["Tolvo1.CTL"] = std::string("BBSTYPE DOOR32\r\n") + c.control;
    fake.files.files["DOOR32.SYS"] = "2\n-1\n115200\nTolvo Test Board\n1\nann lee\nann\n10\n546\n1\n1\n";
    readControlFile("Tolvo1.CTL", kBbsFormats);
    readDropFile();
    EXPECT_EQ(doorConfig().bbsName, c.board) << c.name;
  }
}

TEST_F(DispatchTest, SplitFullName) {
  struct Case {
    const char* name;
    const char* text;
    const char* first;
    const char* last;
  } cases[] = {
      {"the words after the first blank are joined", "MARY ANN SMITH", "MARY", "ANNSMITH"},
      {"one word leaves the last name empty", "JOHN", "JOHN", ""},
      {"empty text", "", "", ""},
      {"a leading blank leaves the first name empty", " JOHN", "", "JOHN"},
      {"runs of blanks are dropped", "A   B  C ", "A", "BC"},
  };
  for (const auto& c : cases) {
    // The old text shows that both outputs are overwritten, also when the result is empty.
    std::string first = "old", last = "old";
    splitFullName(c.text, first, last);
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_EQ(last, c.last) << c.name;
  }
}

TEST_F(DispatchTest, DropFileErrorEndsWithCodeZeroAfterThePause) {
  remoteAnsiCaller();
  // dropFileError does not return to its caller, so it runs inside runProgramMain, which yields
  // the exit code to check.
  EXPECT_EQ(runProgramMain([] { dropFileError("Cannot load X.SYS"); }), 0);
  EXPECT_EQ(shown(1), "ERROR: Cannot load X.SYS");
  EXPECT_EQ(fake.screen.bells(), 4u);
  EXPECT_EQ(fake.clock.delays(), std::vector<int>{2000});
  EXPECT_EQ(port.takeSent(), "") << "the caller sees none of it";
}

TEST_F(DispatchTest, SystemInformationScreen) {
  CallerRecord& c = caller();
  c.baudRate = 38400;
  c.local = false;
  c.graphics = 3;
  c.timeLeft = -4;
  c.comPort = 2;
  c.firstName = "JOHN";
  c.lastName = "DOE";
  c.securityLevel = 255;
  c.node = 2;
  doorConfig().bbsType = BbsType::Qbbs;
  doorConfig().dropPath = "C:\\BBS\\";
  // The record is set by hand and readDropFile is not called, so the screen shows the values as
  // they stand, such as the time of -4.
  showSystemInfo("CP437");
  const std::vector<std::string> expected = {
      "",
      "\xDA" + std::string(28, '\xC4') + "\xBF",
      "\xB3 Current System Information \xB3",
      "\xC0" + std::string(28, '\xC4') + "\xD9",
      "",
      "   Baud rate: 38400",
      "       Local: FALSE",
      "    Graphics: 3",
      "   Time left: -4",
      "    Com Port: 2",
      "        User: JOHN DOE",
      "Access level: 255",
      " Node number: 2",
      " Locked Baud: Not Locked",
      "",
      "Software....: QBBS",
      "Drop file...: DORINFO2.DEF",
      "Drop Path...: C:\\BBS\\",
      "",
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(shown(int(i) + 1), expected[i]) << i;
  EXPECT_EQ(fake.clock.delays(), std::vector<int>{250});
  EXPECT_EQ(port.takeSent(), "");
}

// The DORINFO name takes one character, 48 plus the node, rather than a decimal number. Node 2
// gives 50, the digit 2, but node 12 gives 60, which is the < sign. The RA 1.10 type ignores the
// node and keeps 1, even on node 3.
TEST_F(DispatchTest, SystemInformationNodeCharacterAndLockedSpeed) {
  struct Case {
    const char* name;
    BbsType type;
    uint8_t node;
    uint16_t locked;
    const char* software;
    const char* dropFile;
    const char* lockedShown;
  } cases[] = {
      {"node 12 shows as the character 48 plus 12", BbsType::Rbbs, 12, 19200, "RBBS 16+",
       "DORINFO<.DEF", "19200"},
      {"the maintenance run", BbsType::Maint, 1, 0, "Maint", "n/a", "Not Locked"},
      {"the fixed RA 1.10 name", BbsType::Ra110, 3, 0, "RA 110", "DORINFO1.DEF", "Not Locked"},
      {"an unassigned type shows no file", BbsType::Unassigned, 1, 0, "n/a", "", "Not Locked"},
      {"DOOR32.SYS", BbsType::Door32, 1, 0, "DOOR32", "DOOR32.SYS", "Not Locked"},
  };
  for (const auto& tc : cases) {
    fake.screen.setRows(25);
    caller().node = tc.node;
    doorConfig().bbsType = tc.type;
    doorConfig().lockedBaud = tc.locked;
    showSystemInfo("CP437");
    EXPECT_EQ(shown(14), std::string(" Locked Baud: ") + tc.lockedShown) << tc.name;
    EXPECT_EQ(shown(16), std::string("Software....: ") + tc.software) << tc.name;
    std::string file = std::string("Drop file...: ") + tc.dropFile;
    // Compares the start of the untrimmed row, since shown would also strip the blank after the
    // colon when the file name is empty.
    EXPECT_EQ(screenRow(fake.screen, 17).substr(0, file.size()), file) << tc.name;
  }
}

// 115200 does not fit in 16 bits; cut to that size it would show as 115200 - 65536 = 49664.
TEST_F(DispatchTest, SystemInformationShowsTheWholeRate) {
  caller().baudRate = 115200;
  showSystemInfo("CP437");
  EXPECT_EQ(shown(6), "   Baud rate: 115200");
}

}  // namespace
}  // namespace tolvo
