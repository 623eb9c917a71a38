/*
 * Runs the inspector's entry point in process against fake files, environment, keyboard and
 * descriptors, then checks its exit code and both output streams. The fixture plants a control
 * file and a DOOR.SYS for node 2, and a test replaces or adds files before it calls the inspector,
 * since the settings are read afresh on each run. The report, as screen text or as one JSON
 * object, goes to the first stream, while progress and error messages go to the second. Several
 * tests ask for both forms of the same settings, so that the two cannot drift apart.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "common/text.h"
#include "nodeview.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

// Only the tenth line, the caller's name, varies. The rest is what the expected reports rest on:
// COM1, 2400 baud, node 2, access level 50, 45 minutes left and GR graphics.
std::string doorSys(const std::string& nameLine) {
  return "COM1:\n2400\n8\n2\n2400\nY\nY\nY\nY\n" + nameLine +
         "\nCity\n1\n2\nPW\n50\n3\n01/01/94\n2700\n45\nGR\n";
}

class Inspect : public DoorTest {
 protected:
  // The fake files are stored in mixed and lower case, yet the reports show DOOR.SYS and NODE2\,
  // so these runs also depend on the lookup disregarding case.
  Inspect() {
    fake.files.files["Tolvo2.CTL"] = "BBSTYPE DOORSYS\r\nBBSPATH node2\r\nMAXTIME 40\r\n";
    fake.files.files["node2/door.sys"] = doorSys("john smith");
  }
  // Empties both streams first, so that a test calling this in a loop judges each run by its own
  // output alone. Returns the inspector's exit code.
  int run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    return inspectMain(args, out, err);
  }
  std::ostringstream out, err;
};

// The time left shows the limit at work: the drop file grants 45 minutes, MAXTIME allows 40, and
// 40 is reported. GR in the drop file comes out as graphics 3.
TEST_F(Inspect, ShowsTheSystemInformationScreen) {
  ASSERT_EQ(run({"2"}), 0) << err.str();
  EXPECT_EQ(out.str(),
            "\n"
            "┌────────────────────────────┐\n"
            "│ Current System Information │\n"
            "└────────────────────────────┘\n"
            "\n"
            "   Baud rate: 2400\n"
            "       Local: FALSE\n"
            "    Graphics: 3\n"
            "   Time left: 40\n"
            "    Com Port: 1\n"
            "        User: JOHN SMITH\n"
            "Access level: 50\n"
            " Node number: 2\n"
            " Locked Baud: Not Locked\n"
            "\n"
            "Software....: DOORSYS\n"
            "Drop file...: DOOR.SYS\n"
            "Drop Path...: NODE2\\\n"
            "\n"
            "Charset.....: CP437\n"
            "Clear.......: FF\n"
            "Multinode...: OFF\n");
  // The progress line must stay out of the report stream, or the JSON form could not be parsed by
  // a program reading it.
  EXPECT_EQ(err.str(), "Opening \"DOOR.SYS\".\n");
  EXPECT_EQ(&localScreen(), &fake.screen) << "the inspector puts the seams back";
}

TEST_F(Inspect, JsonHoldsTheRecordsFields) {
  // The switch changes lockedBaud to 38400 but must leave baudRate at the drop file's 2400.
  ASSERT_EQ(run({"--json", "2", "/B38400"}), 0) << err.str();
  EXPECT_EQ(out.str(),
            "{\"firstName\":\"JOHN\",\"lastName\":\"SMITH\",\"securityLevel\":50,\"timeLeft\":40,"
            "\"comPort\":1,\"baudRate\":2400,\"node\":2,\"local\":false,\"graphics\":3,\"ansi\":true,"
            "\"bbsType\":11,\"dropPath\":\"NODE2\\\\\",\"bbsName\":\"THE BBS\",\"sysopFirst\":\"THE\","
            "\"sysopLast\":\"SYSOP\",\"maxTime\":40,\"lockedBaud\":38400,\"charset\":\"CP437\","
            "\"clear\":\"FF\",\"multiNode\":false,\"line\":\"/dev/ttyS0\",\"lineWhenHandedOver\":null}\n");
  EXPECT_EQ(err.str(), "Opening \"DOOR.SYS\".\n");
}

TEST_F(Inspect, JsonNamesTheLineAsTheRunWouldChooseIt) {
  // The second line, 7, is the handle that the DOOR32 cases expect back as fd:7.
  const std::string door32 = "0\n7\n38400\nBBS\n1\nJohn Smith\nJohn\n50\n30\n1\n2\n";
  struct Case {
    const char* name;
    std::string ctlLines;
    std::vector<std::string> args;
    const char* comVariable;
    bool handleOpen;
    const char* line;
    const char* handedOver = "null";  // the line once the BBS hands the handle over
  } cases[] = {
      {"the port's device", "", {"2"}, nullptr, false, "\"/dev/ttyS0\""},
      {"TOLVO_COM1 stdio", "", {"2"}, "stdio", false, "\"stdio\""},
      {"LINE FD", "LINE FD 9\r\n", {"2"}, nullptr, false, "\"fd:9\""},
      {"LINE DEVICE in its own case", "LINE DEVICE /dev/ttyUSB0\r\n", {"2"}, nullptr, false,
       "\"/dev/ttyUSB0\""},
      {"DOOR32.SYS with a handle handed over", "BBSTYPE DOOR32\r\n", {"2"}, nullptr, true,
       "\"fd:7\""},
      {"DOOR32.SYS with a handle not open here", "BBSTYPE DOOR32\r\n", {"2"}, nullptr, false,
       "\"stdio\"", "\"fd:7\""},
      {"a handle not open here under LINE STDIO", "BBSTYPE DOOR32\r\nLINE STDIO\r\n", {"2"}, nullptr,
       false, "\"stdio\""},
      {"a local run has none", "", {"2", "/L"}, nullptr, false, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case's own BBSTYPE comes after the DOORSYS one and has to win over it. Both drop files are
    // present, so the type alone decides which is read.
    fake.files.files["Tolvo2.CTL"] = "BBSTYPE DOORSYS\r\nBBSPATH node2\r\n" + c.ctlLines;
    fake.files.files["node2/door32.sys"] = door32;
    fake.process.env.clear();
    if (c.comVariable) fake.process.env["TOLVO_COM1"] = c.comVariable;
    // Handle 7 must not stay open from an earlier case, or the case where it is not open here
    // would report fd:7 in place of stdio.
    fake.process.openDescriptors.clear();
    if (c.handleOpen) fake.process.openDescriptors.insert(7);
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    fake.keyboard.type("\r");
    ASSERT_EQ(run(args), 0) << err.str();
    // The closing brace in the searched text pins these two as the object's last fields. The
    // expected line carries its own quotes, so that a bare null can be told from a string.
    EXPECT_NE(out.str().find(std::string(",\"line\":") + c.line + ",\"lineWhenHandedOver\":" +
                             c.handedOver + "}"),
              std::string::npos)
        << out.str();
    // Said in words too, for the sysop who runs the inspector by hand.
    EXPECT_EQ(err.str().find("which is not open here") != std::string::npos,
              std::string(c.handedOver) != "null")
        << err.str();
  }
}

// The settings, on the screen's last lines and in the JSON: the inspector
// asks no terminal, so AUTO stays AUTO, and so does the clear screen it is
// to find.
TEST_F(Inspect, TheCharsetAsTheControlFileAndTheCommandLineSetIt) {
  // The clear setting defaults to FF here, so only the rows that expect something else name it.
  // The last row sets CP437 in the control file and /u on the command line, and the switch wins.
  struct Case {
    const char* ctlLine;
    const char* switchWord;
    const char* shown;
    const char* clear = "FF";
  } cases[] = {
      {"", nullptr, "CP437"},
      {"CHARSET utf8\r\n", nullptr, "UTF8"},
      {"CHARSET AUTO\r\n", nullptr, "AUTO", "AUTO"},
      {"CHARSET AUTO\r\nCLEAR ff\r\n", nullptr, "AUTO", "FF"},
      {"CLEAR ANSI\r\n", nullptr, "CP437", "ANSI"},
      {"CHARSET CP437\r\n", "/u", "UTF8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    fake.files.files["Tolvo2.CTL"] = std::string("BBSTYPE DOORSYS\r\nBBSPATH node2\r\n") + c.ctlLine;
    std::vector<std::string> args = {"2"};
    if (c.switchWord) args.push_back(c.switchWord);
    ASSERT_EQ(run(args), 0) << err.str();
    const std::string last = std::string("\nCharset.....: ") + c.shown + "\nClear.......: " + c.clear +
                             "\nMultinode...: OFF\n";
    // Compares the tail of the report, so these three lines must remain its last; a line added
    // after them fails here.
    EXPECT_EQ(out.str().substr(out.str().size() - last.size()), last) << out.str();
    // Reuses the same arguments with --json in front, so both forms are checked against one set of
    // settings.
    args.insert(args.begin(), "--json");
    ASSERT_EQ(run(args), 0) << err.str();
    EXPECT_NE(out.str().find(std::string(",\"charset\":\"") + c.shown + "\",\"clear\":\"" + c.clear +
                             "\","),
              std::string::npos)
        << out.str();
  }
}

// Whether the node plays beside the others, as its control file says.
TEST_F(Inspect, SaysWhetherMultiNodeIsOn) {
  for (const char* setting : {"ON", "OFF"}) {
    SCOPED_TRACE(setting);
    fake.files.files["Tolvo2.CTL"] = std::string("BBSTYPE DOORSYS\r\nBBSPATH node2\r\nMULTINODE ") + setting + "\r\n";
    ASSERT_EQ(run({"2"}), 0) << err.str();
    const std::string last = std::string("\nMultinode...: ") + setting + "\n";
    EXPECT_EQ(out.str().substr(out.str().size() - last.size()), last) << out.str();
    ASSERT_EQ(run({"--json", "2"}), 0) << err.str();
    // The second letter tells the settings apart: N in ON gives true, F in OFF gives false.
    EXPECT_NE(out.str().find(std::string(",\"multiNode\":") + (setting[1] == 'N' ? "true" : "false") + ","),
              std::string::npos)
        << out.str();
  }
}

// 115200 does not fit in 16 bits and would come out as 49664 if it were cut to them. The drop file
// also ends after five lines, and the run must still succeed with the later ones absent.
TEST_F(Inspect, JsonHoldsTheWholeRate) {
  fake.files.files["node2/door.sys"] = "COM1:\n115200\n8\n2\n115200\n";
  ASSERT_EQ(run({"--json", "2"}), 0) << err.str();
  EXPECT_NE(out.str().find(",\"baudRate\":115200,"), std::string::npos) << out.str();
}

// Upper-casing touches only the ASCII letters: byte 0x94 stays a small ö while the letters around
// it become J and RG. The name is split at the blank and not at the tab, so the control characters
// stay inside the first name.
TEST_F(Inspect, NamesAreMappedToUtf8AndEscaped) {
  struct Case {
    const char* name;
    std::string nameLine;
    std::string json;  // the two name fields
    std::string user;  // the User line of the screen
  } cases[] = {
      {"code page 437 letters", "j\x94rg \x8e\x9a", "\"firstName\":\"J\xC3\xB6RG\",\"lastName\":\"\xC3\x84\xC3\x9C\"",
       "        User: J\xC3\xB6RG \xC3\x84\xC3\x9C"},
      {"quote and backslash", "a\"b c\\d", "\"firstName\":\"A\\\"B\",\"lastName\":\"C\\\\D\"",
       "        User: A\"B C\\D"},
      // The JSON keeps the bytes as the drop file has them; the screen shows
      // a name as text, its controls as blanks.
      {"control characters", std::string("a\x01\tb c\x1f", 7),
       "\"firstName\":\"A\\u0001\\tB\",\"lastName\":\"C\\u001f\"",
       "        User: A  B C "},
  };
  for (const auto& c : cases) {
    fake.files.files["node2/door.sys"] = doorSys(c.nameLine);
    // The JSON must escape quotes, backslashes and controls, whereas the screen shows the first
    // two as they are and puts one blank for each control, even at the end of the name.
    ASSERT_EQ(run({"--json", "2"}), 0) << c.name;
    EXPECT_NE(out.str().find(c.json), std::string::npos) << c.name << ": " << out.str();
    ASSERT_EQ(run({"2"}), 0) << c.name;
    EXPECT_NE(out.str().find("\n" + c.user + "\n"), std::string::npos) << c.name << ": " << out.str();
  }
}

TEST_F(Inspect, SwitchesOverrideTheControlFile) {
  // The drop file in node2 stays in place, so finding MARY proves that the path switch replaced
  // BBSPATH. The switch is given in lower case and the path is still reported in capitals.
  fake.files.files["OTHER/DOOR.SYS"] = doorSys("mary jones");
  ASSERT_EQ(run({"--json", "2", "/pother"}), 0) << err.str();
  EXPECT_NE(out.str().find("\"firstName\":\"MARY\""), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"dropPath\":\"OTHER\\\\\""), std::string::npos) << out.str();
}

// The path line comes to 135 characters. The search includes the line end and the blank line after
// it, so a wrapped or cut path would not match.
TEST_F(Inspect, LinesWiderThanTheScreenStayWhole) {
  std::string dir(120, 'd');
  fake.files.files[upperCase(dir) + "/DOOR.SYS"] = doorSys("mary jones");
  ASSERT_EQ(run({"2", "/P" + dir}), 0) << err.str();
  EXPECT_NE(out.str().find("\nDrop Path...: " + upperCase(dir) + "\\\n\n"), std::string::npos)
      << out.str();
}

// The two cases fail at different stages: with no control file the run stops before it announces a
// drop file, so only the first has the Opening line. The report stream stays empty in both, even
// under --json.
TEST_F(Inspect, FailuresPrintTheirMessageAndExitNonZero) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {"a missing drop file", {"2", "/Pnowhere"}, 1,
       "Opening \"DOOR.SYS\".\n"
       "ERROR: Cannot load DOOR.SYS - use /L or /S if running local or /? for more help.\n"},
      {"a missing control file", {"--json", "3"}, 1,
       "ERROR: Configuration file, Tolvo3.CTL, is missing!\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args), c.code) << c.name;
    EXPECT_EQ(out.str(), "") << c.name;
    EXPECT_EQ(err.str(), c.err) << c.name;
    EXPECT_FALSE(fake.files.exists("tolvo.log")) << c.name << ": the inspector wrote the log";
  }
}

// The file holds 100 bytes where the record needs 128. The exit code is the system's error number
// EIO, not the 1 that a missing file gives.
TEST_F(Inspect, ShortPcboardFileIsAnIoError) {
  fake.files.files["Tolvo2.CTL"] = "BBSTYPE PCB14\r\n";
  fake.files.files["PCBOARD.SYS"] = std::string(100, ' ');
  EXPECT_EQ(run({"2"}), EIO);
  EXPECT_NE(err.str().find("PCBoard.Sys is shorter than its 128-byte record"), std::string::npos)
      << err.str();
  EXPECT_EQ(out.str(), "");
}

TEST_F(Inspect, BadNodeWordIsRefused) {
  // Covers no arguments, an option without a node, numbers out of range at 0 and 100, and a word
  // that is no number. They share exit code 4, which sets a usage mistake apart from a failed
  // load.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--json"}, {"0"}, {"100"}, {"x"}}) {
    EXPECT_EQ(run(args), 4);
    EXPECT_NE(err.str().find("usage: tolvo-inspect"), std::string::npos);
  }
}

}  // namespace
}  // namespace tolvo
