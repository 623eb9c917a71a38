#include <gtest/gtest.h>

#include "droptest.h"
#include "dropfiles/formats.h"

namespace tolvo {
namespace {

// As a BBS writes it; lines past 20 are never looked at.
const TextFile kDoorSys{{"COM1:", "19200", "8", "1", "19200", "Y", "Y", "Y", "Y", "John Smith",
                         "Springfield, IL", "555-1234", "555-5678", "SECRET", "50", "12",
                         "01/15/94", "2700", "45", "GR", "24", "Y", "1,2,3", "7"}};

// ansi stays as it was: the dispatcher derives it from graphics.
TEST(DoorSys, LinesToFields) {
  struct Case {
    const char* name;
    // Among these cases the flag changes the result only for a port line without a colon: COM1 is
    // port 1 with it and port 0 without.
    bool ra200;
    TextFile file;
    CallerRecord want;
  } cases[] = {
      {"a file as a BBS writes it", false, kDoorSys,
       rec("JOHN", "SMITH", 50, 45, 1, 19200, 1, false, 3)},
      {"the RemoteAccess variant reads it alike", true, kDoorSys,
       rec("JOHN", "SMITH", 50, 45, 1, 19200, 1, false, 3)},
      {"COM1 without a colon loses its digit and runs local", false, kDoorSys.with({{1, "COM1"}}),
       rec("JOHN", "SMITH", 50, 45, 0, 19200, 1, true, 3)},
      {"COM1 without a colon is port 1 for RemoteAccess", true, kDoorSys.with({{1, "COM1"}}),
       rec("JOHN", "SMITH", 50, 45, 1, 19200, 1, false, 3)},
      {"COM0: is a local run", false, kDoorSys.with({{1, "COM0:"}}),
       rec("JOHN", "SMITH", 50, 45, 0, 19200, 1, true, 3)},
      {"a blank after the colon gives port 0", false, kDoorSys.with({{1, "COM1: "}}),
       rec("JOHN", "SMITH", 50, 45, 0, 19200, 1, true, 3)},
      {"a blank after the colon gives port 0 for RemoteAccess", true,
       kDoorSys.with({{1, "COM1: "}}), rec("JOHN", "SMITH", 50, 45, 0, 19200, 1, true, 3)},
      {"a port line shorter than three characters is port 0", false, kDoorSys.with({{1, "CO"}}),
       rec("JOHN", "SMITH", 50, 45, 0, 19200, 1, true, 3)},
      {"port 257 keeps its low 8 bits", false, kDoorSys.with({{1, "COM257:"}}),
       rec("JOHN", "SMITH", 50, 45, 1, 19200, 1, false, 3)},
      {"graphics gr in lower case is plain text", false, kDoorSys.with({{20, "gr"}}),
       rec("JOHN", "SMITH", 50, 45, 1, 19200, 1, false, 1)},
      {"graphics RIP is level 5", false, kDoorSys.with({{20, "RIP"}}),
       rec("JOHN", "SMITH", 50, 45, 1, 19200, 1, false, 5)},
      {"three words give the last two joined", false, kDoorSys.with({{10, "JOHN Q PUBLIC"}}),
       rec("JOHN", "QPUBLIC", 50, 45, 1, 19200, 1, false, 3)},
      {"a 40-character first name is cut to 30", false,
       kDoorSys.with({{10, std::string(40, 'a') + " b"}}),
       rec(std::string(30, 'A'), "B", 50, 45, 1, 19200, 1, false, 3)},
      {"a rate with a trailing blank is 0", false, kDoorSys.with({{5, "19200 "}}),
       rec("JOHN", "SMITH", 50, 45, 1, 0, 1, false, 3)},
      {"a rate in hexadecimal is read", false, kDoorSys.with({{5, "$4B00"}}),
       rec("JOHN", "SMITH", 50, 45, 1, 19200, 1, false, 3)},
      {"a rate over 16 bits is kept whole", false, kDoorSys.with({{5, "67936"}}),
       rec("JOHN", "SMITH", 50, 45, 1, 67936, 1, false, 3)},
      {"115200 is kept whole", false, kDoorSys.with({{5, "115200"}}),
       rec("JOHN", "SMITH", 50, 45, 1, 115200, 1, false, 3)},
      {"a negative rate is no rate", false, kDoorSys.with({{5, "-1"}}),
       rec("JOHN", "SMITH", 50, 45, 1, 0, 1, false, 3)},
      {"a negative time left is kept", false, kDoorSys.with({{19, "-5"}}),
       rec("JOHN", "SMITH", 50, -5, 1, 19200, 1, false, 3)},
      {"an empty node line gives node 0", false, kDoorSys.with({{4, ""}}),
       rec("JOHN", "SMITH", 50, 45, 1, 19200, 0, false, 3)},
      {"a file of 10 lines still gives name and port", false, kDoorSys.firstLines(10),
       rec("JOHN", "SMITH", 0, 0, 1, 19200, 1, false, 1)},
      {"an empty file gives a local run with nothing", false, TextFile{},
       rec("", "", 0, 0, 0, 0, 0, true, 1)},
  };
  for (const auto& c : cases) {
    for (const auto& end : kLineEnds) {
      // A new record for each pass; values left by the pass before would hide a field that is no
      // longer written.
      CallerRecord got = recordBefore();
      parseDoorSys(c.file.bytes(end), c.ra200, got);
      // Comparing the texts makes a failure show all fields at once. The printed size is 2 for CR
      // LF and 1 for a lone LF or CR.
      EXPECT_EQ(describe(got), describe(c.want)) << c.name << " (line end " << end.size() << ")";
    }
  }
}

TEST(DoorSys, JunkGivesARecordByTheRules) {
  std::string junk;
  // 37 is odd, so each run of 256 steps yields every byte value once, NUL, CR and LF among them;
  // the 4096 steps make 16 such runs, starting 11, 48, 85.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 37 + 11) & 0xFF);
  std::string longName = "COM2:\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + std::string(100000, 'z');
  for (const std::string& data : {junk, std::string(10, '\0'), longName, std::string()}) {
    CallerRecord got = recordBefore();
    parseDoorSys(data, false, got);
    // Junk has no expected fields, so only the length limit is checked.
    EXPECT_LE(got.firstName.size(), 30u);
    EXPECT_LE(got.lastName.size(), 30u);
  }
  // The long name is parsed once more because its result can be foretold: one word goes to the
  // first name, raised and cut from 100000 characters to 30, and the port before it is still read.
  CallerRecord got = recordBefore();
  parseDoorSys(longName, false, got);
  EXPECT_EQ(got.firstName, std::string(30, 'Z'));
  EXPECT_EQ(got.comPort, 2);
}

}  // namespace
}  // namespace tolvo
