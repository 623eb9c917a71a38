/*
 * Checks how two text drop files, INFO.BBS and CALLINFO.BBS, become caller records. Each test
 * edits a model file line by line, joins it with each of the three line ends, parses it into a
 * prefilled record and compares all the fields as one line of text. The two formats treat a
 * missing line differently: an INFO.BBS cut short is a remote run, a CALLINFO.BBS cut short a
 * local one.
 */
#include <gtest/gtest.h>

#include "droptest.h"
#include "dropfiles/formats.h"

namespace tolvo {
namespace {

// INFO.BBS: name, rate, port, security, local flag, (unused), minutes,
// colour flag, (read, unused).
const TextFile kInfo{{"JOHN SMITH", "2400", "1", "20", "FALSE", "x", "60", "TRUE", "x"}};

// CALLINFO.BBS: 31 lines; the reader looks at 1, 4, 5, 6, 28, 29 and 31.
const TextFile kCallinfo = TextFile{std::vector<std::string>(31, "x")}.with(
    {{1, "John Smith"}, {4, "10"}, {5, "45"}, {6, "COLOR"}, {28, "REMOTE"}, {29, "COM2"},
     {31, "9600"}});

// Neither carries the node; both set ansi with graphics.
TEST(InfoBbs, LinesToFields) {
  // The expected records leave out the handle and the board's name, for which rec() puts in -1 and
  // an empty string.
  struct Case {
    const char* name;
    TextFile file;
    CallerRecord want;
  } cases[] = {
      {"a file as a BBS writes it", kInfo, rec("JOHN", "SMITH", 20, 60, 1, 2400, 7, false, 3, true)},
      {"true in lower case on line 5 is a local run", kInfo.with({{5, "true"}}),
       rec("JOHN", "SMITH", 20, 60, 1, 2400, 7, true, 3, true)},
      {"true in lower case on line 8 is plain text", kInfo.with({{8, "true"}}),
       rec("JOHN", "SMITH", 20, 60, 1, 2400, 7, false, 1, false)},
      {"only the first 25 characters of the name count",
       kInfo.with({{1, "JOHN " + std::string(20, 'S') + "TAILX"}}),
       rec("JOHN", std::string(20, 'S'), 20, 60, 1, 2400, 7, false, 3, true)},
      {"a NUL byte separates the names like a blank", kInfo.with({{1, std::string("JOHN\0SMITH", 10)}}),
       rec("JOHN", "SMITH", 20, 60, 1, 2400, 7, false, 3, true)},
      {"a rate of 115200 is kept whole", kInfo.with({{2, "115200"}}),
       rec("JOHN", "SMITH", 20, 60, 1, 115200, 7, false, 3, true)},
      {"a short file is a remote run in plain text", kInfo.firstLines(4),
       rec("JOHN", "SMITH", 20, 0, 1, 2400, 7, false, 1, false)},
  };
  // The name is cut at 25 characters: "JOHN " and twenty S make exactly 25, so TAILX falls away.
  // The name with a NUL is built with its length, 10, because a plain literal would end at the
  // NUL.
  for (const auto& c : cases) {
    for (const auto& end : kLineEnds) {
      // local and ansi start as true, so an expected false proves that the reader wrote it. The
      // node stays at 7 throughout.
      CallerRecord got = recordBefore();
      parseInfoBbs(c.file.bytes(end), got);
      EXPECT_EQ(describe(got), describe(c.want)) << c.name << " (line end " << end.size() << ")";
    }
  }
}

// Names keep the case they have in the file here, so John stays John, unlike in the DORINFO tests.
TEST(CallinfoBbs, LinesToFields) {
  struct Case {
    const char* name;
    TextFile file;
    CallerRecord want;
  } cases[] = {
      {"a file as a BBS writes it", kCallinfo, rec("John", "Smith", 10, 45, 2, 9600, 7, false, 3, true)},
      {"Color in mixed case is colour", kCallinfo.with({{6, "Color"}}),
       rec("John", "Smith", 10, 45, 2, 9600, 7, false, 3, true)},
      {"any other graphics word is plain text", kCallinfo.with({{6, "MONO"}}),
       rec("John", "Smith", 10, 45, 2, 9600, 7, false, 1, false)},
      {"Remote in mixed case is a remote run", kCallinfo.with({{28, "Remote"}}),
       rec("John", "Smith", 10, 45, 2, 9600, 7, false, 3, true)},
      {"an empty line 28 is a local run", kCallinfo.with({{28, ""}}),
       rec("John", "Smith", 10, 45, 2, 9600, 7, true, 3, true)},
      {"COM10 is port 1", kCallinfo.with({{29, "COM10"}}),
       rec("John", "Smith", 10, 45, 1, 9600, 7, false, 3, true)},
      {"a port line of three characters is port 0", kCallinfo.with({{29, "COM"}}),
       rec("John", "Smith", 10, 45, 0, 9600, 7, false, 3, true)},
      {"a rate of 115200 is kept whole", kCallinfo.with({{31, "115200"}}),
       rec("John", "Smith", 10, 45, 2, 115200, 7, false, 3, true)},
      {"a file that ends before line 28 is a local run", kCallinfo.firstLines(27),
       rec("John", "Smith", 10, 45, 0, 0, 7, true, 3, true)},
  };
  for (const auto& c : cases) {
    for (const auto& end : kLineEnds) {
      CallerRecord got = recordBefore();
      // The lines the reader does not use hold "x", so a reader that is off by one line picks up
      // an "x" and misses the expected value.
      parseCallinfoBbs(c.file.bytes(end), got);
      EXPECT_EQ(describe(got), describe(c.want)) << c.name << " (line end " << end.size() << ")";
    }
  }
}

}  // namespace
}  // namespace tolvo
