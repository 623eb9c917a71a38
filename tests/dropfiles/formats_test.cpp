// The table of kinds: the numbers the door stores and shows keep their
// names and readers, and the checks beside the table refuse a broken one.
#include "dropfiles/formats.h"

#include <cstddef>
#include <string>
#include <type_traits>

#include "dropfiles/dispatch.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

// Adds to the shared door fixture a way to read the top row of the fake screen, which is where a
// reader's first message is expected.
class FormatsTest : public DoorTest {
 protected:
  // Cuts the blanks at the end of row 1. On a row of blanks find_last_not_of gives npos, and npos
  // + 1 wraps to 0, so the result is an empty string.
  std::string firstLine() {
    std::string text = screenRow(fake.screen, 1);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

// What one kind number must stand for. The numbers are written out instead of taken from the
// enum's names, so that renumbering the enum fails the test.
struct KindCase {
  int number;
  const char* name;
  const char* dropFile;
  // The first line readDropFile shows on node 2 with no file there; "" for
  // the logons and the unassigned number, tested by logons_test and
  // dispatch_test.
  const char* firstLine;
};

// Ties each number to its row in two ways: by the texts in the row, and by running the reader
// through readDropFile and looking at what it shows first. QBBS and RBBS 16+ show the same line,
// so for those two only the name tells the rows apart.
TEST_F(FormatsTest, EveryNumberKeepsItsNamesAndItsReader) {
  const KindCase cases[] = {
      {0, "Maint", "n/a", ""},
      {1, "Local", "n/a", ""},
      {2, "Sysop", "n/a", ""},
      {3, "QBBS", "DORINFOx.DEF", "ERROR: Can't open DORINFO2.DEF"},
      {4, "PCBoard 12", "PCBOARD.SYS", "ERROR: Can't read system file PCBOARD.SYS"},
      {5, "WWIV", "CHAIN.TXT", "Opening file \"Chain.txt\""},
      {6, "n/a", "", ""},
      {7, "RBBS 16+", "DORINFOx.DEF", "ERROR: Can't open DORINFO2.DEF"},
      {8, "Phoenix", "INFO.BBS", "Opening file \"info.bbs\""},
      {9, "Wildcat", "CALLINFO.BBS", "Opening file \"Callinfo.bbs\"."},
      {10, "PCBoard 14", "PCBOARD.SYS", "ERROR: ... Unable to open pcboard.sys file..."},
      {11, "DOORSYS", "DOOR.SYS", "Opening \"DOOR.SYS\"."},
      {12, "Spitfire", "SFDOORS.DAT", "Opening \"SFDOORS.DAT\"."},
      {13, "2am-bbs", "JUMPER.DAT", "Opening JUMPER.DAT"},
      {14, "RA 110", "DORINFO1.DEF", "ERROR: Can't open DORINFO1.DEF"},
      {15, "RA 200", "DOOR.SYS", "Opening RemoteAccess \"DOOR.SYS\"."},
      {16, "DOOR32", "DOOR32.SYS", "Opening \"DOOR32.SYS\"."},
  };
  for (const KindCase& c : cases) {
    const BbsFormat* format = bbsFormat(static_cast<BbsType>(c.number));
    // Must stop the test, not just record a failure, because the next lines read through the
    // pointer.
    ASSERT_NE(format, nullptr) << c.number;
    EXPECT_STREQ(format->name, c.name) << c.number;
    EXPECT_STREQ(format->dropFile, c.dropFile) << c.number;
    // The texts of the row have been checked by now; only the run is skipped.
    if (c.firstLine[0] == '\0') continue;
    // The reset comes before the node and the kind are set, so that both hold for the run that
    // follows and nothing of the previous kind does.
    resetAllState();
    fake.screen.clrScr();
    // With no files present each reader meets a missing drop file, which is the situation the
    // expected first lines describe.
    fake.files.files.clear();
    // Any node but 1 shows which kinds put the node in the file name: QBBS asks for DORINFO2.DEF,
    // while RA 110 still asks for DORINFO1.DEF.
    caller().node = 2;
    doorConfig().bbsType = static_cast<BbsType>(c.number);
    // A missing drop file still has to give exit code 0.
    EXPECT_EQ(runProgramMain(readDropFile), 0) << c.number;
    EXPECT_EQ(firstLine(), c.firstLine) << c.number;
  }
  // A number without a row gives null and not some default row, so callers have to test the
  // result.
  EXPECT_EQ(bbsFormat(static_cast<BbsType>(200)), nullptr);
}

// Fills the reader column in the tables below, as a BbsReader cannot be made without a function.
void readsNothing() {}

// A small table with the answer expected from each of the three checks. Two rows are the least in
// which a number or a word can be repeated across rows.
struct TableCase {
  const char* name;
  std::array<BbsFormat, 2> rows;
  // Each faulty table turns exactly one of these false, which shows that the checks do not
  // overlap.
  bool complete, typesApart, wordsApart;
};

// A row without its reader, or with a null one, does not build.
static_assert(!std::is_default_constructible_v<BbsReader>);
static_assert(!std::is_constructible_v<BbsReader, std::nullptr_t>);

// The checks a table passes at compile time, each shown to refuse what it
// is there to catch.
TEST(BbsFormatChecks, RefuseAForgottenFieldOrARepeat) {
  // Numbers above 16, the highest in the list of kinds tested earlier, so these rows cannot be
  // mistaken for real ones.
  const BbsType one = static_cast<BbsType>(17), two = static_cast<BbsType>(18);
  // A row may have no words at all: the second row of the last table has an empty list and the
  // table still counts as complete. An empty word inside a list is what makes a row incomplete.
  const TableCase cases[] = {
      {"two whole rows", {{{one, {"ONE"}, "One", "ONE.SYS", readsNothing},
                           {two, {"TWO", "2"}, "Two", "TWO.SYS", readsNothing}}},
       true, true, true},
      {"a row without its name", {{{one, {"ONE"}, nullptr, "ONE.SYS", readsNothing},
                                   {two, {"TWO"}, "Two", "TWO.SYS", readsNothing}}},
       false, true, true},
      {"a row without its file", {{{one, {"ONE"}, "One", nullptr, readsNothing},
                                   {two, {"TWO"}, "Two", "TWO.SYS", readsNothing}}},
       false, true, true},
      {"an empty word", {{{one, {""}, "One", "ONE.SYS", readsNothing},
                          {two, {"TWO"}, "Two", "TWO.SYS", readsNothing}}},
       false, true, true},
      {"one number twice", {{{one, {"ONE"}, "One", "ONE.SYS", readsNothing},
                             {one, {"TWO"}, "Two", "TWO.SYS", readsNothing}}},
       true, false, true},
      {"one word in two rows", {{{one, {"ONE"}, "One", "ONE.SYS", readsNothing},
                                 {two, {"TWO", "ONE"}, "Two", "TWO.SYS", readsNothing}}},
       true, true, false},
      {"one word twice in a row", {{{one, {"ONE", "ONE"}, "One", "ONE.SYS", readsNothing},
                                    {two, {}, "Two", "TWO.SYS", readsNothing}}},
       true, true, false},
  };
  // All three checks run on each table, so one that refuses too much fails just as one that lets a
  // fault through.
  for (const TableCase& c : cases) {
    EXPECT_EQ(everyRowComplete(c.rows), c.complete) << c.name;
    EXPECT_EQ(typesDistinct(c.rows), c.typesApart) << c.name;
    EXPECT_EQ(wordsDistinct(c.rows), c.wordsApart) << c.name;
  }
}

}  // namespace
}  // namespace tolvo
