#include <gtest/gtest.h>

#include "droptest.h"
#include "dropfiles/formats.h"

namespace tolvo {
namespace {

// CHAIN.TXT as a BBS writes it, up to the sysop's name on line 23.
const TextFile kChain{{"1", "John Smith", "JOHN SMITH", "", "33", "M", "0", "01/15/94", "80",
                       "25", "50", "0", "0", "1", "1", "5400.00", "C:\\BBS\\GFILES\\",
                       "C:\\BBS\\DATA\\", "LOG.TXT", "19200", "2", "The Board BBS", "Sam Sysop",
                       "0", "0"}};

// Holds what differs between cases. The node is absent because the parser leaves it alone, and the
// defaults are the sample file's board and sysop.
struct Want {
  std::string first, last;
  uint16_t security;
  int16_t time;
  uint8_t port;
  uint32_t baud;
  bool local;
  uint8_t graphics;
  std::string bbsName = "The Board BBS", sysopFirst = "Sam", sysopLast = "Sysop";
};

std::string describeAll(const CallerRecord& r, const DoorConfig& c) {
  return describe(r) + " bbs=[" + c.bbsName + "] sysop=[" + c.sysopFirst + "|" + c.sysopLast + "]";
}

TEST(ChainTxt, LinesToFields) {
  struct Case {
    const char* name;
    TextFile file;
    Want want;
  } cases[] = {
      {"a file as a BBS writes it", kChain, {"John", "Smith", 50, 90, 2, 19200, false, 3}},
      {"3600.00 seconds are 60 minutes", kChain.with({{16, "3600.00"}}),
       {"John", "Smith", 50, 60, 2, 19200, false, 3}},
      {"59.00 seconds are 0 minutes", kChain.with({{16, "59.00"}}),
       {"John", "Smith", 50, 0, 2, 19200, false, 3}},
      {"leading blanks before the seconds do not matter", kChain.with({{16, "   3600.00"}}),
       {"John", "Smith", 50, 60, 2, 19200, false, 3}},
      {"a whole number of seconds keeps all its digits", kChain.with({{16, "5400"}}),
       {"John", "Smith", 50, 90, 2, 19200, false, 3}},
      {"seconds with one decimal keep their whole part", kChain.with({{16, "5400.5"}}),
       {"John", "Smith", 50, 90, 2, 19200, false, 3}},
      {"65536 seconds or more keep their low 16 bits", kChain.with({{16, "65596.00"}}),
       {"John", "Smith", 50, 1, 2, 19200, false, 3}},
      {"seconds that are no number give 0", kChain.with({{16, "lots"}}),
       {"John", "Smith", 50, 0, 2, 19200, false, 3}},
      {"a rate of 115200 is kept whole", kChain.with({{20, "115200"}}),
       {"John", "Smith", 50, 90, 2, 115200, false, 3}},
      {"colour flag 0 is plain text", kChain.with({{14, "0"}}),
       {"John", "Smith", 50, 90, 2, 19200, false, 1}},
      {"colour flag 0 with a blank is colour", kChain.with({{14, "0 "}}),
       {"John", "Smith", 50, 90, 2, 19200, false, 3}},
      {"remote flag 0 is a local run", kChain.with({{15, "0"}}),
       {"John", "Smith", 50, 90, 2, 19200, true, 3}},
      {"a long BBS name is cut to 70", kChain.with({{22, std::string(80, 'b')}}),
       {"John", "Smith", 50, 90, 2, 19200, false, 3, std::string(70, 'b')}},
      {"a short file empties the board and sysop names", kChain.firstLines(21),
       {"John", "Smith", 50, 90, 2, 19200, false, 3, "", "", ""}},
      {"an empty file is a remote colour run with nothing", TextFile{},
       {"", "", 0, 0, 0, 0, false, 3, "", "", ""}},
  };
  for (const auto& c : cases) {
    for (const auto& end : kLineEnds) {
      CallerRecord got = recordBefore();
      DoorConfig config;
      // These stand for names already set by the control file. The drop file replaces them, even
      // with empty text when its lines are absent.
      config.bbsName = "FROM CTL";
      config.sysopFirst = "CTL";
      config.sysopLast = "SYSOP";
      parseChainTxt(c.file.bytes(end), got, config);
      const Want& w = c.want;
      // The 7 is the node recordBefore put there. ansi is expected to follow graphics, true for 3
      // and false for 1.
      CallerRecord want{w.first, w.last, w.security, w.time, w.port, w.baud, 7, w.local,
                        w.graphics, w.graphics == 3};
      DoorConfig wantConfig;
      wantConfig.bbsName = w.bbsName;
      wantConfig.sysopFirst = w.sysopFirst;
      wantConfig.sysopLast = w.sysopLast;
      EXPECT_EQ(describeAll(got, config), describeAll(want, wantConfig))
          << c.name << " (line end " << end.size() << ")";
    }
  }
}

}  // namespace
}  // namespace tolvo
