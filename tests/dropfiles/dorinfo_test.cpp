/*
 * Checks that the text of a DORINFO drop file becomes the right caller record, and that the file's
 * name follows the node. A table of cases edits one model file line by line, turns it into bytes
 * with each of the three line ends and hands it to parseDorinfo. The record passed in is prefilled
 * with odd values, so the comparison shows both what the reader writes and what it leaves alone.
 * Records are compared as one line of text covering all their fields. The file name is tested
 * apart, since parseDorinfo gets the bytes and not the name.
 */
#include <gtest/gtest.h>

#include "droptest.h"
#include "dropfiles/formats.h"

namespace tolvo {
namespace {

// As a BBS writes it: board, sysop first and last name, port, rate line,
// networked flag, caller's names, city, graphics code, security, minutes.
const TextFile kDorinfo{{"THE BOARD", "SAM", "SYSOP", "COM2", "38400 BAUD,N,8,1", "0", "mary",
                         "smith", "Springfield, IL", "1", "30", "45"}};

// The node is left as it was (7 here): it only chooses the file name.
TEST(Dorinfo, LinesToFields) {
  // One edited file and the complete record expected from it. The fields a case does not aim at
  // are spelled out too, so a change that disturbs a neighbouring field fails here as well.
  struct Case {
    const char* name;
    // Handed on to parseDorinfo. It raises the graphics level by one: code 1 gives level 2 without
    // it and 3 with it.
    bool color1;
    // Built with with(), whose line numbers start at 1, so {5, ...} replaces the rate line and
    // {10, ...} the graphics code.
    TextFile file;
    CallerRecord want;
  } cases[] = {
      {"a file as a BBS writes it", false, kDorinfo,
       rec("MARY", "SMITH", 30, 45, 2, 38400, 7, false, 2, true, -1, "THE BOARD")},
      {"COLOR1 counts the graphics code one higher", true, kDorinfo,
       rec("MARY", "SMITH", 30, 45, 2, 38400, 7, false, 3, true, -1, "THE BOARD")},
      {"graphics code 0 is plain text", false, kDorinfo.with({{10, "0"}}),
       rec("MARY", "SMITH", 30, 45, 2, 38400, 7, false, 1, true, -1, "THE BOARD")},
      {"graphics code 3 with COLOR1 is level 5", true, kDorinfo.with({{10, "3"}}),
       rec("MARY", "SMITH", 30, 45, 2, 38400, 7, false, 5, true, -1, "THE BOARD")},
      {"graphics code 255 wraps on 8 bits", false, kDorinfo.with({{10, "255"}}),
       rec("MARY", "SMITH", 30, 45, 2, 38400, 7, false, 0, true, -1, "THE BOARD")},
      {"the largest graphics code wraps on 8 bits too", true, kDorinfo.with({{10, "2147483647"}}),
       rec("MARY", "SMITH", 30, 45, 2, 38400, 7, false, 1, true, -1, "THE BOARD")},
      {"COM0 is a local run", false, kDorinfo.with({{4, "COM0"}}),
       rec("MARY", "SMITH", 30, 45, 0, 38400, 7, true, 2, true, -1, "THE BOARD")},
      {"COM10 is port 1: only the fourth character counts", false, kDorinfo.with({{4, "COM10"}}),
       rec("MARY", "SMITH", 30, 45, 1, 38400, 7, false, 2, true, -1, "THE BOARD")},
      {"a port line of three characters is port 0", false, kDorinfo.with({{4, "COM"}}),
       rec("MARY", "SMITH", 30, 45, 0, 38400, 7, true, 2, true, -1, "THE BOARD")},
      {"0 BAUD is a local run", false, kDorinfo.with({{5, "0 BAUD,N,8,1"}}),
       rec("MARY", "SMITH", 30, 45, 2, 0, 7, true, 2, true, -1, "THE BOARD")},
      {"LOCAL without BAUD is a local run", false, kDorinfo.with({{5, "LOCAL"}}),
       rec("MARY", "SMITH", 30, 45, 2, 0, 7, true, 2, true, -1, "THE BOARD")},
      {"LOCAL BAUD is a local run", false, kDorinfo.with({{5, "LOCAL BAUD"}}),
       rec("MARY", "SMITH", 30, 45, 2, 0, 7, true, 2, true, -1, "THE BOARD")},
      {"2400BAUD drops the character before BAUD", false, kDorinfo.with({{5, "2400BAUD"}}),
       rec("MARY", "SMITH", 30, 45, 2, 240, 7, false, 2, true, -1, "THE BOARD")},
      {"baud in lower case is found", false, kDorinfo.with({{5, "9600 baud"}}),
       rec("MARY", "SMITH", 30, 45, 2, 9600, 7, false, 2, true, -1, "THE BOARD")},
      {"one leading blank before the rate is dropped", false, kDorinfo.with({{5, " 2400 BAUD"}}),
       rec("MARY", "SMITH", 30, 45, 2, 2400, 7, false, 2, true, -1, "THE BOARD")},
      {"BAUD at the second character gives no rate", false, kDorinfo.with({{5, "1BAUD"}}),
       rec("MARY", "SMITH", 30, 45, 2, 0, 7, true, 2, true, -1, "THE BOARD")},
      {"115200 BAUD is kept whole", false, kDorinfo.with({{5, "115200 BAUD,N,8,1"}}),
       rec("MARY", "SMITH", 30, 45, 2, 115200, 7, false, 2, true, -1, "THE BOARD")},
      {"a bare 57600, as ENiGMA writes it, is a remote run", false, kDorinfo.with({{5, "57600"}}),
       rec("MARY", "SMITH", 30, 45, 2, 57600, 7, false, 2, true, -1, "THE BOARD")},
      {"a bare 115200 is kept whole", false, kDorinfo.with({{5, "115200"}}),
       rec("MARY", "SMITH", 30, 45, 2, 115200, 7, false, 2, true, -1, "THE BOARD")},
      {"a bare number with blanks around it", false, kDorinfo.with({{5, " 9600  "}}),
       rec("MARY", "SMITH", 30, 45, 2, 9600, 7, false, 2, true, -1, "THE BOARD")},
      {"a bare 0 is a local run", false, kDorinfo.with({{5, "0"}}),
       rec("MARY", "SMITH", 30, 45, 2, 0, 7, true, 2, true, -1, "THE BOARD")},
      {"a rate with settings but no BAUD is no rate", false, kDorinfo.with({{5, "57600,N,8,1"}}),
       rec("MARY", "SMITH", 30, 45, 2, 0, 7, true, 2, true, -1, "THE BOARD")},
      {"a negative rate is a local run", false, kDorinfo.with({{5, "-2400 BAUD"}}),
       rec("MARY", "SMITH", 30, 45, 2, 0, 7, true, 2, true, -1, "THE BOARD")},
      {"numbers with blanks at the end convert", false,
       kDorinfo.with({{10, " 1  "}, {11, "30   "}, {12, " 45 "}}),
       rec("MARY", "SMITH", 30, 45, 2, 38400, 7, false, 2, true, -1, "THE BOARD")},
      {"numbers with a letter after them give 0", false,
       kDorinfo.with({{10, "1x"}, {11, "30x"}, {12, "45x"}}),
       rec("MARY", "SMITH", 0, 0, 2, 38400, 7, false, 1, true, -1, "THE BOARD")},
      {"a first name over 30 characters is cut", false,
       kDorinfo.with({{7, std::string(31, 'q')}}),
       rec(std::string(30, 'Q'), "SMITH", 30, 45, 2, 38400, 7, false, 2, true, -1, "THE BOARD")},
      {"a file that ends before line 5 is a local run", false, kDorinfo.firstLines(4),
       rec("", "", 0, 0, 2, 0, 7, true, 1, true, -1, "THE BOARD")},
      {"an empty file is a local run", false, TextFile{}, rec("", "", 0, 0, 0, 0, 7, true, 1, true, -1, "")},
      {"the board's name is held to 70", false, kDorinfo.with({{1, std::string(75, 'b')}}),
       rec("MARY", "SMITH", 30, 45, 2, 38400, 7, false, 2, true, -1, std::string(70, 'b'))},
  };
  // The graphics levels expected here are the code plus 1, or plus 2 with COLOR1, cut to 8 bits.
  // 255 + 1 = 256 leaves 0, and 2147483647 + 2 = 0x80000001 leaves 1. A code that does not convert
  // counts as 0 and so gives level 1.
  for (const auto& c : cases) {
    for (const auto& end : kLineEnds) {
      // A fresh record for each parse, or the result of the last line end could hide a field the
      // reader no longer sets. Names, security and minutes start out as values no case expects, so
      // the empty file also proves that absent lines overwrite them with blanks and zeros.
      CallerRecord got = recordBefore();
      // The rate is the text before BAUD less one character: "38400 BAUD,N,8,1" gives 38400,
      // "2400BAUD" gives 240, and "1BAUD" leaves nothing, which is rate 0 and a local run.
      parseDorinfo(c.file.bytes(end), c.color1, got);
      // In the message a line end of 2 means CR LF; 1 stands for either single character.
      EXPECT_EQ(describe(got), describe(c.want)) << c.name << " (line end " << end.size() << ")";
    }
  }
}

// The node goes into the name as a decimal number without padding, so node 12 makes the part
// before the dot nine characters long. With the fixed name the digit stays 1 and the node has no
// say.
TEST(Dorinfo, FileNameCarriesTheNode) {
  struct Case {
    const char* name;
    bool fixedName;
    // An 8-bit number, which C++ streams print as a character. The case for node 12 would catch a
    // name built that way, without the digits.
    uint8_t node;
    const char* file;
  } cases[] = {
      {"node 1", false, 1, "DORINFO1.DEF"},
      {"node 2", false, 2, "DORINFO2.DEF"},
      {"node 12 in decimal", false, 12, "DORINFO12.DEF"},
      {"the fixed name whatever the node", true, 2, "DORINFO1.DEF"},
  };
  for (const auto& c : cases) EXPECT_EQ(dorinfoFileName(c.fixedName, c.node), c.file) << c.name;
}

}  // namespace
}  // namespace tolvo
