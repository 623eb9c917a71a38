/*
 * Feeds byte streams to the ANSI emulator and compares the cells, the cursor, the text attribute
 * and the parser state they leave behind. A table of cases pins down single behaviours; later
 * tests feed one long stream in different pieces and compare the results. Each write goes through
 * a newly built emulator, so whatever must last from one write to the next, such as a half-read
 * sequence, bold or the tune settings, has to live in ansiState(), musicSettings() or the screen.
 * That is why a stream is replayed only after resetAllState() and on a new screen.
 */
#include "console/ansi.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/music.h"
#include "support/doortest.h"

// A macro and not a constant, so that it joins neighbouring literals. Standing apart also ends the
// hex escape: in one literal, ESC followed by the letter b would be read as the single escape 1bb,
// which does not fit a char.
#define E "\x1b"

namespace tolvo {
namespace {

// Expected text on one row, in screen coordinates counted from 1, so a run can look at row 25
// below the window. A run does not wrap: 78 blanks from column 3 end exactly at column 80.
struct CellRun {
  int col, row;
  std::string text;
  int attr = -1;  // every cell of the run, when given
};

struct AnsiCase {
  const char* name;
  std::string input;  // fed whole, and split at every byte
  int x, y;           // cursor afterwards, window-relative
  int attr;           // text attribute afterwards
  std::vector<CellRun> cells = {};
  std::string prefix = "";  // fed whole before the input
  std::function<void(TextScreen&)> setup = nullptr;
  int blink = -1;  // the shared blink flag afterwards, when given
};

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// The limit of 255 counts from the [ and leaves out the ESC. [ with 251 semicolons and 31m is 255
// characters and runs. With 252 semicolons the 255 are used up before the m, so they are written
// out, 80 + 80 + 80 + 15 cells on rows 1 to 4; the m is not shown and X lands on row 5.
const std::vector<AnsiCase>& cases() {
  // Attributes hold the foreground in the low four bits (8 is brightness), the background in the
  // next three and blink in the top bit. So 1;33 over 0x17 gives 0x1E: yellow 6 plus 8, the blue
  // background kept. Moves past an edge are dropped, not shortened: 20C from column 70 would reach
  // 90 and leaves the cursor at 70, while 10C reaches 80. Downwards the limit is row 25, even when
  // the window has 49 rows.
  static const std::vector<AnsiCase> table = {
      {"plain text is written at the cursor", "Hi", 3, 1, 0x07, {{1, 1, "Hi", 0x07}}},
      {"BS, CR, LF and BEL are left to the screen", "ab\bc\r\nd", 2, 2, 0x07,
       {{1, 1, "ac "}, {1, 2, "d"}}},
      {"Ctrl-N outside a sequence is a glyph", "\x0e", 2, 1, 0x07, {{1, 1, "\x0e"}}},
      {"0;1;33 shows a yellow X on black", E "[0;1;33mX", 2, 1, 0x0E, {{1, 1, "X", 0x0E}}, "",
       [](TextScreen& s) { s.setTextAttr(0x17); }},
      {"1;33 keeps the background", E "[1;33mX", 2, 1, 0x1E, {{1, 1, "X", 0x1E}}, "",
       [](TextScreen& s) { s.setTextAttr(0x17); }},
      {"0 gives light grey on black", E "[0m", 1, 1, 0x07, {}, "",
       [](TextScreen& s) { s.setTextAttr(0x9E); }, 0},
      {"no parameter turns the current colour bright", E "[m", 1, 1, 0x0A, {}, E "[32m"},
      {"1 turns the current colour bright", E "[1m", 1, 1, 0x49, {}, E "[0;34;41m"},
      {"0;1;5 ends bright white, not blinking, with the blink flag left on", E "[0;1;5m", 1, 1,
       0x0F, {}, E "[32m", nullptr, 1},
      {"5 alone changes nothing until the next colour blinks", E "[5ma" E "[33mb", 3, 1, 0x86,
       {{1, 1, "a", 0x07}, {2, 1, "b", 0x86}}},
      {"0;5 blinks light grey", E "[0;5m", 1, 1, 0x87, {}, E "[32m"},
      {"0;44 is light grey on blue", E "[0;44m", 1, 1, 0x17, {}, E "[32m"},
      {"0;31 is red on black", E "[0;31m", 1, 1, 0x04, {}, E "[44m"},
      {"with bold off 44 changes only the background", E "[44m", 1, 1, 0x12, {}, E "[32m"},
      {"bold lasts into the next sequence", E "[1m" E "[32m", 1, 1, 0x0A},
      {"a blinking colour is the colour plus 128", E "[5;31m", 1, 1, 0x84, {}, "", nullptr, 1},
      {"2J clears the window and keeps the colour", E "[2J", 1, 1, 0x02,
       {{1, 1, "   "}, {1, 25, "S"}}, E "[32mabc"},
      {"J without a parameter brightens the colour", E "[J", 4, 1, 0x0F, {{1, 1, "abc"}}, "abc"},
      {"0J resets the colours", E "[0J", 1, 1, 0x07, {}, E "[1;33;44m"},
      {"an unknown parameter is ignored", E "[99;7;31m", 1, 1, 0x04},
      {"a third digit starts a new parameter", E "[313m", 1, 1, 0x04},
      {"10;20H moves to row 10 column 20", E "[10;20H", 20, 10, 0x07},
      {"H alone moves home", E "[H", 1, 1, 0x07, {}, E "[5;5H"},
      {";5H moves to row 1 column 5", E "[;5H", 5, 1, 0x07},
      {"f positions like H", E "[3;4f", 4, 3, 0x07},
      {"a position outside the window leaves the cursor", E "[25;1H", 3, 3, 0x07, {}, E "[3;3H"},
      {"20C at column 70 does nothing", E "[20C", 70, 1, 0x07, {}, E "[1;70H"},
      {"10C at column 70 moves to column 80", E "[10C", 80, 1, 0x07, {}, E "[1;70H"},
      {"C without a count moves one", E "[C", 2, 1, 0x07},
      {"0C moves none", E "[0C", 1, 1, 0x07},
      {"12C moves twelve", E "[12C", 13, 1, 0x07},
      {"4A from row 5 reaches row 1", E "[4A", 1, 1, 0x07, {}, E "[5;1H"},
      {"5A from row 5 does nothing", E "[5A", 1, 5, 0x07, {}, E "[5;1H"},
      {"4D from column 5 reaches column 1", E "[4D", 1, 1, 0x07, {}, E "[1;5H"},
      {"5D from column 5 does nothing", E "[5D", 5, 1, 0x07, {}, E "[1;5H"},
      {"5B from row 20 reaches row 25 of a tall window", E "[5B", 1, 25, 0x07, {}, E "[20;1H",
       [](TextScreen& s) { s.setRows(50); s.setWindow(1, 49); }},
      {"6B from row 20 does nothing even in a tall window", E "[6B", 1, 20, 0x07, {}, E "[20;1H",
       [](TextScreen& s) { s.setRows(50); s.setWindow(1, 49); }},
      {"s, output, u returns to the saved place", E "[3;7H" E "[sxyz" E "[u", 7, 3, 0x07,
       {{7, 3, "xyz"}}},
      {"u before any save leaves the cursor", E "[u", 3, 1, 0x07, {}, "ab"},
      {"K clears to the end of the line in the current colour", E "[1;3H" E "[44m" E "[K", 3, 1,
       0x17, {{1, 1, "ab", 0x07}, {3, 1, repeat(' ', 78), 0x17}}, "abcdef"},
      {"k ignores its parameter", E "[1;3H" E "[2k", 3, 1, 0x07, {{1, 1, "ab    "}}, "abcdef"},
      {"ESC then x shows the ESC glyph and nothing for the x", "a" E "xb", 4, 1, 0x07,
       {{1, 1, "a" E "b"}}},
      {"an abandoned sequence clears bold and blink", E "[1;5m" E "x" E "[31m", 2, 1, 0x04,
       {{1, 1, E, 0x0F}}, "", nullptr, 0},
      {"ESC ESC [ still starts one sequence", E E "[31mX", 2, 1, 0x04, {{1, 1, "X"}}},
      {"text collected before an ESC stays", E "[44;3" E "[1m", 1, 1, 0x1F},
      {"a form feed inside a sequence clears the screen and the sequence goes on",
       E "[1\f;31mX", 2, 1, 0x0C, {{1, 1, "X", 0x0C}, {2, 1, "  "}, {1, 2, "   "}}, "abc\r\ndef"},
      {"a form feed right after ESC keeps the ESC pending", E "\f[32mX", 2, 1, 0x02,
       {{1, 1, "X  "}}, "abc"},
      {"a form feed outside a sequence clears and homes", "\fX", 2, 1, 0x07,
       {{1, 1, "X  "}, {5, 5, "   "}, {1, 25, "S"}}, E "[5;5Habc"},
      {"a tab writes blanks to the next multiple of 8", "a\tb", 9, 1, 0x07,
       {{1, 1, "a      b"}}},
      {"a tab on a stop goes to the next stop", "\t", 16, 1, 0x17, {{8, 1, repeat(' ', 8), 0x17}},
       E "[44m" E "[1;8H"},
      {"a tab at column 80 wraps and goes on to column 8", "\tx", 9, 2, 0x07,
       {{80, 1, " "}, {1, 2, "       x"}}, E "[1;80H"},
      {"a tab inside a sequence writes blanks and the sequence goes on", E "[3\t2mX", 9, 1, 0x02,
       {{8, 1, "X", 0x02}}},
      {"a CR inside a sequence drops it and is not shown", "ab" E "[3\r2mX", 6, 1, 0x07,
       {{1, 1, "ab2mX"}}},
      {"a sequence of 255 characters ending on a final character runs",
       E "[" + repeat(';', 251) + "31mX", 2, 1, 0x04, {{1, 1, "X", 0x04}}},
      {"a sequence cut at 255 is written out with a line end",
       E "[" + repeat(';', 252) + "31mX", 2, 5, 0x07,
       {{1, 1, "[" + repeat(';', 79)}, {1, 4, repeat(';', 13) + "31 "}, {1, 5, "X"}}},
      {"a tune shows nothing", E "[MT200e\x0eX", 2, 1, 0x07, {{1, 1, "X "}}},
  };
  return table;
}

// The emulator on a platform's screen, its tunes on that platform's speaker.
AnsiEmulator emulatorOn(FakePlatform& p) {
  // State and settings come from the shared accessors, while screen, speaker and clock come from
  // p. Two emulators made one after the other on the same platform therefore carry on with the
  // same sequence, which the split tests depend on.
  return AnsiEmulator(ansiState(), p.screen, MusicPlayer(musicSettings(), p.speaker, p.clock));
}

class AnsiTest : public DoorTest {
 protected:
  void ansiWrite(std::string_view text) { emulatorOn(fake).write(text); }

  // Brings everything back to the same start before each way of feeding a case. The prefix is fed
  // whole here, so the splits made by the test fall in the input alone.
  void fresh(const AnsiCase& c) {
    resetAllState();
    fake.screen = TextScreen{};
    // A marker on row 25, just below the window. Cases that clear the screen expect it to be still
    // there, which shows that the clear stayed inside the window.
    fake.screen.setCell(1, 25, Cell{'S', 0x70});
    fake.screen.setWindow(1, 24);
    if (c.setup) c.setup(fake.screen);
    ansiWrite(c.prefix);
  }

  void check(const AnsiCase& c, const std::string& how) {
    const TextScreen& s = fake.screen;
    std::string what = std::string(c.name) + " (" + how + ")";
    EXPECT_EQ(s.whereX(), c.x) << what;
    EXPECT_EQ(s.whereY(), c.y) << what;
    EXPECT_EQ(s.textAttr(), c.attr) << what;
    for (const CellRun& run : c.cells)
      for (size_t i = 0; i < run.text.size(); ++i) {
        const Cell& cell = s.cell(run.col + static_cast<int>(i), run.row);
        EXPECT_EQ(cell.ch, static_cast<uint8_t>(run.text[i])) << what << " cell " << i;
        if (run.attr >= 0) {
          EXPECT_EQ(cell.attr, run.attr) << what << " cell " << i;
        }
      }
    // Checked apart from the attribute because the two can differ: 0;1;5 ends with 0x0F, which
    // does not blink, yet the flag is on for the next colour.
    if (c.blink >= 0) {
      EXPECT_EQ(ansiState().colours.blinkOn, c.blink == 1) << what;
    }
    EXPECT_FALSE(ansiState().inEscape()) << what;
  }
};

// An input of n bytes is run n + 1 times: whole, cut at its n - 1 inner points, and one byte at a
// time. ESC [ 0 m has 4 bytes and gives 5 runs.
TEST_F(AnsiTest, CasesWholeAndSplitAtEveryByte) {
  for (const AnsiCase& c : cases()) {
    fresh(c);
    ansiWrite(c.input);
    check(c, "whole");
    for (size_t at = 1; at < c.input.size(); ++at) {
      fresh(c);
      ansiWrite(std::string_view(c.input).substr(0, at));
      ansiWrite(std::string_view(c.input).substr(at));
      check(c, "split at " + std::to_string(at));
    }
    fresh(c);
    for (char b : c.input) ansiWrite(std::string_view(&b, 1));
    check(c, "byte by byte");
  }
}

// Turning colour off in the configuration must not change what a sequence does: 31 gives 4, bold
// adds 8 and 44 adds 0x10, together 0x1C.
TEST_F(AnsiTest, ColoursIgnoreMono) {
  doorConfig().color = false;
  ansiWrite(E "[1;31;44m");
  EXPECT_EQ(fake.screen.textAttr(), 0x1C);
}

// The tune is 5 bytes, so the splits 0 to 5 include an empty first and an empty last piece. Both
// pieces use the same p, which gathers the speaker events and delays; a new p per split keeps the
// counts from adding up.
TEST_F(AnsiTest, TuneGoesToThePlayerWithoutItsLeadAndEnd) {
  const std::string tune = E "[Me\x0e";
  for (size_t at = 0; at <= tune.size(); ++at) {
    resetAllState();
    FakePlatform p;
    emulatorOn(p).write(std::string_view(tune).substr(0, at));
    emulatorOn(p).write(std::string_view(tune).substr(at));
    ASSERT_EQ(p.speaker.events().size(), 3u) << "split at " << at;
    EXPECT_EQ(p.speaker.events()[0].hz, 1248);
    EXPECT_EQ(p.clock.delays(), (std::vector<int>{437, 62})) << "split at " << at;
  }
}

// Leaves bold and blink on and a sequence open, then resets. The colour on the screen stays at
// 0x8A (green 2, bright 8, blink 0x80), but 33 afterwards gives a plain 0x06, so the modes no
// longer take part.
TEST_F(AnsiTest, ResetClearsTheSequenceAndTheModesButKeepsTheColour) {
  ansiWrite(E "[1;5;32m" E "[4");
  musicSettings().octave = 2;
  emulatorOn(fake).reset();
  EXPECT_FALSE(ansiState().inEscape());
  EXPECT_EQ(ansiState().sequence, "");
  EXPECT_FALSE(ansiState().colours.bold);
  EXPECT_FALSE(ansiState().colours.blinkOn);
  EXPECT_EQ(musicSettings().octave, 4);
  EXPECT_EQ(fake.screen.textAttr(), 0x8A);
  ansiWrite("m" E "[33m");  // the cut-off "[4" is gone: "m" is text
  EXPECT_EQ(fake.screen.cell(1, 1).ch, 'm');
  EXPECT_EQ(fake.screen.textAttr(), 0x06);
}

// Streams rich in the bytes the emulator cares about, fed whole and in random
// pieces or byte by byte: the cursor stays in the window, the sequence within its bound, the
// status row untouched, and both ways end on the same screen.
TEST_F(AnsiTest, RandomStreamsKeepTheScreenConsistent) {
  // Repeated bytes raise their chance: ESC and [ stand here three times and the semicolon twice,
  // so that many sequences get started and go on for a while.
  static const char alphabet[] = "\x1b\x1b\x1b[[[;;0123456789ABCDHJKfkmsuMTLON\x0e\r\n\b\a\t\f x\xdb";
  std::mt19937 rng(20261222);
  // Both ends are included, so the last index is the array size less 1 for the closing NUL and
  // less 1 more.
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
  for (int round = 0; round < 300; ++round) {
    std::string stream;
    // At least 1, because the insert below takes a remainder by the stream's size.
    size_t length = 1 + rng() % 2000;
    for (size_t i = 0; i < length; ++i)
      stream += rng() % 8 == 0 ? static_cast<char>(rng() % 256) : alphabet[pick(rng)];
    if (round % 10 == 0) stream.insert(rng() % stream.size(), E "[" + repeat('1', 300) + "m");
    bool tall = round % 3 == 0;

    auto start = [&] {
      resetAllState();
      fake.screen = TextScreen(tall ? 50 : 25);
      fake.screen.setCell(1, tall ? 50 : 25, Cell{'S', 0x70});
      fake.screen.setWindow(1, tall ? 49 : 24);
    };
    // A failed ASSERT leaves only this lambda, so the round goes on with its next step.
    auto consistent = [&](const char* how) {
      const TextScreen& s = fake.screen;
      ASSERT_GE(s.whereX(), 1) << how << " round " << round;
      ASSERT_LE(s.whereX(), 80) << how << " round " << round;
      ASSERT_GE(s.whereY(), 1) << how << " round " << round;
      ASSERT_LE(s.whereY(), s.windowHeight()) << how << " round " << round;
      ASSERT_LE(ansiState().sequence.size(), 255u) << how << " round " << round;
      ASSERT_EQ(s.cell(1, s.rows()).ch, 'S') << how << " round " << round;
    };

    start();
    ansiWrite(stream);
    consistent("whole");
    TextScreen whole = fake.screen;
    AnsiState wholeState = ansiState();

    start();
    for (size_t at = 0; at < stream.size();) {
      // Odd rounds go byte by byte, even ones in pieces of 1 to 40 bytes, cut at the end of the
      // stream. A piece has at least 1 byte, so the loop ends.
      size_t piece = round % 2 ? 1 : std::min(stream.size() - at, 1 + rng() % 40);
      ansiWrite(std::string_view(stream).substr(at, piece));
      at += piece;
      consistent("pieces");
    }
    for (int row = 1; row <= whole.rows(); ++row)
      for (int col = 1; col <= 80; ++col)
        ASSERT_EQ(fake.screen.cell(col, row), whole.cell(col, row))
            << "round " << round << " at " << col << "," << row;
    EXPECT_EQ(fake.screen.whereX(), whole.whereX()) << "round " << round;
    EXPECT_EQ(fake.screen.whereY(), whole.whereY()) << "round " << round;
    EXPECT_EQ(fake.screen.textAttr(), whole.textAttr()) << "round " << round;
    EXPECT_EQ(ansiState().sequence, wholeState.sequence) << "round " << round;
    EXPECT_EQ(ansiState().colours.bold, wholeState.colours.bold) << "round " << round;
    EXPECT_EQ(ansiState().colours.blinkOn, wholeState.colours.blinkOn) << "round " << round;
  }
}

// Streams as the door's screens and ANSI art send them: colour commands of
// every kind (reset, bold, blink, backgrounds, several at once, long ones,
// the clear), runs of glyphs of every length up to past a word, cursor
// moves, line ends at any column.  Fed whole they take the quick ways (a
// run stored a word at a time, a colour command looked up); byte by byte
// they cannot: both must end on the same screen and the same state.
TEST_F(AnsiTest, BbsStreamsTakeTheQuickWaysToTheSameScreen) {
  // Besides plain commands there are leading zeros, a three-digit 034, which splits into 03 and 4,
  // an unknown 07 and a J that brightens the colour, so the quick ways have to agree with the slow
  // one on odd input too.
  static const char* commands[] = {
      E "[0m",        E "[1m",      E "[5m",         E "[0;1;33m",       E "[1;37;44m", E "[36m",
      E "[0;31;40m",  E "[44m",     E "[0;5;35;42m", E "[m",             E "[J",        E "[2J",
      E "[1;5;32m",   E "[0;30;47m", E "[01;034m",   E "[0;1;5;33;41;37m", E "[07m",      E "[34;1m",
      E "[0;1;34;46;5;31;42;0;1;33m", E "[12;40H",   E "[K",             E "[3C",       E "[s",
      E "[u",         E "[2A",      E "[1;1f",       E "[x"};
  // Unsigned, since values such as 0xDB do not fit a signed char and would not compile in this
  // list.
  static const unsigned char glyphs[] = {0xDB, 0xB0, 0xB1, 0xB2, 0xDC, 0xDF, 'A', 'z', ' ', '7', 0x0E, 0x1A};
  std::mt19937 rng(25252);
  for (int round = 0; round < 200; ++round) {
    std::string stream;
    while (stream.size() < 3000) {
      stream += commands[rng() % std::size(commands)];
      for (size_t run = rng() % 13; run > 0; --run)
        stream += static_cast<char>(glyphs[rng() % std::size(glyphs)]);
      if (rng() % 9 == 0) stream += "\r\n";
    }
    auto start = [&] {
      resetAllState();
      fake.screen = TextScreen(25);
      fake.screen.setWindow(1, 24);
    };
    start();
    ansiWrite(stream);
    TextScreen whole = fake.screen;
    AnsiState wholeState = ansiState();
    start();
    for (char c : stream) ansiWrite(std::string_view(&c, 1));
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        ASSERT_EQ(fake.screen.cell(col, row), whole.cell(col, row))
            << "round " << round << " at " << col << "," << row;
    EXPECT_EQ(fake.screen.whereX(), whole.whereX()) << "round " << round;
    EXPECT_EQ(fake.screen.whereY(), whole.whereY()) << "round " << round;
    EXPECT_EQ(fake.screen.textAttr(), whole.textAttr()) << "round " << round;
    // Equal attributes can hide different flags that would show only at the next colour, so the
    // flags are compared themselves. In one vector, a failure prints them together.
    const AnsiColours &got = ansiState().colours, &want = wholeState.colours;
    EXPECT_EQ(std::vector<int>({got.blinkOn, got.bold, got.resetSeen, got.anyAttribute, got.foreSet,
                                got.backSet, got.lastAnsiFore}),
              std::vector<int>({want.blinkOn, want.bold, want.resetSeen, want.anyAttribute, want.foreSet,
                                want.backSet, want.lastAnsiFore}))
        << "round " << round;
    EXPECT_EQ(ansiState().sequence, wholeState.sequence) << "round " << round;
    EXPECT_EQ(ansiState().savedColumn, wholeState.savedColumn) << "round " << round;
    EXPECT_EQ(ansiState().savedRow, wholeState.savedRow) << "round " << round;
  }
}

}  // namespace
}  // namespace tolvo
