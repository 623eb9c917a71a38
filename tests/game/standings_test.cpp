/*
 * Checks the score listings made from one list of records: the plain and ANSI bulletins, the HTML
 * page and the standings screen sent to a caller. The whole-text builders are compared with
 * literal bytes or searched for expected parts; the piecewise writers are then held to the same
 * output, with limits on how long a piece may be and where it may end. The GameTest cases go
 * through the fake files, port and keyboard instead, and check which files are written, which
 * error ends the run, what is sent and where a long list pauses.
 */
#include <cstring>

#include "gametest.h"
#include "support/strictutf8.h"

namespace tolvo {
namespace {

// The cases lie on both sides of the first comma, 999 and 1000, and go up to the largest int32_t,
// which needs three commas.
TEST(WithCommas, GroupsOfThreeFromTheRight) {
  struct Case {
    int32_t value;
    const char* text;
  } cases[] = {{0, "0"},         {999, "999"},           {1000, "1,000"},      {1500, "1,500"},
               {1234567, "1,234,567"}, {-123, "-,123"},  {-1234, "-1,234"},
               {2147483647, "2,147,483,647"}};
  for (const Case& c : cases) EXPECT_EQ(withCommas(c.value), c.text) << c.value;
}

// Fills the name field completely, so a row has no padding left between name and score.
const std::string kName35(35, 'N');

// The first two rows are the head records, without which decodeScores refuses the bytes. withMonth
// adds the monthly rows, already in score order.
std::vector<ScoreRecord> sample(bool withMonth) {
  std::vector<Rec> recs = {{"JOHN SMITH", "12-01-2026", 2, 1500}, {"NoOneYet", "11-01-2026", 0, 0}};
  if (withMonth) {
    recs.push_back({"JOHN SMITH", "12-01-2026", 2, 1500});
    recs.push_back({kName35, "12-02-2026", 0, 7});
  }
  std::vector<ScoreRecord> out;
  EXPECT_TRUE(decodeScores(fileBytes(recs), out));
  return out;
}

// Names are padded to 35 columns: JOHN SMITH is followed by 25 blanks, while the 35 Ns get none
// and the 7 follows directly. The all-time best is listed again among the monthly rows because it
// has a record in both places.
TEST(Bulletins, ThePlainBulletinIsTheseBytes) {
  const std::string expected =
      " \r\n"
      "                    Tolvo standings\r\n"
      " \r\n"
      "               The all time top Bingo score is:\r\n"
      "          JOHN SMITH with a score of 1,500 on 12-01-2026\r\n"
      "\r\n"
      "               Last Months Top Bingo score was:\r\n"
      "          NoOneYet with a score of 0 on 11-01-2026\r\n"
      "\r\n"
      "               This months scores are:\r\n"
      "          Date:       Name:                              Score:\r\n"
      "          12-01-2026  JOHN SMITH                         1,500\r\n"
      "          12-02-2026  " + kName35 + "7\r\n"
      "\r\n";
  EXPECT_EQ(bulletinText(sample(true), false), expected);
}

// With the escape codes taken out this is the plain bulletin, byte for byte. The code before the
// last line end resets the colours, so they do not carry over into whatever is displayed next.
TEST(Bulletins, TheAnsiBulletinIsTheseBytes) {
  const std::string expected =
      " \r\n"
      "\x1b[0;1;33m                    Tolvo standings\r\n"
      " \r\n"
      "\x1b[32m               The all time top Bingo score is:\r\n"
      "\x1b[31m          JOHN SMITH\x1b[37m with a score of \x1b[35m1,500\x1b[37m on \x1b[33m12-01-2026\r\n"
      "\r\n"
      "\x1b[32m               Last Months Top Bingo score was:\r\n"
      "\x1b[31m          NoOneYet\x1b[37m with a score of \x1b[35m0\x1b[37m on \x1b[33m11-01-2026\r\n"
      "\r\n"
      "\x1b[32m               This months scores are:\r\n"
      "\x1b[36m          Date:       Name:                              Score:\r\n"
      "\x1b[33m          12-01-2026\x1b[31m  JOHN SMITH                         \x1b[35m1,500\r\n"
      "\x1b[33m          12-02-2026\x1b[31m  " + kName35 + "\x1b[35m7\r\n"
      "\x1b[0m\r\n";
  EXPECT_EQ(bulletinText(sample(true), true), expected);
}

TEST(Bulletins, WithNoMonthlyRecordsTheyEndAfterTheHeadings) {
  std::string plain = bulletinText(sample(false), false);
  // 67 is the heading line's 63 characters, its line end and the empty line after it, two bytes
  // each.
  EXPECT_EQ(plain.substr(plain.size() - 67),
            "          Date:       Name:                              Score:\r\n\r\n");
  std::string ansi = bulletinText(sample(false), true);
  // 14 is made up of Score: with its line end (8), the colour reset (4) and the final line end
  // (2).
  EXPECT_EQ(ansi.substr(ansi.size() - 14), "Score:\r\n\x1b[0m\r\n");
}

// A month long enough for several pieces, each cut after a whole line.
TEST(Bulletins, InPiecesTheyAreTheSameBytes) {
  std::vector<ScoreRecord> recs = sample(true);
  for (int i = 0; i < 3000; ++i) recs.push_back(newScoreRecord("CALLER " + std::to_string(i), "12-03-2026"));
  for (bool ansi : {false, true}) {
    std::string whole;
    int pieces = 0;
    bulletinPieces(recs, ansi, [&](std::string_view piece) {
      ++pieces;
      // A piece may pass kBulletinPiece by less than 128 bytes, which leaves room to finish a line
      // instead of cutting it.
      EXPECT_LT(piece.size(), kBulletinPiece + 128) << ansi;
      EXPECT_TRUE(piece.size() >= 2 && piece.substr(piece.size() - 2) == "\r\n") << ansi;
      whole += piece;
    });
    // At least three pieces, so that one which is neither the first nor the last is covered too.
    EXPECT_GT(pieces, 2) << ansi;
    EXPECT_EQ(whole, bulletinText(recs, ansi)) << ansi;
  }
}

// The plain bulletin depends on the ANSI path: with ascPath alone nothing is written. The HTML
// page depends on its own path only.
TEST_F(GameTest, BulletinsAreWrittenOnlyWithAnAnsiPath) {
  struct Case {
    const char* what;
    std::string ansPath, ascPath, htmlPath;
    std::vector<std::string> files;
  } cases[] = {
      {"both paths", "tolvo.ans", "tolvo.asc", "", {"tolvo.ans", "tolvo.asc"}},
      {"no ANSBUL: nothing, even with ASCBUL", "", "tolvo.asc", "", {}},
      {"no ASCBUL: the ANSI one only", "tolvo.ans", "", "", {"tolvo.ans"}},
      {"all three", "tolvo.ans", "tolvo.asc", "tolvo.htm", {"tolvo.ans", "tolvo.asc", "tolvo.htm"}},
      {"HTMLBUL alone: the page needs no ANSI bulletin", "", "", "tolvo.htm", {"tolvo.htm"}},
  };
  for (const Case& c : cases) {
    fake.files.files.clear();
    // All three paths are set in each round, so none carries over from the case before.
    gameConfig().ansiBulletinPath = c.ansPath;
    gameConfig().asciiBulletinPath = c.ascPath;
    gameConfig().htmlBulletinPath = c.htmlPath;
    writeBulletins(sample(true));
    std::vector<std::string> written;
    // Collects whatever exists after the call, so an unexpected extra file fails the case as well
    // as a missing one.
    for (auto& [name, data] : fake.files.files) written.push_back(name);
    EXPECT_EQ(written, c.files) << c.what;
    if (!c.ansPath.empty()) {
      EXPECT_EQ(fake.files.files[c.ansPath], bulletinText(sample(true), true));
    }
    if (!c.htmlPath.empty()) {
      EXPECT_EQ(fake.files.files[c.htmlPath], htmlBulletinText(sample(true)));
    }
  }
}

// The web page: the bulletins' lines, in their order, as HTML text.
TEST(HtmlBulletin, HoldsWhatTheBulletinsHold) {
  const std::string page = htmlBulletinText(sample(true));
  const char* inOrder[] = {
      "<title>Tolvo standings</title>",
      "<h1>Tolvo standings</h1>",
      "<h2>The all time top Bingo score is:</h2>",
      "<span class=\"name\">JOHN SMITH</span> with a score of <span class=\"score\">1,500</span> on "
      "<span class=\"date\">12-01-2026</span>",
      "<h2>Last Months Top Bingo score was:</h2>",
      "<span class=\"name\">NoOneYet</span> with a score of <span class=\"score\">0</span>",
      "<h2>This months scores are:</h2>",
      "<th>Date</th><th>Name</th><th class=\"score\">Score</th>",
      "<tr><td class=\"date\">12-01-2026</td><td class=\"name\">JOHN SMITH</td>"
      "<td class=\"score\">1,500</td></tr>",
      "<td class=\"name\">NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN</td><td class=\"score\">7</td>",
      "</html>\n",
  };
  // Each search starts where the previous match ended, so the parts must appear in this order and
  // a repeated text, such as a name, cannot be matched twice at the same place.
  size_t at = 0;
  for (const char* part : inOrder) {
    size_t found = page.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << "\n" << page;
    at = found + std::strlen(part);
  }
  // The last part is the closing tag with its newline, so nothing may follow it.
  EXPECT_EQ(at, page.size());
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width"), std::string::npos);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  // The page must stand alone: it holds no script and no reference that would make a browser load
  // something else.
  for (const char* fetched : {"<script", "src=", "href=", "url(", "@import"})
    EXPECT_EQ(page.find(fetched), std::string::npos) << fetched;
  std::string empty = htmlBulletinText(sample(false));
  // Without monthly records the table is still there, with an empty body.
  EXPECT_NE(empty.find("<tbody>\n</tbody>"), std::string::npos) << empty;
}

// A name is code page 437 bytes that may hold anything: on the page it is
// its glyphs in UTF-8, never markup, never a control byte.
TEST(HtmlBulletin, NamesAreTextWhateverTheyHold) {
  // An ampersand is escaped even where it seems to begin an entity, so the name appears as it was
  // typed. Control bytes turn into blanks one for one: an escape sequence loses its ESC and the
  // rest stays as visible text.
  struct Case {
    const char* what;
    // Bytes from 80 hex up are code page 437, where 8E is an A with two dots. One literal below is
    // split after \x07 because the C that follows is a hex digit and would be read as part of the
    // escape.
    std::string name;
    std::string shown;
  } cases[] = {
      {"markup", "<SCRIPT>X</SCRIPT>", "&lt;SCRIPT&gt;X&lt;/SCRIPT&gt;"},
      {"an entity and quotes", "A&amp;\"B\" 'C'", "A&amp;amp;&quot;B&quot; &#39;C&#39;"},
      {"code page 437 letters", "J\x8ERGEN M\x9ALLER \xE1", "J\u00C4RGEN M\u00DCLLER \u00DF"},
      {"box drawing and the last byte", "\xC9\xCD\xBB\xFF", "\u2554\u2550\u2557\u00A0"},
      {"control bytes are blanks", "A\x1B[2JB\x01\x7F\x07" "C\rD", "A [2JB   C D"},
  };
  for (const Case& c : cases) {
    std::vector<ScoreRecord> recs = sample(false);
    // The name goes into a head record and a monthly record, as the page writes the two in
    // different places and both must escape it.
    recs[0].setName(c.name);
    recs.push_back(newScoreRecord(c.name, "12-03-2026"));
    const std::string page = htmlBulletinText(recs);
    EXPECT_NE(page.find("<span class=\"name\">" + c.shown + "</span>"), std::string::npos) << c.what;
    EXPECT_NE(page.find("<td class=\"name\">" + c.shown + "</td>"), std::string::npos) << c.what;
    EXPECT_TRUE(strictUtf8(page)) << c.what;
    // The cast is needed where char is signed: bytes of a multi-byte UTF-8 character would be
    // negative there and fail the comparison with 0x20.
    for (char b : page)
      EXPECT_TRUE(static_cast<uint8_t>(b) >= 0x20 || b == '\n') << c.what << ": byte " << int(b);
  }
}

TEST(HtmlBulletin, InPiecesItIsTheSamePage) {
  std::vector<ScoreRecord> recs = sample(true);
  // The < in each name grows when it is escaped, so the piece sizes are measured on rows longer
  // than their records.
  for (int i = 0; i < 3000; ++i) recs.push_back(newScoreRecord("CALLER <" + std::to_string(i), "12-03-2026"));
  std::string whole;
  int pieces = 0;
  htmlBulletinPieces(recs, [&](std::string_view piece) {
    ++pieces;
    EXPECT_LT(piece.size(), kBulletinPiece + 2048);
    EXPECT_EQ(piece.back(), '\n');
    whole += piece;
  });
  EXPECT_GT(pieces, 2);
  EXPECT_EQ(whole, htmlBulletinText(recs));
  // The last record added is on the page, so the final piece was not dropped, and its name is
  // escaped like the others.
  EXPECT_NE(whole.find("CALLER &lt;2999"), std::string::npos);
}

// The failed write is not passed over: its error becomes the result of the run.
TEST_F(GameTest, ABulletinThatCannotBeWrittenEndsWithItsError) {
  gameConfig().ansiBulletinPath = "tolvo.ans";
  fake.files.failWrites = EACCES;
  EXPECT_EQ(runProgramMain([] { writeBulletins(sample(true)); }), EACCES);
}

// The screen prints scores without commas, 1500 where the bulletins have 1,500. The monthly
// records are from December, the fake clock's month, so showing them causes no rollover and they
// appear as stored.
TEST_F(GameTest, TheStandingsScreenIsTheseBytes) {
  remoteAnsiCaller();
  scoreBytes() = fileBytes({{"JOHN SMITH", "12-01-2026", 2, 1500}, {"NoOneYet", "11-01-2026", 0, 0},
                            {"JOHN SMITH", "12-01-2026", 2, 1500}, {kName35, "12-02-2026", 0, 7}});
  // Discards what was sent during the setup, so that port.sent holds the standings screen alone.
  port.takeSent();
  showStandings();
  const std::string expected =
      "\r\n\f\r\n"
      "\x1b[1;37m               The AllTime High Score in Tolvo was by:\r\n"
      "\x1b[1;31m               JOHN SMITH\x1b[1;36m with a score of \x1b[1;32m1500\x1b[1;36m on "
      "\x1b[1;34m12-01-2026\r\n\r\n"
      "\x1b[1;37m               Last Months High Score in Tolvo was by:\r\n"
      "\x1b[1;31m               NoOneYet\x1b[1;36m with a score of \x1b[1;32m0\x1b[1;36m on "
      "\x1b[1;34m11-01-2026\r\n\r\n"
      "\x1b[1;37m               Current Scores in Tolvo are:\r\n"
      "\x1b[1;30m                  Date         Name                           Score\r\n"
      "\x1b[1;34m               12-01-2026\x1b[1;31m  JOHN SMITH" + std::string(25, ' ') +
      "\x1b[1;32m1500\r\n"
      "\x1b[1;34m               12-02-2026\x1b[1;31m  " + kName35 + "\x1b[1;32m7\r\n"
      "\r\n";
  EXPECT_EQ(port.sent, expected);
}

// The 40 rows and the headings pass 23 lines twice but stay short of a third time at 69. Two keys
// are typed to match: with fewer pauses one would be left over.
TEST_F(GameTest, ALongMonthListPausesEvery23Lines) {
  runtime().pauseEnabled = true;
  std::vector<Rec> recs = {{"A", "12-01-2026", 0, 0}, {"B", "12-01-2026", 0, 0}};
  for (int i = 0; i < 40; ++i) recs.push_back({"P" + std::to_string(i), "12-01-2026", 0, 40 - i});
  scoreBytes() = fileBytes(recs);
  fake.keyboard.type("xx");
  showStandings();
  EXPECT_TRUE(fake.keyboard.exhausted());  // two pauses, each took a key
}

}  // namespace
}  // namespace tolvo
