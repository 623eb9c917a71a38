/*
 * Checks how the lines of SFDOORS.DAT and JUMPER.DAT become the fields of a caller record. Each
 * test starts from one full sample file and changes or cuts single lines of it, so a case shows
 * what that line decides. The file is written out with each line end in kLineEnds, parsed over a
 * record from recordBefore, and compared with the wanted record through describe. The two formats
 * differ in what makes a run local and in how they read their graphics flags.
 */
#include <gtest/gtest.h>

#include "droptest.h"
#include "dropfiles/formats.h"

namespace tolvo {
namespace {

// SFDOORS.DAT as a BBS writes it: user number, name, password, first name,
// rate, port, minutes, seconds since midnight, path, ANSI flag, security.
const TextFile kSfdoors{{"12", "Mary Smith", "SECRET", "MARY", "14400", "2", "40", "36000",
                         "C:\\SF\\", "TRUE", "60", "0", "FALSE"}};

// JUMPER.DAT: lines 5 and 6 the names, 8 minutes, 9 port, 10 rate, 15 and 16
// the graphics flags.
const TextFile kJumper{{"1", "x", "x", "x", "Mary", "Smith", "x", "40", "2", "2400", "x", "x", "x",
                        "x", "TRUE", "TRUE", "x"}};

// Neither format carries the node; SFDOORS.DAT does not set ansi.
TEST(SfdoorsDat, LinesToFields) {
  // The replaced lines count from 1: 5 is the rate, 6 the port, 10 the ANSI flag. Only the port
  // decides a local run, so rate 0 on port 1 stays remote. The 7 in each wanted record stands on
  // no line of the file and has to survive from recordBefore.
  struct Case {
    const char* name;
    TextFile file;
    CallerRecord want;
  } cases[] = {
      {"a file as a BBS writes it", kSfdoors, rec("MARY", "SMITH", 60, 40, 2, 14400, 7, false, 3)},
      {"rate 0 on port 1 is still a remote run", kSfdoors.with({{5, "0"}, {6, "1"}}),
       rec("MARY", "SMITH", 60, 40, 1, 0, 7, false, 3)},
      {"port 0 is a local run", kSfdoors.with({{6, "0"}}),
       rec("MARY", "SMITH", 60, 40, 0, 14400, 7, true, 3)},
      {"true in lower case is colour", kSfdoors.with({{10, "true"}}),
       rec("MARY", "SMITH", 60, 40, 2, 14400, 7, false, 3)},
      {"FALSE is plain text", kSfdoors.with({{10, "FALSE"}}),
       rec("MARY", "SMITH", 60, 40, 2, 14400, 7, false, 1)},
      {"a rate of 115200 is kept whole", kSfdoors.with({{5, "115200"}}),
       rec("MARY", "SMITH", 60, 40, 2, 115200, 7, false, 3)},
      {"a file that ends before line 6 is a local run", kSfdoors.firstLines(5),
       rec("MARY", "SMITH", 0, 0, 0, 14400, 7, true, 1)},
      {"an empty file is a local run", TextFile{}, rec("", "", 0, 0, 0, 0, 7, true, 1)},
  };
  for (const auto& c : cases) {
    for (const auto& end : kLineEnds) {
      // A new record for each pass, since the parser leaves some fields as it finds them.
      CallerRecord got = recordBefore();
      parseSfdoorsDat(c.file.bytes(end), got);
      EXPECT_EQ(describe(got), describe(c.want)) << c.name << " (line end " << end.size() << ")";
    }
  }
}

TEST(JumperDat, LinesToFields) {
  struct Case {
    const char* name;
    TextFile file;
    CallerRecord want;
  } cases[] = {
      {"a file as a BBS writes it", kJumper, rec("Mary", "Smith", 0, 40, 2, 2400, 7, false, 3)},
      {"TRUE then FALSE is the middle level", kJumper.with({{15, "TRUE"}, {16, "FALSE"}}),
       rec("Mary", "Smith", 0, 40, 2, 2400, 7, false, 2)},
      {"FALSE then TRUE is colour", kJumper.with({{15, "FALSE"}, {16, "TRUE"}}),
       rec("Mary", "Smith", 0, 40, 2, 2400, 7, false, 3)},
      {"true in lower case then FALSE is plain", kJumper.with({{15, "true"}, {16, "FALSE"}}),
       rec("Mary", "Smith", 0, 40, 2, 2400, 7, false, 1)},
      {"port 2 with rate 0 is a local run", kJumper.with({{10, "0"}}),
       rec("Mary", "Smith", 0, 40, 2, 0, 7, true, 3)},
      {"port 0 with rate 2400 is a local run", kJumper.with({{9, "0"}}),
       rec("Mary", "Smith", 0, 40, 0, 2400, 7, true, 3)},
      {"a rate of 115200 is kept whole", kJumper.with({{10, "115200"}}),
       rec("Mary", "Smith", 0, 40, 2, 115200, 7, false, 3)},
      {"a negative rate is a local run", kJumper.with({{10, "-1"}}),
       rec("Mary", "Smith", 0, 40, 2, 0, 7, true, 3)},
      {"a last name over 30 characters is cut", kJumper.with({{6, std::string(33, 's')}}),
       rec("Mary", std::string(30, 's'), 0, 40, 2, 2400, 7, false, 3)},
      {"a file that ends before line 9 is local with plain text", kJumper.firstLines(8),
       rec("Mary", "Smith", 0, 40, 0, 0, 7, true, 1)},
  };
  for (const auto& c : cases) {
    for (const auto& end : kLineEnds) {
      CallerRecord got = recordBefore();
      parseJumperDat(c.file.bytes(end), got);
      // The line end is named by its length, which tells a two-character end from a single one.
      EXPECT_EQ(describe(got), describe(c.want)) << c.name << " (line end " << end.size() << ")";
    }
  }
}

}  // namespace
}  // namespace tolvo
