#include <gtest/gtest.h>

#include "droptest.h"
#include "dropfiles/formats.h"

namespace tolvo {
namespace {

// The files the Linux BBSes write, line for line: comm type, handle, rate,
// BBS, user record, real name, alias, security, time left, emulation, node.
const TextFile kSynchronetStdio{{"0", "-1", "115200", "Synchronet", "12", "Mary Smith", "Moonbeam",
                                 "50", "45", "1", "2"}};
const TextFile kSynchronetSocket = kSynchronetStdio.with({{1, "2"}, {2, "5"}});
// WWIV on Unix: type 0 with the socket, and the time left in seconds.
const TextFile kWwiv{{"0", "7", "38400", "WWIV 5.9.0", "1", "John Q Public", "Sysop", "255", "3600",
                      "1", "1"}};
const TextFile kEnvy{{"0", "9", "115200", "Envy", "3", "Ann Lee", "annie", "20", "30", "1", "4"}};
// ENiGMA: type 2 with no handle, the board's name, and a fixed 546 minutes.
const TextFile kEnigma{{"2", "-1", "115200", "Tolvo Test Board", "4", "Bob Ross", "painter",
                        "10", "546", "1", "3"}};

// Always a caller on COM1; ansi is left for the dispatcher.
TEST(Door32Sys, LinesToFields) {
  struct Case {
    const char* name;
    TextFile file;
    CallerRecord want;
  } cases[] = {
      {"Synchronet's stdio door: type 0, handle -1", kSynchronetStdio,
       rec("Mary", "Smith", 50, 45, 1, 115200, 2, false, 3, true, -1, "Synchronet")},
      {"Synchronet's socket door: type 2 with the socket", kSynchronetSocket,
       rec("Mary", "Smith", 50, 45, 1, 115200, 2, false, 3, true, 5, "Synchronet")},
      {"WWIV: type 0 with the socket, seconds as time", kWwiv,
       rec("John", "QPublic", 255, 60, 1, 38400, 1, false, 3, true, 7, "WWIV 5.9.0")},
      {"WWIV's seconds, part of a minute dropped", kWwiv.with({{9, "119"}}),
       rec("John", "QPublic", 255, 1, 1, 38400, 1, false, 3, true, 7, "WWIV 5.9.0")},
      {"WWIV named in any case, blanks before", kWwiv.with({{4, "  wwiv"}}),
       rec("John", "QPublic", 255, 60, 1, 38400, 1, false, 3, true, 7, "wwiv")},
      {"a name that only contains WWIV writes minutes", kWwiv.with({{4, "My WWIV Board"}}),
       rec("John", "QPublic", 255, 3600, 1, 38400, 1, false, 3, true, 7, "My WWIV Board")},
      {"WWIV's 999 minutes in seconds", kWwiv.with({{9, "59940"}}),
       rec("John", "QPublic", 255, 999, 1, 38400, 1, false, 3, true, 7, "WWIV 5.9.0")},
      {"Envy: type 0 with the socket", kEnvy, rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 3, true, 9, "Envy")},
      {"ENiGMA: type 2, handle -1, 546 minutes", kEnigma,
       rec("Bob", "Ross", 10, 546, 1, 115200, 3, false, 3, true, -1, "Tolvo Test Board")},
      {"the board's name, blanks cut and held to 70", kEnvy.with({{4, " " + std::string(75, 'b') + " "}}),
       rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 3, true, 9, std::string(70, 'b'))},
      {"a local comm type is still a caller", kEnvy.with({{1, "0"}, {2, "0"}}),
       rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 3, true, 0, "Envy")},
      {"handles 1 and 2 are kept as written", kEnvy.with({{2, "2"}}),
       rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 3, true, 2, "Envy")},
      {"a handle with blanks around it", kEnvy.with({{2, " 12 "}}),
       rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 3, true, 12, "Envy")},
      {"a handle that is no number is none", kEnvy.with({{2, "socket"}}),
       rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 3, true, -1, "Envy")},
      {"a handle with a letter after it is none", kEnvy.with({{2, "9x"}}),
       rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 3, true, -1, "Envy")},
      {"a handle past 32 bits is none", kEnvy.with({{2, "4294967305"}}),
       rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 3, true, -1, "Envy")},
      {"an empty handle line is none", kEnvy.with({{2, ""}}),
       rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 3, true, -1, "Envy")},
      {"a rate past 16 bits is kept whole", kEnvy.with({{3, "230400"}}),
       rec("Ann", "Lee", 20, 30, 1, 230400, 4, false, 3, true, 9, "Envy")},
      {"a negative rate is no rate", kEnvy.with({{3, "-1"}}),
       rec("Ann", "Lee", 20, 30, 1, 0, 4, false, 3, true, 9, "Envy")},
      {"three words give the last two joined", kEnvy.with({{6, "ann marie lee"}}),
       rec("ann", "marielee", 20, 30, 1, 115200, 4, false, 3, true, 9, "Envy")},
      {"a real name over 30 characters is cut", kEnvy.with({{6, std::string(40, 'a') + " b"}}),
       rec(std::string(30, 'a'), "b", 20, 30, 1, 115200, 4, false, 3, true, 9, "Envy")},
      {"emulation 0 is plain text", kEnvy.with({{10, "0"}}), rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 1, true, 9, "Envy")},
      {"emulation 2, Avatar, is ANSI", kEnvy.with({{10, "2"}}),
       rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 3, true, 9, "Envy")},
      {"emulation 3 is RIP", kEnvy.with({{10, "3"}}), rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 5, true, 9, "Envy")},
      {"emulation 4, the most, is ANSI", kEnvy.with({{10, "4"}}),
       rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 3, true, 9, "Envy")},
      {"an unknown emulation is plain text", kEnvy.with({{10, "5"}}),
       rec("Ann", "Lee", 20, 30, 1, 115200, 4, false, 1, true, 9, "Envy")},
      {"node 255 is taken", kEnvy.with({{11, "255"}}), rec("Ann", "Lee", 20, 30, 1, 115200, 255, false, 3, true, 9, "Envy")},
      {"node 0 leaves the node as it was", kEnvy.with({{11, "0"}}),
       rec("Ann", "Lee", 20, 30, 1, 115200, 7, false, 3, true, 9, "Envy")},
      {"node 256 leaves the node as it was", kEnvy.with({{11, "256"}}),
       rec("Ann", "Lee", 20, 30, 1, 115200, 7, false, 3, true, 9, "Envy")},
      {"a time past 16 bits is held, not wrapped", kEnvy.with({{9, "36000"}}),
       rec("Ann", "Lee", 20, 32767, 1, 115200, 4, false, 3, true, 9, "Envy")},
      {"a negative time is kept", kEnvy.with({{9, "-5"}}),
       rec("Ann", "Lee", 20, -5, 1, 115200, 4, false, 3, true, 9, "Envy")},
      {"junk in every number line", TextFile{{"x", "?", "fast", "", "", "Ann Lee", "", "lots",
                                              "long", "ansi", "one"}},
       rec("Ann", "Lee", 0, 0, 1, 0, 7, false, 1, true, -1, "")},
      {"a file that ends after the name", kEnvy.firstLines(6),
       rec("Ann", "Lee", 0, 0, 1, 115200, 7, false, 1, true, 9, "Envy")},
      {"an empty file is still a caller", TextFile{}, rec("", "", 0, 0, 1, 0, 7, false, 1, true, -1, "")},
  };
  for (const auto& c : cases) {
    for (const auto& end : kLineEnds) {
      CallerRecord got = recordBefore();
      got.lineHandle = 99;  // a handle the file does not give must not survive
      parseDoor32Sys(c.file.bytes(end), got);
      EXPECT_EQ(describe(got), describe(c.want)) << c.name << " (line end " << end.size() << ")";
    }
  }
}

}  // namespace
}  // namespace tolvo
