// Whole visits with names that carry terminal controls: in the score file,
// in every kind of drop file, at the local logon and in the control file.
//
// Each visit runs twice: once with the hostile names, once with the same
// names whose control bytes are a backquote instead (a byte the door never
// writes itself, which splits and upper-cases like any letter).  With the
// backquotes shown as blanks, both runs must give the same stream to the
// caller, the same local screen cell for cell, the same bulletins, bells,
// tones and end time: nothing of a name acted as a control anywhere.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/programstate.h"
#include "gametest.h"
#include "support/visitrig.h"

namespace tolvo {
namespace {

const std::string kToday = "12-22-2026";
constexpr char kMark = '`';

// Every control byte and DEL as the mark; the mark as a blank.
std::string marked(std::string s) {
  for (char& c : s)
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = kMark;
  return s;
}
std::string markShown(std::string s) {
  for (char& c : s)
    if (c == kMark) c = ' ';
  return s;
}

struct HostileName {
  const char* what;
  std::string text;
  bool lineSafe;  // no CR or LF: fits on a line of a text file
};

// A 30-byte tune of one note of 2^31 ms (as much as a 30-character field
// holds), a line feed, bells, a clear screen, a DEL.
const std::string kMusic30 = "\x1b[MT1L1G" + std::string(21, '.') + "\x0e";
const std::vector<HostileName> kNames = {
    {"ANSI music", kMusic30, true},
    {"line feed", "LINE\nFEED", false},
    {"bells", "RING\a\a\aBELL", true},
    {"clear screen", "\x1b[2JWIPE", true},
    {"DEL", "DEL\x7FNAME", true},
};

struct Outcome {
  int code = 0;
  std::string sent;
  std::string screen;  // every cell of the local screen: glyph, attribute
  std::string ansiBulletin, asciiBulletin, scores;
  bool flagLeft = false;
  size_t toneEvents = 0;
  unsigned bells = 0;
  int64_t endMs = 0;
};

// One whole visit on fresh fakes: the files as given, the caller's keys on
// the line (on the local keyboard for a local run).  It plays one game to
// a bingo with a look at the standings first, so the caller's name, the
// standings and the bulletins are all written.
Outcome visit(const std::map<std::string, std::string>& files, const std::string& keys,
              bool localKeys) {
  VisitRig rig;
  FakePlatform& fake = rig.fake;
  fake.process.args = {"1"};
  for (const auto& [name, data] : files) fake.files.files[name] = data;
  for (int c = 1; c <= 5; ++c)
    for (int r = 0; r < 5; ++r) fake.random.queue(r);  // column c row r+1 holds (c-1)*15 + r+1
  fake.random.queue(19);                                  // the opponent would win at ball 37
  for (int n = 0; n < 5; ++n) fake.random.queue(n);       // balls B-1 to B-5
  const std::string game = "s\r\r\r2 \r2 \r2 \r2 \rB\r\r";
  if (localKeys)
    fake.keyboard.type(keys + game);
  else
    rig.port.receive(keys + game);
  rig.port.dropCarrierAt(3'600'000);  // a script that runs out of keys ends in an hour
  Outcome out;
  out.code = runProgramMain(gameMain);
  out.sent = rig.port.sent;
  for (int row = 1; row <= fake.screen.rows(); ++row)
    for (int col = 1; col <= TextScreen::kColumns; ++col) {
      out.screen += static_cast<char>(fake.screen.cell(col, row).ch);
      out.screen += static_cast<char>(fake.screen.cell(col, row).attr);
    }
  out.ansiBulletin = fake.files.files["tolvo.ans"];
  out.asciiBulletin = fake.files.files["tolvo.asc"];
  out.scores = fake.files.files["tolvo.dat"];
  out.flagLeft = fake.files.exists("tolvouse.flg");
  out.toneEvents = fake.speaker.events().size();
  out.bells = fake.screen.bells();
  out.endMs = fake.clock.monotonicMs();
  return out;
}

// The hostile run against the marked one, its marks shown as blanks.
void expectSameAsMarked(const Outcome& hostile, const Outcome& mark, const std::string& what,
                        bool remote = true) {
  EXPECT_EQ(hostile.code, 0) << what;
  EXPECT_EQ(hostile.sent, markShown(mark.sent)) << what;
  EXPECT_EQ(hostile.screen, markShown(mark.screen)) << what;
  EXPECT_EQ(hostile.ansiBulletin, markShown(mark.ansiBulletin)) << what;
  EXPECT_EQ(hostile.asciiBulletin, markShown(mark.asciiBulletin)) << what;
  EXPECT_EQ(hostile.bells, mark.bells) << what;
  EXPECT_EQ(hostile.toneEvents, mark.toneEvents) << what;
  EXPECT_EQ(hostile.endMs, mark.endMs) << what;
  EXPECT_LT(hostile.endMs, 60'000) << what;
  EXPECT_FALSE(hostile.flagLeft) << what;
  // The run itself must have shown the caller something worth comparing.
  if (remote) {
    EXPECT_NE(hostile.sent.find("just got a bingo!!"), std::string::npos) << what;
  }
  EXPECT_NE(hostile.asciiBulletin.find("Tolvo standings"), std::string::npos) << what;
}

const std::string kControlFile =
    "BBSNAME My BBS\r\nTURNS 1\r\nANSBUL tolvo.ans\r\nASCBUL tolvo.asc\r\n";

std::string textFile(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::string lineOf(size_t count, std::map<int, std::string> set) {
  std::vector<std::string> lines(count, "x");
  for (const auto& [n, text] : set) lines[static_cast<size_t>(n - 1)] = text;
  return textFile(lines);
}

std::string fixed(std::string text, size_t width, char pad) {
  text.resize(width, pad);
  return text;
}

std::string pcboard(std::initializer_list<std::pair<size_t, std::string>> fields) {
  std::string r(128, ' ');
  for (const auto& [at, bytes] : fields) r.replace(at, bytes.size(), bytes);
  return r;
}

// 36000, 3600 and 36600 seconds in Microsoft's format: 50 minutes.
const std::string k36000("\x00\xA0\x0C\x90", 4), k3600("\x00\x00\x61\x8C", 4),
    k36600("\x00\xF8\x0E\x90", 4);

struct DropKind {
  const char* bbsType;
  const char* fileName;
  // The file for a remote ANSI caller on COM1 at 2400 whose first name is `name`.
  std::string (*file)(const std::string& name);
};

const DropKind kDropKinds[] = {
    {"DOORSYS", "DOOR.SYS",
     [](const std::string& n) {
       return textFile({"COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", n + " SMITH", "Town",
                        "555", "555", "PASS", "100", "5", "01-01-26", "3600", "45", "GR"});
     }},
    {"RA200", "DOOR.SYS",
     [](const std::string& n) {
       return textFile({"COM1", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", n + " SMITH", "Town",
                        "555", "555", "PASS", "100", "5", "01-01-26", "3600", "45", "GR"});
     }},
    {"RBBS", "DORINFO1.DEF",
     [](const std::string& n) {
       return textFile({"MY BBS", "SYS", "OP", "COM1", "2400 BAUD,N,8,1", "0", n, "SMITH", "TOWN",
                        "2", "100", "45"});
     }},
    {"RA110", "DORINFO1.DEF",
     [](const std::string& n) {
       return textFile({"MY BBS", "SYS", "OP", "COM1", "2400 BAUD,N,8,1", "0", n, "SMITH", "TOWN",
                        "2", "100", "45"});
     }},
    {"WWIV", "CHAIN.TXT",
     [](const std::string& n) {
       // The board's and the sysop's names come from here too.
       return lineOf(23, {{2, n + " SMITH"}, {11, "100"}, {14, "1"}, {15, "1"}, {16, "2700.00"},
                          {20, "2400"}, {21, "1"}, {22, n + " BBS"}, {23, "SYS " + n}});
     }},
    {"PHOENIX", "INFO.BBS",
     [](const std::string& n) {
       return textFile({n + " SMITH", "2400", "1", "100", "FALSE", "x", "45", "TRUE"});
     }},
    {"WILDCAT", "CALLINFO.BBS",
     [](const std::string& n) {
       return lineOf(31, {{1, n + " SMITH"}, {4, "100"}, {5, "45"}, {6, "COLOR"}, {28, "REMOTE"},
                          {29, "COM1"}, {31, "2400"}});
     }},
    {"SPITFIRE", "SFDOORS.DAT",
     [](const std::string& n) {
       return lineOf(11, {{1, "1"}, {2, n + " SMITH"}, {5, "2400"}, {6, "1"}, {7, "45"},
                          {10, "TRUE"}, {11, "100"}});
     }},
    {"2AM", "JUMPER.DAT",
     [](const std::string& n) {
       return lineOf(16, {{5, n}, {6, "SMITH"}, {8, "45"}, {9, "1"}, {10, "2400"}, {15, "FALSE"},
                          {16, "TRUE"}});
     }},
    {"DOOR32", "DOOR32.SYS",
     [](const std::string& n) {
       return textFile({"2", "-1", "2400", "MY BBS", "1", n + " SMITH", "ALIAS", "100", "45", "1",
                        "1"});
     }},
    {"PCB14", "PCBOARD.SYS",
     [](const std::string& n) {
       std::string time("\x2D\x00", 2);  // 45 minutes
       return pcboard({{11, "Y"}, {13, "2400 "}, {25, fixed("JOHN", 15, ' ')},
                       {84, fixed("JOHN " + n, 25, ' ')}, {109, time}, {125, "1"}});
     }},
    {"PCB12", "PCBOARD.SYS",
     [](const std::string& n) {
       return pcboard({{10, "24"}, {14, fixed(n + " SMITH", 25, '\0')}, {57, "1"}, {72, k36000},
                       {76, k3600}, {80, k36600}});
     }},
};

TEST(HostileNames, InTheScoreFileAreShownAsTextAndKeptByteForByte) {
  for (const HostileName& name : kNames) {
    // The hostile name is the all-time best, last month's best and a
    // caller of this month, beside the others.
    std::vector<Rec> records = {{name.text, kToday, 0, 500},
                                {name.text, kToday, 0, 10},
                                {name.text, kToday, 3, 50}};
    for (const HostileName& other : kNames) records.push_back({other.text, kToday, 2, 40});
    // A date is the score file's text too: ten bytes of one long note.
    records.push_back({"DATED", "\x1b[MT1L1G.\x0e", 1, 30});
    std::vector<Rec> markedRecords = records;
    for (Rec& r : markedRecords) {
      r.name = marked(r.name);
      r.date = marked(r.date);
    }
    const std::string ctl = "BBSTYPE DOORSYS\r\n" + kControlFile;
    const std::string doorSys = kDropKinds[0].file("JOHN");
    Outcome hostile = visit({{"Tolvo1.CTL", ctl}, {"DOOR.SYS", doorSys},
                             {"tolvo.dat", fileBytes(records)}}, "", false);
    Outcome mark = visit({{"Tolvo1.CTL", ctl}, {"DOOR.SYS", doorSys},
                          {"tolvo.dat", fileBytes(markedRecords)}}, "", false);
    expectSameAsMarked(hostile, mark, name.what);
    EXPECT_NE(hostile.asciiBulletin.find(markShown(marked(name.text)) + " with a score of 500"),
              std::string::npos) << name.what;
    // Every record that was there is still there, byte for byte, with the
    // caller's new one.
    ASSERT_EQ(hostile.scores.size(), (records.size() + 1) * ScoreRecord::kSize) << name.what;
    for (const Rec& r : records) {
      std::string bytes = recordBytes(r.name, r.date, r.turns, r.score);
      bool kept = false;
      for (size_t at = 0; at < hostile.scores.size(); at += ScoreRecord::kSize)
        kept = kept || hostile.scores.compare(at, ScoreRecord::kSize, bytes) == 0;
      EXPECT_TRUE(kept) << name.what << ": " << r.name;
    }
  }
}

// The caller's own name is kept in the score file as the drop file gave it
// (upper-cased, cut to its fields): only what is shown is text.
void expectStoredName(const Outcome& hostile, const Outcome& mark, const std::string& what) {
  std::vector<ScoreRecord> got, markedGot;
  ASSERT_TRUE(decodeScores(hostile.scores, got)) << what;
  ASSERT_TRUE(decodeScores(mark.scores, markedGot)) << what;
  ASSERT_EQ(got.size(), 3u) << what;
  ASSERT_EQ(markedGot.size(), 3u) << what;
  std::string stored = got[2].name();
  EXPECT_NE(stored, marked(stored)) << what << ": the controls are stored";
  EXPECT_EQ(marked(stored), markedGot[2].name()) << what;
}

TEST(HostileNames, InEveryKindOfDropFileAreShownAsText) {
  for (const DropKind& kind : kDropKinds) {
    for (const HostileName& name : kNames) {
      // Only the binary PCBOARD.SYS can hold a line end inside a name.
      if (!name.lineSafe && std::strncmp(kind.bbsType, "PCB", 3) != 0) continue;
      std::string what = std::string(kind.bbsType) + ", " + name.what;
      const std::string ctl = "BBSTYPE " + std::string(kind.bbsType) + "\r\n" + kControlFile;
      Outcome hostile =
          visit({{"Tolvo1.CTL", ctl}, {kind.fileName, kind.file(name.text)}}, "", false);
      Outcome mark =
          visit({{"Tolvo1.CTL", ctl}, {kind.fileName, kind.file(marked(name.text))}}, "", false);
      expectSameAsMarked(hostile, mark, what);
      expectStoredName(hostile, mark, what);
    }
  }
}

// A local caller types a DEL; the sysop's names, and the board's, come from
// the control file.
TEST(HostileNames, AtTheLocalLogonAndFromTheControlFileAreShownAsText) {
  for (const HostileName& name : kNames) {
    if (!name.lineSafe) continue;
    auto ctl = [](const std::string& n) {
      return "BBSTYPE SYSOP\r\nSYSOPFIRST " + n + "\r\nSYSOPLAST OP\r\nBBSNAME " + n +
             "\r\nTURNS 1\r\nANSBUL tolvo.ans\r\nASCBUL tolvo.asc\r\n";
    };
    Outcome hostile = visit({{"Tolvo1.CTL", ctl(name.text)}}, "", true);
    Outcome mark = visit({{"Tolvo1.CTL", ctl(marked(name.text))}}, "", true);
    expectSameAsMarked(hostile, mark, std::string("sysop, ") + name.what, false);
  }
  const std::string local = "BBSTYPE LOCAL\r\n" + kControlFile;
  Outcome hostile = visit({{"Tolvo1.CTL", local}}, "DEL\x7FNAME SMITH\r", true);
  Outcome mark = visit({{"Tolvo1.CTL", local}}, "DEL`NAME SMITH\r", true);
  expectSameAsMarked(hostile, mark, "local logon", false);
  expectStoredName(hostile, mark, "local logon");
}

}  // namespace
}  // namespace tolvo
