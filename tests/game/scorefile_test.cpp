/*
 * Pins down the score file byte by byte: how a record is laid out, how records are decoded,
 * ordered, rolled over to a new month and saved, and what the file holds after damage, a failed
 * write or a kill in the middle of a save. The first two records are the all-time best and last
 * month's best; this month's callers follow. Tests on GameTest put bytes into the fake file
 * through scoreBytes(), set the caller in gameState(), run a game function and read the bytes
 * back. Where a test both loads and saves, loading comes before the score is set, because loading
 * sets the score itself.
 */
#include <cerrno>

#include "gametest.h"

namespace tolvo {
namespace {

// The fake clock's date is 12-22-2026.
const std::string kToday = "12-22-2026";

// The name is a length byte and 35 bytes padded with zeros, the date a length byte and 10
// characters, and turns and score take two bytes each: 36 + 11 + 4 = 51.
TEST(ScoreRecordLayout, ANoOneYetRecordIsTheseBytes) {
  std::string expected("\x08NoOneYet", 9);
  expected += std::string(27, '\0');
  // The literal is split after \x0A because a hex escape runs on through further hex digits and
  // would swallow the 12 of the date.
  expected += std::string("\x0A" "12-22-2026", 11);
  // The low byte comes first: 300 is 0x012C, stored as 2C 01. The length is passed because the
  // text holds a zero byte, where the string would otherwise end.
  expected += std::string("\x03\x00\x2C\x01", 4);  // turns 3, score 300
  ScoreRecord r = newScoreRecord("NoOneYet", kToday);
  r.turns = 3;
  r.score = 300;
  EXPECT_EQ(encodeScores({r}), expected);
  EXPECT_EQ(expected.size(), 51u);
}

TEST(ScoreRecordLayout, NegativeNumbersAreTwosComplementLittleEndian) {
  ScoreRecord r = newScoreRecord("A", "x");
  r.turns = -1;
  r.score = -2;
  std::string bytes = encodeScores({r});
  // Turns start at offset 47, after 36 bytes of name and 11 of date. As 16 bits -2 is 0xFFFE, so
  // it is stored as FE FF.
  EXPECT_EQ(bytes.substr(47), std::string("\xFF\xFF\xFE\xFF", 4));
}

TEST(ScoreRecordLayout, ALengthLargerThanItsFieldReadsTheWholeFieldOnly) {
  std::string bytes = fileBytes({{"A", kToday, 0, 0}, {"B", kToday, 0, 0}});
  // Byte 0 is the first record's name length and byte 36 its date length. The name then reads as
  // all 35 bytes, the A and 34 zeros, while the date already fills its 10 and reads unchanged.
  bytes[0] = static_cast<char>(200);
  bytes[36] = static_cast<char>(99);
  std::vector<ScoreRecord> recs;
  ASSERT_TRUE(decodeScores(bytes, recs));
  EXPECT_EQ(recs[0].name(), std::string("A") + std::string(34, '\0'));
  EXPECT_EQ(recs[0].date(), kToday);
  // Passed through unchanged, the record is written back as it was read.
  EXPECT_EQ(encodeScores(recs), bytes);
}

TEST(ScoreRecordLayout, BytesAfterATextAreKeptWhenARecordPassesThrough) {
  std::string bytes = fileBytes({{"A", kToday, 0, 0}, {"B", kToday, 0, 0}, {"C", kToday, 1, 5}});
  // Offset 112 lies in the third record: its length byte is at 102 and its text C at 103, so the Z
  // falls beyond the one counted character. Encoding must write the stored field back, not rebuild
  // it from name().
  bytes[51 * 2 + 10] = 'Z';  // inside the name field, after the text
  std::vector<ScoreRecord> recs;
  ASSERT_TRUE(decodeScores(bytes, recs));
  EXPECT_EQ(encodeScores(recs), bytes);
}

// A readable file holds a whole number of records and at least the two at the head. So 51 bytes
// are refused although no record is cut, and 101 and 120 because one is.
TEST(ScoreDecode, ShortOrTruncatedFilesAreRefused) {
  struct Case {
    const char* what;
    size_t size;
    bool ok;
  } cases[] = {
      {"empty", 0, false},          {"one record", 51, false},
      {"inside the second", 101, false}, {"two records", 102, true},
      {"inside the third", 120, false},  {"three records", 153, true},
  };
  for (const Case& c : cases) {
    std::vector<ScoreRecord> recs;
    EXPECT_EQ(decodeScores(std::string(c.size, '\0'), recs), c.ok) << c.what;
  }
}

TEST(Dates, TwoDigitsAndDateText) {
  EXPECT_EQ(twoDigits(0), "00");
  EXPECT_EQ(twoDigits(7), "07");
  EXPECT_EQ(twoDigits(12), "12");
  // Two digits are the least width, not the greatest: a longer number is not cut.
  EXPECT_EQ(twoDigits(123), "123");
  EXPECT_EQ(dateText(Date{1997, 3, 7}), "03-07-1997");
}

// Builds the list by decoding file bytes. It needs at least two rows, or decodeScores refuses
// them. EXPECT is used because a failing ASSERT returns without a value, which a function with a
// result cannot do.
std::vector<ScoreRecord> records(const std::vector<Rec>& recs) {
  std::vector<ScoreRecord> out;
  EXPECT_TRUE(decodeScores(fileBytes(recs), out));
  return out;
}

std::vector<std::string> names(const std::vector<ScoreRecord>& recs) {
  std::vector<std::string> out;
  for (const ScoreRecord& r : recs) out.push_back(r.name());
  return out;
}

// Each case has at most one record out of place, which a single pass can settle. With scores 9, 5,
// 12, 1 the 12 passes the 5 and then the 9, giving C, A, B, D. A record passes another only on a
// strictly higher score, so ties keep their order.
TEST(Reorder, OneUpwardPassPutsARaisedRecordInPlace) {
  struct Case {
    const char* what;
    std::vector<int> scores;  // of records A, B, C, ... after the two head records
    std::vector<std::string> order;
  } cases[] = {
      {"a single monthly record stays", {5}, {"A"}},
      {"two in order stay", {9, 5}, {"A", "B"}},
      {"a new last record climbs to the top", {9, 5, 3, 20}, {"D", "A", "B", "C"}},
      {"a new last record climbs one place", {9, 5, 3, 4}, {"A", "B", "D", "C"}},
      {"equal scores keep their order", {9, 5, 5, 5}, {"A", "B", "C", "D"}},
      {"a raised middle record climbs", {9, 5, 12, 1}, {"C", "A", "B", "D"}},
  };
  for (const Case& c : cases) {
    std::vector<Rec> recs = {{"BEST", kToday, 0, 100}, {"LAST", kToday, 0, 50}};
    // Letters are given by starting place, so the names alone show how the records moved.
    for (size_t i = 0; i < c.scores.size(); ++i)
      recs.push_back({std::string(1, static_cast<char>('A' + i)), kToday, 0, c.scores[i]});
    auto r = records(recs);
    reorderScores(r);
    std::vector<std::string> want = {"BEST", "LAST"};
    want.insert(want.end(), c.order.begin(), c.order.end());
    EXPECT_EQ(names(r), want) << c.what;
  }
}

// When the monthly records are from another month or year than today, the all-time best stays, the
// first monthly record becomes last month's best and the rest are dropped. With no monthly
// records, last month's best stays only if it is from the calendar month before today: September
// seen in December gives way to NoOneYet, while December seen in January is kept.
TEST(RollOver, DecidedByTheMonthOfTheSavedRecords) {
  struct Case {
    const char* what;
    std::vector<Rec> before;
    Date today;
    std::vector<Rec> after;
  } cases[] = {
      {"same month: nothing changes",
       {{"B", "11-30-2026", 0, 90}, {"L", "11-30-2026", 0, 9}, {"X", "12-02-2026", 1, 40}},
       {2026, 12, 22},
       {{"B", "11-30-2026", 0, 90}, {"L", "11-30-2026", 0, 9}, {"X", "12-02-2026", 1, 40}}},
      {"a new month: the top record becomes last month's best",
       {{"B", "11-30-2026", 0, 90}, {"L", "11-30-2026", 0, 9}, {"X", "12-02-2026", 1, 40},
        {"Y", "12-20-2026", 2, 30}},
       {2027, 1, 3},
       {{"B", "11-30-2026", 0, 90}, {"X", "12-02-2026", 1, 40}}},
      {"a month later than the next one rolls over once",
       {{"B", "01-01-2026", 0, 90}, {"L", "01-01-2026", 0, 9}, {"X", "03-02-2026", 1, 40}},
       {2026, 6, 1},
       {{"B", "01-01-2026", 0, 90}, {"X", "03-02-2026", 1, 40}}},
      {"the same month of an earlier year rolls over",
       {{"B", "05-01-2025", 0, 90}, {"L", "05-01-2025", 0, 9}, {"X", "05-02-2025", 1, 40}},
       {2026, 5, 9},
       {{"B", "05-01-2025", 0, 90}, {"X", "05-02-2025", 1, 40}}},
      {"no monthly records after a month nobody played: nobody was best",
       {{"B", "01-01-2026", 0, 90}, {"L", "09-15-2026", 0, 9}},
       {2026, 12, 22},
       {{"B", "01-01-2026", 0, 90}, {"NoOneYet", kToday, 0, 0}}},
      {"no monthly records, last month's best from last month: kept",
       {{"B", "01-01-2026", 0, 90}, {"L", "11-15-2026", 0, 9}},
       {2026, 12, 22},
       {{"B", "01-01-2026", 0, 90}, {"L", "11-15-2026", 0, 9}}},
      {"no monthly records in January with December's best: kept",
       {{"B", "01-01-2026", 0, 90}, {"L", "12-15-2026", 0, 9}},
       {2027, 1, 2},
       {{"B", "01-01-2026", 0, 90}, {"L", "12-15-2026", 0, 9}}},
      {"an unreadable date never drops records",
       {{"B", "x", 0, 90}, {"L", "garbage", 0, 9}, {"X", "xx-yy-zzzz", 1, 40}},
       {2026, 12, 22},
       {{"B", "x", 0, 90}, {"L", "garbage", 0, 9}, {"X", "xx-yy-zzzz", 1, 40}}},
  };
  for (const Case& c : cases) {
    auto r = records(c.before);
    bool changed = rollOverScores(r, c.today);
    EXPECT_EQ(encodeScores(r), fileBytes(c.after)) << c.what;
    // The result must tell whether the list was changed, so it is true exactly when the expected
    // bytes differ from the starting ones.
    EXPECT_EQ(changed, fileBytes(c.after) != fileBytes(c.before)) << c.what;
  }
}

TEST_F(GameTest, AMissingFileIsCreatedWithTwoNoOneYetRecords) {
  openScoreFile();
  EXPECT_EQ(scoreBytes(), fileBytes({{"NoOneYet", kToday, 0, 0}, {"NoOneYet", kToday, 0, 0}}));
}

// The clock stands in December, so the November record X belongs to a finished month: it takes the
// place of L, and the monthly list is left empty.
TEST_F(GameTest, OpeningInANewMonthRewritesTheFile) {
  scoreBytes() = fileBytes({{"B", "10-30-2026", 0, 90}, {"L", "10-30-2026", 0, 9},
                            {"X", "11-02-2026", 1, 40}});
  openScoreFile();
  EXPECT_EQ(scoreBytes(), fileBytes({{"B", "10-30-2026", 0, 90}, {"X", "11-02-2026", 1, 40}}));
}

// turnsLeft is set before the player's record is loaded, gameNumber and score after it. The saved
// turns are turnsLeft less gameNumber: 4 and 1 give 3, 4 and 4 give 0.
struct SaveCase {
  const char* what;
  std::vector<Rec> before;
  std::string player;
  int turnsLeft, gameNumber, score;
  std::vector<Rec> after;
};

// The caller's record is found by exact name or appended, then stamped with today's date. A score
// of 95 climbs past 80 and 90 but stays below last month's best, although that has only 9: the two
// head records take no part in the ordering.
TEST_F(GameTest, SaveScoresWritesTheseBytes) {
  const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789XYZ";  // 39 characters
  const std::string cut = longName.substr(0, 35);
  SaveCase cases[] = {
      {"a new caller is appended and takes the all-time best",
       {{"NoOneYet", kToday, 0, 0}, {"NoOneYet", kToday, 0, 0}}, "JOHN SMITH", 4, 1, 7,
       {{"JOHN SMITH", kToday, 3, 7}, {"NoOneYet", kToday, 0, 0}, {"JOHN SMITH", kToday, 3, 7}}},
      {"a lower score leaves the all-time best alone",
       {{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9}}, "JOHN SMITH", 4, 2, 7,
       {{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9}, {"JOHN SMITH", kToday, 2, 7}}},
      {"a known caller is updated in place and climbs past two",
       {{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9}, {"A", "12-01-2026", 1, 90},
        {"B", "12-01-2026", 1, 80}, {"JOHN SMITH", "12-01-2026", 2, 10}},
       "JOHN SMITH", 4, 4, 95,
       {{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9}, {"JOHN SMITH", kToday, 0, 95},
        {"A", "12-01-2026", 1, 90}, {"B", "12-01-2026", 1, 80}}},
      {"an equal score stays below",
       {{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9}, {"A", "12-01-2026", 1, 90}},
       "JOHN SMITH", 4, 1, 90,
       {{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9}, {"A", "12-01-2026", 1, 90},
        {"JOHN SMITH", kToday, 3, 90}}},
      {"a long name is stored cut and found again by its first 35 characters",
       {{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9}, {cut, "12-01-2026", 2, 10}},
       longName, 4, 1, 12,
       {{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9}, {cut, kToday, 3, 12}}},
      {"names differing only in case are two callers",
       {{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9}, {"John Smith", "12-01-2026", 2, 10}},
       "JOHN SMITH", 4, 1, 5,
       {{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9}, {"John Smith", "12-01-2026", 2, 10},
        {"JOHN SMITH", kToday, 3, 5}}},
  };
  for (const SaveCase& c : cases) {
    // Clears what the previous case left behind; scoresSaved, checked at the end of the round,
    // would otherwise still be true.
    resetAllState();
    scoreBytes() = fileBytes(c.before);
    GameState& gs = gameState();
    gs.playerName = c.player;
    gs.turnsLeft = static_cast<int16_t>(c.turnsLeft);
    // Must come before the score is set: loading puts the caller's stored score into gameState(),
    // so afterwards a known caller's 10 would replace the 95.
    loadPlayerRecord();
    gs.gameNumber = static_cast<int16_t>(c.gameNumber);
    gs.score = static_cast<int16_t>(c.score);
    saveScores();
    EXPECT_EQ(scoreBytes(), fileBytes(c.after)) << c.what;
    EXPECT_TRUE(gs.scoresSaved) << c.what;
  }
}

// Score and high score come from the file whatever the date; the turns alone depend on it. A
// record from yesterday leaves the 4 set before loading in place, one from today replaces it with
// its own 1.
TEST_F(GameTest, DailyTurnsComeFromTheRecordOnlyOnItsOwnDate) {
  struct Case {
    const char* what;
    std::string date;
    int expectTurns;
  } cases[] = {
      {"played today: the stored turns", kToday, 1},
      {"played yesterday: a fresh day of TURNS", "12-21-2026", 4},
  };
  for (const Case& c : cases) {
    resetAllState();
    scoreBytes() = fileBytes({{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9},
                              {"JOHN SMITH", c.date, 1, 33}});
    gameState().playerName = "JOHN SMITH";
    gameState().turnsLeft = 4;
    loadPlayerRecord();
    EXPECT_EQ(gameState().turnsLeft, c.expectTurns) << c.what;
    EXPECT_EQ(gameState().score, 33) << c.what;
    EXPECT_EQ(gameState().highScore, 500) << c.what;
    // The loaded record has to agree with gameState(), so yesterday's stored 1 is replaced by 4
    // here as well.
    EXPECT_EQ(scoreFile().playerRecord.turns, c.expectTurns) << c.what;
  }
}

TEST_F(GameTest, ANewCallerStartsFromNothing) {
  scoreBytes() = fileBytes({{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9},
                            {"SOMEONE ELSE", kToday, 0, 33}});
  gameState().playerName = "JOHN SMITH";
  gameState().turnsLeft = 4;
  loadPlayerRecord();
  EXPECT_EQ(gameState().turnsLeft, 4);
  EXPECT_EQ(gameState().score, 0);
  EXPECT_EQ(scoreFile().playerRecord.name(), "JOHN SMITH");
}

// A torn file (cut by a crash, or a copy gone wrong) must not lock every
// caller out: its bytes are kept aside, the run goes on with its whole
// records, and the file is whole again from then on.
TEST_F(GameTest, ATornScoreFileIsKeptAsideAndTheRunGoesOnWithItsWholeRecords) {
  // What the file becomes when fewer than two whole records can be saved from it.
  const std::string fresh = fileBytes({{"NoOneYet", kToday, 0, 0}, {"NoOneYet", kToday, 0, 0}});
  const std::string two = fileBytes({{"A", "12-01-2026", 0, 9}, {"B", "12-01-2026", 0, 0}});
  // fileBytes puts nothing around the records, so its results can be joined. The cut at 80 bytes
  // used below leaves one whole record and 29 bytes of the next; two are the minimum, so that
  // single record is not kept in the file either.
  const std::string three = two + fileBytes({{"C", "12-02-2026", 1, 5}});
  struct Case {
    const char* what;
    std::string bytes;
    std::string whole;  // what the file holds afterwards
  } cases[] = {
      {"ends inside a record", three + "xyz", three},
      {"ends inside the second head record", two.substr(0, 80), fresh},
      {"shorter than one record", "junk", fresh},
      {"empty", "", fresh},
  };
  for (const Case& c : cases) {
    // The plus turns each lambda into a plain function pointer; as lambdas the three have
    // different types, and the list's type could not be deduced. Each of the three ways to reach
    // the file has to do the repair on its own.
    for (auto op : {+[] { openScoreFile(); }, +[] { loadPlayerRecord(); }, +[] { showStandings(); }}) {
      resetAllState();
      // A tolvo.dat.bad from an earlier round would push the copy to another name, and older log
      // lines would upset the count of one.
      fake.files.files.clear();
      scoreBytes() = c.bytes;
      gameState().playerName = "JOHN SMITH";
      EXPECT_EQ(runProgramMain(op), 0) << c.what;
      EXPECT_EQ(scoreBytes(), c.whole) << c.what;
      EXPECT_EQ(fake.files.files["tolvo.dat.bad"], c.bytes) << c.what;
      const std::string& log = fake.files.files["tolvo.log"];
      EXPECT_NE(log.find("node 0 torn score file tolvo.dat (" + std::to_string(c.bytes.size()) +
                         " bytes) kept as tolvo.dat.bad\n"),
                std::string::npos)
          << c.what << ": " << log;
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.what;
    }
  }
}

// The file as it arrives when read a piece at a time: cut in two at one
// place, or whole.
class CutReads : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // The size is announced before any bytes. The first piece is empty when cut is 0, and the second
  // is sent only if bytes remain. Both views point into a local string, so a reader must copy what
  // it needs after this call.
  bool tryReadPieces(const std::string& n, int* e, size_t max, const PieceReader& reader) override {
    auto data = inner_.tryReadFile(n, e, max);
    if (!data) return false;
    if (reader.sized) reader.sized(data->size());
    std::string_view all(*data);
    reader.take(all.substr(0, std::min(cut, all.size())));
    if (cut < all.size()) reader.take(all.substr(cut));
    return true;
  }
  // Number of bytes in the first piece; at the file's size or above, everything comes in one
  // piece.
  size_t cut = 0;
};

TEST_F(GameTest, TheFileIsDecodedAsItsPiecesComeWhereverTheyAreCut) {
  const std::string three = fileBytes({{"A", "12-01-2026", 0, 9}, {"B", "12-01-2026", 0, 0},
                                       {"C", "12-02-2026", 1, 5}});
  struct Case {
    const char* what;
    std::string bytes;
    std::string records;  // what the records read are, as file bytes
    bool torn;
  } cases[] = {
      {"a whole file", three, three, false},
      {"a torn file", three + "xyz", three, true},
  };
  CutReads files(fake.files);
  ScopedPlatform withCutReads(fake.with({.files = &files}));
  for (const Case& c : cases) {
    // Runs up to and including the size, so a cut falls inside length bytes, texts and numbers as
    // well as between records, and the last round delivers a single piece.
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      fake.files.files.clear();
      scoreBytes() = c.bytes;
      files.cut = cut;
      std::vector<ScoreRecord> recs;
      EXPECT_EQ(runProgramMain([&] { recs = readScores(); }), 0) << c.what << " cut at " << cut;
      EXPECT_EQ(encodeScores(recs), c.records) << c.what << " cut at " << cut;
      // A piece that ends inside a record must not make a whole file count as torn; only the end
      // of the data decides that.
      EXPECT_EQ(fake.files.files.count("tolvo.dat.bad"), c.torn ? 1u : 0u) << c.what << " cut at " << cut;
    }
  }
}

// The month is held once: read with room for the caller the save adds, so
// that adding one never moves (and doubles) the whole list.
TEST_F(GameTest, TheRecordsReadHaveRoomForOneMore) {
  std::vector<ScoreRecord> month(500, newScoreRecord("SOMEONE", kToday));
  scoreBytes() = encodeScores(month);
  std::vector<ScoreRecord> recs = readScores();
  ASSERT_EQ(recs.size(), month.size());
  // Exactly one spare place: none would make the append reallocate, and more would hold memory for
  // nothing.
  EXPECT_EQ(recs.capacity(), recs.size() + 1);
  const ScoreRecord* before = recs.data();
  saveInto(recs, newScoreRecord("NEWCOMER", kToday));
  EXPECT_EQ(recs.size(), month.size() + 1);
  // The same address shows that the append did not move the list.
  EXPECT_EQ(recs.data(), before);
}

TEST(Encode, InPiecesTheFileIsTheSameBytes) {
  // No records, one, exactly a full piece, one more than that, and several pieces with a partial
  // last one: the counts where a lost tail or an extra empty piece would show.
  for (size_t count : {size_t{0}, size_t{1}, kRecordsPerPiece, kRecordsPerPiece + 1, 3 * kRecordsPerPiece + 7}) {
    std::vector<ScoreRecord> recs;
    for (size_t i = 0; i < count; ++i) recs.push_back(newScoreRecord("R" + std::to_string(i), kToday));
    std::string whole;
    int pieces = 0;
    encodeScoresTo(recs, [&](std::string_view piece) {
      ++pieces;
      EXPECT_LE(piece.size(), kRecordsPerPiece * ScoreRecord::kSize) << count;
      whole += piece;
    });
    EXPECT_EQ(whole, encodeScores(recs)) << count;
    // A division rounded up: no records give no piece, a full piece gives one, and one record more
    // gives two.
    EXPECT_EQ(pieces, static_cast<int>((count + kRecordsPerPiece - 1) / kRecordsPerPiece)) << count;
  }
}

// The copy takes the first free name, here .2. The five torn bytes hold no whole record, so the
// save starts from a fresh pair, and a score of 4 beats the 0 there and becomes the all-time best
// too.
TEST_F(GameTest, AnEarlierTornCopyIsNeverOverwritten) {
  fake.files.files["tolvo.dat.bad"] = "first";
  fake.files.files["tolvo.dat.bad.1"] = "second";
  scoreBytes() = "third";
  gameState().playerName = "JOHN SMITH";
  gameState().score = 4;
  EXPECT_EQ(runProgramMain(saveScores), 0);
  EXPECT_EQ(fake.files.files["tolvo.dat.bad"], "first");
  EXPECT_EQ(fake.files.files["tolvo.dat.bad.1"], "second");
  EXPECT_EQ(fake.files.files["tolvo.dat.bad.2"], "third");
  EXPECT_EQ(scoreBytes(), fileBytes({{"JOHN SMITH", kToday, 3, 4}, {"NoOneYet", kToday, 0, 0},
                                     {"JOHN SMITH", kToday, 3, 4}}));
}

// The file is read up to its largest size only, and never grows past it.
TEST_F(GameTest, TheFileHoldsAtMost65535Records) {
  // The limit counts the two head records as well. A save by a caller who is not in the full file
  // must leave its size as it was.
  std::vector<ScoreRecord> recs(ScoreFile::kMaxRecords, newScoreRecord("SOMEONE", kToday));
  scoreBytes() = encodeScores(recs);
  gameState().playerName = "JOHN SMITH";
  gameState().score = 5;
  EXPECT_EQ(runProgramMain(saveScores), 0);
  EXPECT_EQ(scoreBytes().size(), ScoreFile::kMaxRecords * ScoreRecord::kSize);
  // One record over the limit: opening ends with EFBIG, and the file is neither cut down nor
  // rewritten.
  recs.push_back(recs.back());
  scoreBytes() = encodeScores(recs);
  EXPECT_EQ(runProgramMain(openScoreFile), EFBIG);
  EXPECT_EQ(scoreBytes(), encodeScores(recs));
}

TEST_F(GameTest, AFailedSaveEndsWithTheErrorAndKeepsTheOldFile) {
  const std::string before = fileBytes({{"NoOneYet", kToday, 0, 0}, {"NoOneYet", kToday, 0, 0}});
  scoreBytes() = before;
  gameState().playerName = "JOHN SMITH";
  gameState().score = 7;
  fake.files.failWrites = ENOSPC;
  EXPECT_EQ(runProgramMain([] { saveScores(); }), ENOSPC);
  EXPECT_EQ(scoreBytes(), before);
}

// 32700 + 100 is 32800, too large for int16_t, so the score stops at 32767 instead of wrapping to
// a negative number. Sums that fit pass unchanged, negative ones included.
TEST_F(GameTest, TheScoreIsHeldAtTheLargestStorableValue) {
  struct Case {
    int start, points, expected;
  } cases[] = {{32666, 100, 32766}, {32700, 100, 32767}, {32767, 1, 32767}, {-5, 1, -4}};
  for (const Case& c : cases) {
    gameState().score = static_cast<int16_t>(c.start);
    addScore(c.points);
    EXPECT_EQ(gameState().score, c.expected) << c.start << " + " << c.points;
  }
}

// A file system that keeps a copy of the score file after every operation,
// as a kill at that moment would leave it.
class SnapshotFiles : public ForwardingFileSystem {
 public:
  explicit SnapshotFiles(FakeFileSystem& inner) : ForwardingFileSystem(inner), fake_(inner) {}
  // Each override here forwards first and copies afterwards, so a snapshot shows the score file as
  // that operation left it.
  void writeFile(const std::string& n, std::string_view d) override {
    inner_.writeFile(n, d);
    snap();
  }
  void replaceFile(const std::string& n, std::string_view d) override {
    inner_.replaceFile(n, d);
    snap();
  }
  bool createExclusive(const std::string& n, std::string_view d) override {
    bool ok = inner_.createExclusive(n, d);
    snap();
    return ok;
  }
  void removeFile(const std::string& n) override {
    inner_.removeFile(n);
    snap();
  }
  std::vector<std::string> snapshots;
  int writesOfScoreFile = 0;

 private:
  // Indexing a name that is not there yields an empty string, so a moment without the score file
  // becomes a snapshot that matches neither the old nor the new file.
  void snap() { snapshots.push_back(fake_.files["tolvo.dat"]); }
  // The same object as inner_, kept under its own type to reach the stored files.
  FakeFileSystem& fake_;
};

// A score of 95 beats the best of 50 and climbs past 90 and 80, so one save changes the first
// record, the caller's own and the order. A half-finished write would match neither version.
TEST_F(GameTest, AKillAtAnyPointOfASaveLeavesTheOldOrTheNewFile) {
  const std::string before =
      fileBytes({{"BEST", "01-01-2026", 0, 50}, {"LAST", "11-01-2026", 0, 9}, {"A", "12-01-2026", 1, 90},
                 {"B", "12-01-2026", 1, 80}, {"JOHN SMITH", "12-01-2026", 2, 10}});
  scoreBytes() = before;
  SnapshotFiles files(fake.files);
  {
    ScopedPlatform withSnapshots(fake.with({.files = &files}));
    gameState().playerName = "JOHN SMITH";
    gameState().turnsLeft = 4;
    loadPlayerRecord();
    gameState().score = 95;
    saveScores();
  }
  const std::string after = scoreBytes();
  // If the save changed nothing, the comparison below would prove nothing.
  ASSERT_NE(after, before);
  for (const std::string& s : files.snapshots) EXPECT_TRUE(s == before || s == after);
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

// The score file is there but cannot be read (no read permission, or a
// directory of that name): it exists for every test but opening it.
class UnreadableScoreFile : public ForwardingFileSystem {
 public:
  UnreadableScoreFile(FakeFileSystem& inner, int error) : ForwardingFileSystem(inner), error_(error) {}
  // Other names pass through, so the rest of the run's files behave as usual. The error pointer
  // may be null.
  std::optional<std::string> tryReadFile(const std::string& n, int* e, size_t max) override {
    if (n != "tolvo.dat") return inner_.tryReadFile(n, e, max);
    if (e) *e = error_;
    return std::nullopt;
  }
  using ForwardingFileSystem::exists;
  // The score file is reported as absent although its bytes are there, so code that went by
  // exists() would take it for missing and create a new one in its place.
  bool exists(const std::string& n, Spelling s) override { return n != "tolvo.dat" && inner_.exists(n, s); }

 private:
  int error_;
};

// The error from the read must come out as the run's result. Treating the file as missing or torn
// would replace its bytes, which the last check rules out.
TEST_F(GameTest, AScoreFileThatCannotBeReadEndsTheRunAndIsKept) {
  const std::string before =
      fileBytes({{"BEST", "01-01-2026", 0, 500}, {"LAST", "11-01-2026", 0, 9}, {"A", kToday, 1, 90}});
  for (int error : {EACCES, EISDIR}) {
    scoreBytes() = before;
    UnreadableScoreFile files(fake.files, error);
    int code = 0;
    {
      ScopedPlatform withUnreadable(fake.with({.files = &files}));
      code = runProgramMain(openScoreFile);
    }
    EXPECT_EQ(code, error);
    EXPECT_EQ(scoreBytes(), before);
  }
}

}  // namespace
}  // namespace tolvo
