// The readers as the door calls them: the notice on the local screen, the
// file found under the drop path whatever its letter case, and the message
// when it is missing.
#include <gtest/gtest.h>

#include <cerrno>

#include "dropfiles/formats.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

// One row of the table that the first two tests share. It serves both the run that finds the file
// and the run that misses it, so it carries what to expect from each.
struct ReaderCase {
  const char* name;
  // A plain function pointer, so only functions without arguments and lambdas that capture nothing
  // fit. The lambdas in the table fix the flag that readDoorSys and readDorinfo take.
  void (*read)();
  const char* storedAs;  // as a Linux BBS may write it
  std::string data;
  // Must not be null: the missing-file test reads notice[0] to learn whether row 1 is taken.
  const char* notice;  // "" when the reader writes none
  const char* error;
  // JO from a file that says Jo means the reader puts the name in capitals, as for DOOR.SYS,
  // DORINFO and SFDOORS.DAT. The PCBOARD.SYS data is in capitals already and does not show this.
  const char* firstName;  // what the file gives
};

// nameOffset counts from 0 and depends on the layout: the table uses 14 for readPcboard12 and 25
// for readPcboard14.
std::string pcboard(size_t nameOffset) {
  std::string r(128, ' ');
  // Two characters replace two, so the record stays 128 bytes long; one byte less and the readers
  // end the run.
  r.replace(nameOffset, 2, "JO");
  return r;
}

const ReaderCase kReaders[] = {
    {"DOOR.SYS", [] { readDoorSys(false); }, "door.sys", std::string(9, '\n') + "Jo Smith\n",
     "Opening \"DOOR.SYS\".",
     "Cannot load DOOR.SYS - use /L or /S if running local or /? for more help.", "JO"},
    {"DOOR.SYS for RemoteAccess", [] { readDoorSys(true); }, "Door.Sys",
     std::string(9, '\n') + "Jo Smith\n", "Opening RemoteAccess \"DOOR.SYS\".",
     "Cannot load DOOR.SYS - use /L or /S if running local or /? for more help.", "JO"},
    {"DORINFO for node 2", [] { readDorinfo(false); }, "dorinfo2.def",
     std::string(6, '\n') + "Jo\n", "", "Can't open DORINFO2.DEF", "JO"},
    {"DORINFO1 whatever the node", [] { readDorinfo(true); }, "DORINFO1.DEF",
     std::string(6, '\n') + "Jo\n", "", "Can't open DORINFO1.DEF", "JO"},
    {"PCBOARD.SYS older layout", readPcboard12, "pcboard.sys", pcboard(14), "",
     "Can't read system file PCBOARD.SYS", "JO"},
    {"PCBOARD.SYS newer layout", readPcboard14, "PCBOARD.SYS", pcboard(25), "",
     "... Unable to open pcboard.sys file...", "JO"},
    {"CHAIN.TXT", readChainTxt, "CHAIN.TXT", "1\nJo Smith\n", "Opening file \"Chain.txt\"",
     "Error opening \"Chain.txt\" - use /L or /S if running local or /? for more help.", "Jo"},
    {"INFO.BBS", readInfoBbs, "INFO.BBS", "Jo Smith\n", "Opening file \"info.bbs\"",
     "Error opening \"info.bbs\" - use /L or /S if running local or /? for more help.", "Jo"},
    {"CALLINFO.BBS", readCallinfoBbs, "CallInfo.BBS", "Jo Smith\n",
     "Opening file \"Callinfo.bbs\".",
     "Error opening \"Callinfo.bbs\" - use /L or /S if running local or /? for more help.", "Jo"},
    {"SFDOORS.DAT", readSfdoorsDat, "sfdoors.dat", "1\nJo Smith\n", "Opening \"SFDOORS.DAT\".",
     "Cannot load SFDOORS.DAT - use /L or /S if running local or /? for more help.", "JO"},
    {"JUMPER.DAT", readJumperDat, "jumper.dat", "\n\n\n\nJo\n", "Opening JUMPER.DAT",
     "Cannot open JUMPER.DAT - use /L or /S if running local or /? for more help.", "Jo"},
    {"DOOR32.SYS", readDoor32Sys, "door32.sys", "2\n-1\n115200\nBBS\n1\nJo Smith\n",
     "Opening \"DOOR32.SYS\".",
     "Cannot load DOOR32.SYS - use /L or /S if running local or /? for more help.", "Jo"},
};

class Readers : public DoorTest {
 protected:
  // Rows n and on, as one text: a long message wraps at column 80.
  std::string row(int n, int count = 1) {
    // Blanks are cut only after the rows are joined, so one between two words at the wrap stays.
    // Blank rows give "", which is what a reader without a notice is compared with.
    std::string text;
    for (int i = 0; i < count; ++i) text += screenRow(fake.screen, n + i);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // Called for each table row, since one test runs them all in the same process. The drop path and
  // the node are set after resetAllState so that the reset cannot undo them.
  void freshRunOnNode2() {
    resetAllState();
    fake.screen.clrScr();
    // A file left from the row before could be found instead: door.sys and Door.Sys are one name
    // to a lookup that ignores case.
    fake.files.files.clear();
    doorConfig().dropPath = "C:\\BBS\\NODE2\\";
    // Makes readDorinfo(false) look for DORINFO2.DEF, while readDorinfo(true) still wants
    // DORINFO1.DEF.
    caller().node = 2;
  }
};

TEST_F(Readers, FindTheFileUnderTheDropPathInAnyCase) {
  for (const auto& c : kReaders) {
    freshRunOnNode2();
    // The DOS drop path has to lead to this key, with its slashes and small letters, and the name
    // must match in whatever case the row stores it.
    fake.files.files[std::string("c:/bbs/node2/") + c.storedAs] = c.data;
    c.read();
    EXPECT_EQ(caller().firstName, c.firstName) << c.name;
    EXPECT_EQ(row(1), c.notice) << c.name;
  }
}

TEST_F(Readers, MissingFileEndsTheRunWithTheReadersMessage) {
  for (const auto& c : kReaders) {
    freshRunOnNode2();
    // In the wrong directory: the drop path is put in front of the name.
    fake.files.files[c.storedAs] = c.data;
    // A missing file ends the run with code 0, unlike a PCBOARD.SYS that is too short, which gives
    // EIO.
    EXPECT_EQ(runProgramMain(c.read), 0) << c.name;
    int errorRow = c.notice[0] ? 2 : 1;
    // Two rows are read because the DOOR32.SYS message is 82 characters long with its prefix, so
    // its last two stand on the next row.
    EXPECT_EQ(row(errorRow, 2), std::string("ERROR: ") + c.error) << c.name;
    if (c.notice[0]) {
      EXPECT_EQ(row(1), c.notice) << c.name;
    }
  }
}

TEST_F(Readers, PcboardShorterThanItsRecordEndsTheRun) {
  for (auto read : {readPcboard12, readPcboard14}) {
    // Empty, nearly empty, and one byte short of the 128 that a record takes.
    for (size_t size : {size_t{0}, size_t{1}, size_t{127}}) {
      fake.files.files["PCBOARD.SYS"] = std::string(size, 'L');
      EXPECT_EQ(runProgramMain(read), EIO) << size;
    }
    // Both readers accept this, although the name stands at the older layout's offset: only the
    // length decides the exit code.
    fake.files.files["PCBOARD.SYS"] = pcboard(14);
    EXPECT_EQ(runProgramMain(read), 0);
  }
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

// Whatever bytes a drop file holds, every format gives a record by its
// rules: names within their 30 characters, the board name within 70.
TEST(DropFileJunk, EveryFormatGivesABoundedRecord) {
  std::string noise;
  // 131 is odd, so the sequence 7, 138, 13 and on passes through all 256 byte values before it
  // repeats; 8192 bytes hold each value 32 times.
  for (int i = 0; i < 8192; ++i) noise += static_cast<char>((i * 131 + 7) & 0xFF);
  std::string longLines;
  for (int i = 0; i < 40; ++i) longLines += std::string(100000, static_cast<char>('a' + i % 26)) + "\n";
  const std::string inputs[] = {"", std::string(1, '\0'), std::string(5000, '\0'), noise, longLines,
                                std::string(3000, '\n'), std::string(3000, '\r'), "\x1a" + noise};
  using Parse = void (*)(std::string_view, CallerRecord&, DoorConfig&);
  // The lambdas bring the parsers to one signature. Only parseChainTxt is handed the DoorConfig,
  // so for the other formats the config limits are checked on default values.
  const std::pair<const char*, Parse> formats[] = {
      {"DOOR.SYS", [](std::string_view d, CallerRecord& r, DoorConfig&) { parseDoorSys(d, false, r); }},
      {"DOOR.SYS RA", [](std::string_view d, CallerRecord& r, DoorConfig&) { parseDoorSys(d, true, r); }},
      {"DORINFO", [](std::string_view d, CallerRecord& r, DoorConfig&) { parseDorinfo(d, true, r); }},
      {"CHAIN.TXT", parseChainTxt},
      {"INFO.BBS", [](std::string_view d, CallerRecord& r, DoorConfig&) { parseInfoBbs(d, r); }},
      {"CALLINFO.BBS", [](std::string_view d, CallerRecord& r, DoorConfig&) { parseCallinfoBbs(d, r); }},
      {"SFDOORS.DAT", [](std::string_view d, CallerRecord& r, DoorConfig&) { parseSfdoorsDat(d, r); }},
      {"JUMPER.DAT", [](std::string_view d, CallerRecord& r, DoorConfig&) { parseJumperDat(d, r); }},
      {"DOOR32.SYS", [](std::string_view d, CallerRecord& r, DoorConfig&) { parseDoor32Sys(d, r); }},
      {"PCBOARD.SYS", [](std::string_view d, CallerRecord& r, DoorConfig&) {
         // Input that gives no record skips both parsers and leaves r as it was constructed.
         // Otherwise both layouts read the same bytes into the same r, and the limits are checked
         // after the second.
         if (auto rec = pcboardRecord(d)) {
           parsePcboard12(*rec, 1, r);
           parsePcboard14(*rec, r);
         }
       }},
  };
  for (const auto& [name, parse] : formats) {
    for (const auto& data : inputs) {
      // New for each input, so that a name from the input before cannot pass for this one's.
      CallerRecord rec;
      DoorConfig config;
      parse(data, rec, config);
      EXPECT_LE(rec.firstName.size(), 30u) << name;
      EXPECT_LE(rec.lastName.size(), 30u) << name;
      EXPECT_LE(config.bbsName.size(), 70u) << name;
      EXPECT_LE(config.sysopFirst.size(), 30u) << name;
      EXPECT_LE(config.sysopLast.size(), 30u) << name;
    }
  }
}

}  // namespace
}  // namespace tolvo
