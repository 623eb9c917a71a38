/*
 * Drives the two translators between code page 437 and UTF-8, and the probe that decides which of
 * them a terminal speaks, as byte streams that may be cut anywhere. Tables pair an input with its
 * expected output, and the table tests feed it to a fresh object under each way of splitting it,
 * so bytes held from one call to the next must not change the result. Output goes through encode,
 * typed input through decode, and both helpers collect what successive calls append to one buffer.
 * The probe tests also follow what is passed on as keys and what the cursor replies decided.
 * strictUtf8 judges the encoder's output, so it is tested first.
 */
#include "platform/line/charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/strictutf8.h"

namespace tolvo {
namespace {

using namespace std::string_literals;

// The span only borrows the characters, so the string must outlive the call it is passed to; a
// temporary in the same expression does.
std::span<const uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Built from the iterators, so NUL bytes stay in the string and count in comparisons.
std::string text(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

// The input whole, in two pieces split at every byte boundary, and a byte at
// a time.
std::vector<std::vector<std::string>> everySplit(const std::string& whole) {
  std::vector<std::vector<std::string>> splits{{whole}};
  // Starts at 1 and stops before the end so that neither piece is empty: three bytes give 1+2 and
  // 2+1, besides the whole and the single bytes.
  for (size_t at = 1; at < whole.size(); ++at)
    splits.push_back({whole.substr(0, at), whole.substr(at)});
  std::vector<std::string> single;
  for (char c : whole) single.emplace_back(1, c);
  splits.push_back(single);
  return splits;
}

// Judges by the number of pieces alone, so the single bytes of a two-byte input are reported as
// "split at 1", which is the same split.
std::string describe(const std::vector<std::string>& reads) {
  if (reads.size() == 1) return "whole";
  if (reads.size() == 2) return "split at " + std::to_string(reads[0].size());
  return "a byte at a time";
}

TEST(StrictUtf8, TheTestsValidatorRejectsWhatItMust) {
  // One character of each length, one to four bytes. The rejected strings below cover cut-off
  // characters, a stray continuation byte, overlong forms, a surrogate, a value past U+10FFFF, a
  // byte that leads nothing and a lead followed by ASCII.
  EXPECT_TRUE(strictUtf8("a\xC3\xA4\xE2\x95\x90\xF0\x9F\x98\x80"));
  for (const char* bad : {"\xC3", "\xE2\x95", "\xA4", "\xC0\xAF", "\xE0\x83\xA4", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xFF", "\xC3x"})
    EXPECT_FALSE(strictUtf8(bad)) << testing::PrintToString(std::string(bad));
}

TEST(Charset, NamesForLogsAndStatus) {
  EXPECT_EQ(charsetName(Charset::Cp437), "CP437");
  EXPECT_EQ(charsetName(Charset::Utf8), "UTF8");
}

// ---- output

std::string encode(const std::vector<std::string>& writes) {
  // One encoder takes all the writes, because a sequence begun in one write may end in the next.
  // Nothing is flushed at the end, so a sequence still open there would not show in the result.
  Utf8Encoder encoder;
  std::vector<uint8_t> out;
  for (const std::string& w : writes) encoder.encode(bytes(w), out);
  return text(out);
}

// Serves both directions. The strings are std::string, so a case can hold a NUL byte when its
// literal has the s suffix.
struct Filtered {
  const char* name;
  std::string in;
  std::string out;
};

// ESC [ M and the C's make exactly kMaxSequence bytes, and the closing Ctrl-N comes after them.
// One more C in its place would end the tune as too long, and what follows would be text.
const std::string kTuneAtBound =
    "\x1b[M" + std::string(Utf8Encoder::kMaxSequence - 3, 'C') + "\x0Ex";
// Again kMaxSequence bytes before the closing letter. In the longer case of the table, the byte
// that passes the bound is dropped with the held ones: ESC [ and kMaxSequence - 1 digits vanish,
// and the other digits and the m come out as text.
const std::string kSequenceAtBound =
    "\x1b[" + std::string(Utf8Encoder::kMaxSequence - 2, '1') + "m";

// A sequence is held until its last byte, which explains the order in some results: in ESC [ 1 TAB
// ; 3 3 m the tab goes out at once and so lands ahead of the sequence it was sent in.
const Filtered kOutput[] = {
    {"ASCII text goes out as it is", "Hello, caller 42!", "Hello, caller 42!"},
    {"the door's controls go out as they are", "a\r\nb\b\a\tc\0"s, "a\r\nb\b\a\tc\0"s},
    {"form feed clears the screen and homes the cursor", "A\fB", "A\x1b[2J\x1b[HB"},
    {"a double frame", "\xC9\xCD\xBB\r\n\xBA \xBA\r\n\xC8\xCD\xBC",
     "\u2554\u2550\u2557\r\n\u2551 \u2551\r\n\u255A\u2550\u255D"},
    {"single lines, blocks and shades", "\xB3\xC4\xDA\xC5\xDB\xB0\xDF",
     "\u2502\u2500\u250C\u253C\u2588\u2591\u2580"},
    {"letters and signs of the upper half", "\x84\x9C\xE1\xF1\xFF",
     "\u00E4\u00A3\u00DF\u00B1\u00A0"},
    {"control-range glyphs are drawn", "\x01\x0E\x1A\x1F\x7F", "\u263A\u266B\u2192\u25BC\u2302"},
    {"a colour sequence goes out unchanged", "\x1b[0;1;33;44mBINGO", "\x1b[0;1;33;44mBINGO"},
    {"cursor position and clear to end of line unchanged", "\x1b[12;40f\x1b[KX",
     "\x1b[12;40f\x1b[KX"},
    {"ESC [ and a letter other than M is a sequence", "\x1b[A\x1b[2J", "\x1b[A\x1b[2J"},
    {"a tune is never sent", "a\x1b[MFT120L8CDE\x0Ez", "az"},
    {"form feed inside a tune still clears", "\x1b[MC\fD\x0Ex", "\x1b[2J\x1b[Hx"},
    {"form feed inside a sequence clears, the sequence goes on", "\x1b[1;\f33m",
     "\x1b[2J\x1b[H\x1b[1;33m"},
    {"a tab inside a sequence acts at once", "\x1b[1\t;33m", "\t\x1b[1;33m"},
    {"a CR inside a sequence drops it and itself", "\x1b[1;3\r\nX", "\nX"},
    {"a CR inside a tune drops it and itself", "\x1b[MCDE\r\nX", "\nX"},
    {"an ESC inside a sequence starts a new one", "\x1b[1;3\x1b[0mX", "\x1b[0mX"},
    {"an ESC inside a tune starts a new sequence", "\x1b[MCD\x1b[31mX", "\x1b[31mX"},
    {"ESC and another byte: the ESC glyph, that byte swallowed", "\x1bxy", "\u2190y"},
    {"ESC ESC [: the first ESC vanishes", "\x1b\x1b[0m", "\x1b[0m"},
    {"controls and high bytes are left out of a sequence", "\x1b[1\xC9\x01\x7F;33m", "\x1b[1;33m"},
    {"a sequence ended by Ctrl-N is a tune", "\x1b[5\x0Ex", "x"},
    {"a tune ending on the bound is dropped whole", kTuneAtBound, "x"},
    {"a tune past the bound: the rest is text", "\x1b[M" + std::string(400, 'C'),
     std::string(400 - (Utf8Encoder::kMaxSequence - 2), 'C')},
    {"a sequence ending on the bound goes out", kSequenceAtBound, kSequenceAtBound},
    {"a sequence past the bound: the rest is text", "\x1b[" + std::string(300, '1') + "m",
     std::string(300 - (Utf8Encoder::kMaxSequence - 1), '1') + "m"},
};

TEST(Utf8Encoder, DoorOutputForAUtf8Terminal) {
  // An eight-byte input such as ESC [ 1 ; 3 CR LF X runs nine times: whole, at seven split points
  // and byte by byte.
  for (const Filtered& c : kOutput)
    for (const auto& writes : everySplit(c.in))
      EXPECT_EQ(encode(writes), c.out) << c.name << ", " << describe(writes);
}

TEST(Utf8Encoder, BoxDrawingCodePoints) {
  const std::pair<uint8_t, char32_t> kBox[] = {
      {0xC9, 0x2554}, {0xCD, 0x2550}, {0xBB, 0x2557}, {0xBA, 0x2551}, {0xC8, 0x255A},
      {0xBC, 0x255D}, {0xB3, 0x2502}, {0xC4, 0x2500}, {0xDA, 0x250C}, {0xBF, 0x2510},
      {0xC0, 0x2514}, {0xD9, 0x2518}, {0xC3, 0x251C}, {0xB4, 0x2524}, {0xC5, 0x253C},
      {0xCC, 0x2560}, {0xB9, 0x2563}, {0xCB, 0x2566}, {0xCA, 0x2569}, {0xCE, 0x256C}};
  for (auto [byte, cp] : kBox) {
    // Reading the output back to code points also catches extra characters: 0xC9 must give a list
    // holding 0x2554 and nothing else.
    auto cps = strictUtf8(encode({std::string(1, static_cast<char>(byte))}));
    ASSERT_TRUE(cps) << int{byte};
    EXPECT_EQ(*cps, std::vector<char32_t>{cp}) << std::hex << int{byte};
  }
}

// Every screen position holds: each glyph byte is one printing character.
TEST(Utf8Encoder, EachGlyphByteIsOnePrintingCharacter) {
  // Leaves out NUL and the seven controls that act or steer the filter, so 248 of the 256 bytes
  // remain. Ctrl-N stays in, since outside a sequence it is drawn.
  std::string glyphs;
  for (int b = 1; b < 256; ++b)
    if (std::string_view("\a\b\t\n\f\r\x1b").find(static_cast<char>(b)) == std::string_view::npos)
      glyphs += static_cast<char>(b);
  auto cps = strictUtf8(encode({glyphs}));
  ASSERT_TRUE(cps);
  // Equal counts mean that no glyph was dropped or became two characters, either of which would
  // shift the rest of a screen line.
  ASSERT_EQ(cps->size(), glyphs.size());
  for (char32_t cp : *cps) {
    EXPECT_GE(cp, 0x20u);
    // DEL and the C1 controls print nothing. The range ends before 0xA0 because byte 0xFF becomes
    // U+00A0.
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(Utf8Encoder, AnyStreamGivesStrictUtf8AndNoFormFeed) {
  // Biased towards the bytes that steer the filter.
  const char steering[] = "\x1b[M\x0E\r\f;0123456789m\xC9\xB3\x01\x7F";
  // The fixed seed gives the same stream on each run, so a failure can be repeated.
  std::mt19937 rng(437);
  std::string stream;
  // About half the bytes come from the steering set, whose terminating NUL the - 1 leaves out; the
  // other half may be any byte, NUL included.
  for (int i = 0; i < 20000; ++i)
    stream += rng() % 2 ? steering[rng() % (sizeof steering - 1)] : static_cast<char>(rng() % 256);
  std::string whole = encode({stream});
  EXPECT_TRUE(strictUtf8(whole));
  EXPECT_EQ(whole.find('\f'), std::string::npos);
  std::vector<std::string> pieces;
  for (size_t at = 0; at < stream.size();) {
    // Pieces are 1 to 40 bytes long. substr shortens the last one, and the loop ends once at
    // reaches or passes the end.
    size_t n = 1 + rng() % 40;
    pieces.push_back(stream.substr(at, n));
    at += n;
  }
  EXPECT_EQ(encode(pieces), whole);
}

// ---- input

std::string decode(const std::vector<std::string>& reads) {
  // Kept across the reads, since a character's bytes may arrive in different ones: E2 95 in one
  // read and 90 in the next must still give 0xCD.
  Utf8Decoder decoder;
  std::vector<uint8_t> out;
  for (const std::string& r : reads) decoder.decode(bytes(r), out);
  return text(out);
}

// In C3 C3 A4 F0 9F E2 95 90 the second C3 breaks off the first and gives 0x84 with A4, then E2
// breaks off F0 9F and leads to 0xCD. Several overlong forms spell characters the code page has,
// E0 83 A4 being U+00E4, so they test the form and not a missing glyph. U+2190 is dropped because
// its byte is ESC, which would act as a key.
const Filtered kInput[] = {
    {"ASCII, controls and key sequences pass unchanged", "ab\r\b\x7f\x1b[A\x1b[1;5C\0"s,
     "ab\r\b\x7f\x1b[A\x1b[1;5C\0"s},
    {"a-umlaut and the pound sign", "\u00E4\u00A3", "\x84\x9C"},
    {"box drawing and blocks", "\u2550\u2554\u2502\u2588", "\xCD\xC9\xB3\xDB"},
    {"Greek, signs and the no-break space", "\u03B1\u00DF\u00B1\u00A0", "\xE0\xE1\xF1\xFF"},
    {"a character code page 437 lacks is dropped", "\u20ACe", "e"},
    {"control-range glyphs are dropped, never keys", "\u263A\u266A\u2190\u25D8\u2302x", "x"},
    {"a C1 control is dropped", "\xC2\x85x", "x"},
    {"a four-byte character is dropped", "\xF0\x9F\x98\x80x", "x"},
    {"broken by ASCII: dropped, the byte kept", "\xC3x\xE2\x95y\xF0\x9F\x98z", "xyz"},
    {"broken by a key sequence: the sequence kept", "\xE2\x95\x1b[A", "\x1b[A"},
    {"broken by a new character: that one decoded", "\xC3\xC3\xA4\xF0\x9F\xE2\x95\x90", "\x84\xCD"},
    {"a stray continuation byte is dropped", "\xA4y\xBF", "y"},
    {"overlong forms are dropped", "\xC0\xAF\xC1\xA4\xE0\x83\xA4\xE0\x82\xA3\xF0\x80\x83\xA4z",
     "z"},
    {"surrogates are dropped", "\xED\xA0\x80\xED\xBF\xBFz", "z"},
    {"past U+10FFFF and bytes that lead nothing are dropped", "\xF4\x90\x80\x80\xF5\x80\xFE\xFFz",
     "z"},
};

TEST(Utf8Decoder, CallerUtf8ToCodePage437) {
  for (const Filtered& c : kInput)
    for (const auto& reads : everySplit(c.in))
      EXPECT_EQ(decode(reads), c.out) << c.name << ", " << describe(reads);
}

TEST(Utf8Decoder, EveryUpperGlyphTypedComesBackAsItsByte) {
  std::string upper;
  for (int b = 0x80; b < 256; ++b) upper += static_cast<char>(b);
  // Passes only if the upper half maps one to one: were two bytes to share a code point, one would
  // come back as the other.
  EXPECT_EQ(decode({encode({upper})}), upper);
}

// ---- the probe

struct Probed {
  const char* name;
  std::string in;
  // What is left for the program as typed keys once the replies are taken out.
  std::string passOn;
  // Empty until a second reply has come, since the first one answers only the form feed.
  std::optional<Charset> result;
  std::optional<int> row;  // the first reply's, the form feed's answer
};

// The replies come in the order of the questions: the form feed's row, then
// the character's column.
const Probed kProbe[] = {
    {"a UTF-8 terminal: the form feed cleared, column 2", "\x1b[1;1R\x1b[1;2R", "", Charset::Utf8, 1},
    {"a code page 437 terminal answers column 4", "\x1b[1;1R\x1b[1;4R", "", Charset::Cp437, 1},
    {"an xterm: the form feed went a row down", "\x1b[6;1R\x1b[6;2R", "", Charset::Utf8, 6},
    {"behind a translating BBS: row 6, column 4", "\x1b[6;1R\x1b[6;4R", "", Charset::Cp437, 6},
    {"column 3 is code page 437", "\x1b[24;1R\x1b[24;3R", "", Charset::Cp437, 24},
    {"a many-digit row", "\x1b[10;1R\x1b[10;2R", "", Charset::Utf8, 10},
    {"column 12 is not column 2", "\x1b[1;1R\x1b[1;12R", "", Charset::Cp437, 1},
    {"row 11 is not row 1", "\x1b[11;1R\x1b[11;2R", "", Charset::Utf8, 11},
    {"a reply at the digit bound", "\x1b[99999;1R\x1b[99999;2R", "", Charset::Utf8, 99999},
    {"one reply answers only the form feed", "\x1b[1;2R", "", std::nullopt, 1},
    {"no reply: the keys pass on", "abc\r", "abc\r", std::nullopt, std::nullopt},
    {"keys between and around the replies pass on", "ab\x1b[1;1Rcd\x1b[1;2Ref", "abcdef",
     Charset::Utf8, 1},
    {"ESC typed just before a reply", "\x1b\x1b[1;1R\x1b[1;4R", "\x1b", Charset::Cp437, 1},
    {"a key sequence passes on untouched", "\x1b[A\x1b[15~\x1b[1;5C", "\x1b[A\x1b[15~\x1b[1;5C",
     std::nullopt, std::nullopt},
    {"an Alt key passes on", "\x1bx", "\x1bx", std::nullopt, std::nullopt},
    {"ESC [ then a reply", "\x1b[\x1b[2;1R", "\x1b[", std::nullopt, 2},
    {"no column digits: no reply", "\x1b[1;R", "\x1b[1;R", std::nullopt, std::nullopt},
    {"no row: no reply", "\x1b[;2R\x1b[R", "\x1b[;2R\x1b[R", std::nullopt, std::nullopt},
    {"digits past the bound: no reply", "\x1b[123456;2R", "\x1b[123456;2R", std::nullopt,
     std::nullopt},
    {"only the first two replies count; a later one is taken off too",
     "\x1b[1;1R\x1b[1;2Rx\x1b[9;4R", "x", Charset::Utf8, 1},
};

TEST(CharsetProbe, TakesTheRepliesOffTheInput) {
  for (const Probed& c : kProbe)
    for (const auto& reads : everySplit(c.in)) {
      // A new probe for each split, because it remembers the replies it has seen.
      CharsetProbe probe;
      std::vector<uint8_t> passOn;
      // No flush follows, so whatever is in passOn was let go by feed itself, once it could no
      // longer be a reply: in ESC [ 1 ; R the missing column digits settle that.
      for (const std::string& r : reads) probe.feed(bytes(r), passOn);
      EXPECT_EQ(text(passOn), c.passOn) << c.name << ", " << describe(reads);
      EXPECT_EQ(probe.result(), c.result) << c.name << ", " << describe(reads);
      EXPECT_EQ(probe.answeredRow(), c.row) << c.name << ", " << describe(reads);
      // Only row 1 means cleared; rows 6, 11 and 24 mean not cleared, and without a first reply
      // the answer stays open.
      EXPECT_EQ(probe.formFeedClears(), c.row ? std::optional<bool>(*c.row == 1) : std::nullopt)
          << c.name;
    }
}

TEST(CharsetProbe, HeldBytesWaitForMoreOrTheEndOfTheWait) {
  CharsetProbe probe;
  std::vector<uint8_t> passOn;
  // The k goes on at once, while ESC [ 1 ; could still become a reply and is held.
  probe.feed(bytes("k\x1b[1;"), passOn);
  EXPECT_EQ(text(passOn), "k");
  probe.flush(passOn);
  // After the flush the held start is forgotten, so this digit no longer continues a reply and
  // passes straight on.
  probe.feed(bytes("3"), passOn);
  EXPECT_EQ(text(passOn), "k\x1b[1;3");
  EXPECT_EQ(probe.result(), std::nullopt);
  // With no result by the end of the wait, decide falls back to code page 437.
  EXPECT_EQ(probe.decide(), Charset::Cp437);
}

// Terminals as they take the question: a form feed that clears puts the
// cursor on row 1, one read as a line feed a row lower (here from row 5); a
// UTF-8 terminal then draws the character once, a code page 437 one each
// byte; each request is answered with where the cursor is.
std::string replies(bool utf8, bool formFeedClears) {
  std::string_view q = CharsetProbe::question();
  // The first six bytes are the form feed, the four-byte cursor request and a CR, which puts the
  // character that follows in column 1.
  EXPECT_EQ(q.substr(0, 6), "\f\x1b[6n\r");
  size_t request = q.find("\x1b[6n", 6);
  EXPECT_EQ(request, q.size() - 4);
  std::string drawn(q.substr(6, request - 6));
  // A three-byte character fills one column on a UTF-8 terminal and three on the other, so the
  // second reply names column 2 or 4. value() throws if the question's character is not valid
  // UTF-8.
  size_t columns = utf8 ? strictUtf8(drawn).value().size() : drawn.size();
  std::string row = formFeedClears ? "1" : "6";
  return "\x1b[" + row + ";1R\x1b[" + row + ";" + std::to_string(1 + columns) + "R";
}

TEST(CharsetProbe, EachTerminalKindIsToldApart) {
  for (bool utf8 : {true, false})
    for (bool formFeedClears : {true, false}) {
      CharsetProbe probe;
      std::vector<uint8_t> passOn;
      // The a and b stand for keys typed around the replies and must come through in order.
      probe.feed(bytes("a" + replies(utf8, formFeedClears) + "b"), passOn);
      EXPECT_EQ(text(passOn), "ab");
      EXPECT_EQ(probe.decide(), utf8 ? Charset::Utf8 : Charset::Cp437);
      EXPECT_EQ(probe.formFeedClears(), formFeedClears);
    }
  EXPECT_EQ(CharsetProbe{}.decide(), Charset::Cp437);  // never answered
  EXPECT_EQ(CharsetProbe{}.formFeedClears(), std::nullopt);
}

TEST(CharsetProbe, EraseBlanksWhatEitherTerminalDrew) {
  std::string_view e = CharsetProbe::erase();
  // Stops the test before the size - 2 below could wrap around, and makes the first and last CR
  // two different bytes.
  ASSERT_GE(e.size(), 2u);
  EXPECT_EQ(e.front(), '\r');
  EXPECT_EQ(e.back(), '\r');  // column 1 again
  std::string_view blanks = e.substr(1, e.size() - 2);
  EXPECT_EQ(blanks.find_first_not_of(' '), std::string_view::npos);
  std::string_view q = CharsetProbe::question();
  // Counts the bytes between the last CR and the last request, which is the character itself: with
  // the CR at 5 and ESC at 9 it is three. Code page 437 draws one column a byte, the wider of the
  // two cases, so that many blanks cover both.
  size_t cp437Columns = q.rfind('\x1b') - q.rfind('\r') - 1;
  EXPECT_GE(blanks.size(), cp437Columns);
}

}  // namespace
}  // namespace tolvo
