/*
 * Runs telnet bytes through TelnetFilter both ways and compares the results as decimal text.
 * Decoding keeps state between calls, so each table case goes through decodeInPieces, which gives
 * one new filter the input whole, cut at each place, and a byte at a time, and wants the same
 * output each time. Encoding is a static call with no state to carry. The last test joins the two:
 * random bytes are encoded, cut at random and decoded again.
 */
#include "platform/line/telnet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolvo {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, GA = 249,
                  AYT = 246, NOP = 241, SE = 240;
constexpr uint8_t ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, TSPEED = 32, NEW_ENVIRON = 39;
constexpr uint8_t IS = 0;

// A plain literal stops at its first NUL, so a case that needs one adds Bytes{0} or gives the
// string's length.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What PuTTY sends as soon as it connects, then its answers once the BBS
// has asked for the window size and the terminal type.
const Bytes kPuttyOpening = {IAC, WILL, NAWS, IAC, WILL, TSPEED, IAC, WILL, TTYPE,
                             IAC, WILL, NEW_ENVIRON, IAC, DO, ECHO, IAC, WILL, SGA,
                             IAC, DO, SGA};
// Width and height take two bytes each, high byte first. The 80 is also the letter P, so a block
// that leaked would look like a typed key.
const Bytes kNaws80x24 = {IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE};
const Bytes kTtypeXterm =
    Bytes{IAC, SB, TTYPE, IS} + text("XTERM") + Bytes{IAC, SE};

struct DecodeCase {
  const char* name;
  Bytes in;
  Bytes out;
};

// Built at start-up from the constants above, which must stay defined before it. In the 81 by 255
// case the height's low byte is sent as IAC IAC, so the first two of the three IACs are data and
// only the third, with SE, ends the block. A case that stops midway lists just what may have come
// out by then.
const DecodeCase kDecodeCases[] = {
    {"plain text passes", text("hello"), text("hello")},
    {"code page 437 glyphs pass", {0x80, 0xB3, 0xDB, 0xFE}, {0x80, 0xB3, 0xDB, 0xFE}},
    {"a NUL or LF on its own passes", {'a', 0, 'b', '\n'}, {'a', 0, 'b', '\n'}},
    {"PuTTY's opening and answers leave only the typed text",
     kPuttyOpening + kNaws80x24 + kTtypeXterm + text("hi\r") + Bytes{0}, text("hi\r")},
    {"a window of 81 by 255: Q and the doubled 255 never reach the door",
     Bytes{IAC, SB, NAWS, 0, 81, 0, IAC, IAC, IAC, SE} + text("x"), text("x")},
    {"the window size 80 by 24 gives no P", text("a") + kNaws80x24 + text("b"), text("ab")},
    {"IAC DO ECHO is dropped", {'a', IAC, DO, ECHO, 'b'}, text("ab")},
    {"IAC WONT and DONT are dropped", {IAC, WONT, ECHO, IAC, DONT, SGA, 'c'}, text("c")},
    {"the terminal type's name is dropped", kTtypeXterm + text("y"), text("y")},
    {"IAC IAC is one 0xFF", {'a', IAC, IAC, 'b'}, {'a', 0xFF, 'b'}},
    {"two 0xFF in a row", {IAC, IAC, IAC, IAC}, {0xFF, 0xFF}},
    {"IAC IAC inside a block belongs to it", {IAC, SB, 99, IAC, IAC, SE, 'a', IAC, SE, 'b'},
     text("b")},
    {"NOP, GA and AYT are dropped", {IAC, NOP, 'a', IAC, GA, 'b', IAC, AYT}, text("ab")},
    {"an IAC SE with no block is dropped", {IAC, SE, 'z'}, text("z")},
    {"an option byte of 255 is the option, not data", {IAC, WILL, IAC, 'a'}, text("a")},
    {"IAC and a command inside a block ends it",
     {IAC, SB, TTYPE, 'x', IAC, WILL, ECHO, 'a'}, text("a")},
    {"CR NUL is one CR", {'a', '\r', 0, 'b'}, text("a\rb")},
    {"CR LF is one CR", text("a\r\nb"), text("a\rb")},
    {"CR and a letter is both", text("a\rb"), text("a\rb")},
    {"CR CR LF is two CRs", text("\r\r\n"), text("\r\r")},
    {"only the byte right after CR is dropped", {'\r', 0, 0, '\r', '\n', '\n'},
     {'\r', 0, '\r', '\n'}},
    {"CR before IAC IAC keeps both", {'\r', IAC, IAC}, {'\r', 0xFF}},
    {"a lone CR at the end is a CR", text("ok\r"), text("ok\r")},
    {"an IAC at the very end gives nothing yet", {'a', IAC}, text("a")},
    {"a block left open at the end gives nothing yet", {'a', IAC, SB, NAWS, 0, 80}, text("a")},
    {"nothing in, nothing out", {}, {}},
};

// The space after each number keeps the bytes 1, 2 apart from a single 12, and NUL or 0xFF can be
// read in a failure.
std::string show(const Bytes& b) {
  std::string s;
  for (uint8_t c : b) s += std::to_string(c) + " ";
  return s;
}

// Cuts must ascend and not pass the end, or subspan is undefined. Cuts {0, 2} on five bytes feed
// pieces of 0, 2 and 3; with no cuts the last call feeds everything.
Bytes decodeInPieces(const Bytes& in, const std::vector<size_t>& cuts) {
  TelnetFilter filter;
  Bytes out;
  size_t from = 0;
  for (size_t cut : cuts) {
    filter.decode(std::span(in).subspan(from, cut - from), out);
    from = cut;
  }
  filter.decode(std::span(in).subspan(from), out);
  return out;
}

TEST(TelnetDecode, WholeSplitAnywhereAndByteByByte) {
  for (const auto& c : kDecodeCases) {
    EXPECT_EQ(show(decodeInPieces(c.in, {})), show(c.out)) << c.name << " (whole)";
    for (size_t cut = 0; cut <= c.in.size(); ++cut)
      EXPECT_EQ(show(decodeInPieces(c.in, {cut})), show(c.out)) << c.name << " (split at " << cut << ")";
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < c.in.size(); ++i) everyByte.push_back(i);
    EXPECT_EQ(show(decodeInPieces(c.in, everyByte)), show(c.out)) << c.name << " (byte by byte)";
  }
}

TEST(TelnetDecode, AppendsToWhatOutHolds) {
  TelnetFilter filter;
  Bytes out = text("kept");
  const Bytes in = {'a', IAC, NOP, 'b'};
  filter.decode(in, out);
  EXPECT_EQ(show(out), show(text("keptab")));
}

TEST(TelnetEncode, DoublesEvery0xFF) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes out;
  } cases[] = {
      {"nothing", {}, {}},
      {"text and line ends as they are", text(std::string("hi\r\n\0x", 6)),
       text(std::string("hi\r\n\0x", 6))},
      {"a lone 0xFF", {0xFF}, {IAC, IAC}},
      {"two in a row", {0xFF, 0xFF}, {IAC, IAC, IAC, IAC}},
      {"glyphs next to 0xFF", {0xFE, 0xFF, 0xDB, 0xF0}, {0xFE, IAC, IAC, 0xDB, 0xF0}},
  };
  for (const auto& c : cases) {
    Bytes out = text("kept");
    // 0xF0 has the value of SE yet goes out once: a command byte means something only after an
    // IAC, so 0xFF alone needs doubling.
    TelnetFilter::encode(c.in, out);
    EXPECT_EQ(show(out), show(text("kept") + c.out)) << c.name;
  }
}

// What encode gives, decode takes back byte for byte, except that a NUL or
// LF right after a CR is the telnet line end and goes.  Random bytes, the
// 0xFF and CR heavy among them, in random pieces.
TEST(TelnetRoundTrip, DecodeUndoesEncode) {
  // The fixed seed makes each run draw the same rounds, so a failing round number can be run
  // again.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The lowest bit of this generator merely alternates, which would spoil next() % 2; the shift
    // keeps the upper 16 bits.
    return seed >> 16;
  };
  const uint8_t favourites[] = {IAC, '\r', '\n', 0, SB, SE, WILL};
  for (int round = 0; round < 2000; ++round) {
    Bytes x(next() % 40);
    for (uint8_t& b : x) b = next() % 2 ? favourites[next() % 7] : static_cast<uint8_t>(next());
    Bytes want;
    // The test looks back into x and not into want, so one CR takes away one byte at most: CR NUL
    // LF becomes CR LF.
    for (size_t i = 0; i < x.size(); ++i)
      if (!(i > 0 && x[i - 1] == '\r' && (x[i] == 0 || x[i] == '\n'))) want.push_back(x[i]);

    Bytes line;
    TelnetFilter::encode(x, line);
    std::vector<size_t> cuts;
    // The cuts fall in the encoded line, so they can part the two halves of a doubled 0xFF.
    for (size_t at = 0; at < line.size(); at += 1 + next() % 5) cuts.push_back(at);
    EXPECT_EQ(show(decodeInPieces(line, cuts)), show(want)) << "round " << round;
  }
}

}  // namespace
}  // namespace tolvo
