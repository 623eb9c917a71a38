/*
 * Checks the reading of PCBoard's binary system file in its older and newer layouts. The lowest
 * step comes first: four-byte reals are turned into numbers, and three such times into minutes
 * left. Small builders then place fields at fixed offsets in a blank record, and the two parsers
 * turn such records into caller records that are compared as text. The last test covers the step
 * before parsing, which takes a record out of the file's bytes only if it is complete.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "droptest.h"
#include "dropfiles/mbf.h"
#include "dropfiles/formats.h"

namespace tolvo {
namespace {

using Mbf = std::array<uint8_t, 4>;

// The result is a whole number cut toward zero, not rounded down, which is why each half is tested
// with both signs: -1.5 gives -1, not -2.
TEST(MbfToReal, HandDerivedValues) {
  // value = (1 + f / 2^23) * 2^(e - 129), f the low 23 bits of bytes 0..2
  // (low byte first), the sign in bit 7 of byte 2, e byte 3 (0: the value 0).
  struct Case {
    const char* name;
    Mbf bytes;
    double value;
  } cases[] = {
      // e = 0 means 0, whatever the mantissa says.
      {"zero", {0x00, 0x00, 0x00, 0x00}, 0},
      {"a zero exponent ignores the mantissa", {0xFF, 0xFF, 0xFF, 0x00}, 0},
      // 1 = 1.0 * 2^0: e = 129 = 0x81, f = 0.
      {"one", {0x00, 0x00, 0x00, 0x81}, 1},
      // -1: the same with the sign bit of byte 2.
      {"minus one", {0x00, 0x00, 0x80, 0x81}, -1},
      // 0.5 = 1.0 * 2^-1: e = 128 = 0x80; cut toward zero it is 0.
      {"one half cuts to 0", {0x00, 0x00, 0x00, 0x80}, 0},
      // 1.5 = 1.1b * 2^0: e = 0x81, f = 0.5 * 2^23 = 0x400000; cuts to 1.
      {"one and a half cuts to 1", {0x00, 0x00, 0x40, 0x81}, 1},
      {"minus one and a half cuts to -1", {0x00, 0x00, 0xC0, 0x81}, -1},
      // 3600 = 0xE10 = 1.1100001b * 2^11: e = 140 = 0x8C,
      // f = 0.7578125 * 2^23 = 0x610000.
      {"3600", {0x00, 0x00, 0x61, 0x8C}, 3600},
      // 36000 = 0x8CA0 = 1.000110010100000b * 2^15: e = 144 = 0x90,
      // f = 0x8CA0 - 0x8000 = 0x0CA0, shifted up 8 bits = 0x0CA000.
      {"36000", {0x00, 0xA0, 0x0C, 0x90}, 36000},
      // Full mantissa f = 0x7FFFFF with e = 129 + 23 = 0x98:
      // (1 + (2^23 - 1) / 2^23) * 2^23 = 2^24 - 1 = 16777215.
      {"a full mantissa", {0xFF, 0xFF, 0x7F, 0x98}, 16777215},
      {"a full negative mantissa", {0xFF, 0xFF, 0xFF, 0x98}, -16777215},
      // One exponent lower the same bits are 8388607.5, cut to 8388607.
      {"a full mantissa with a half cuts toward zero", {0xFF, 0xFF, 0x7F, 0x97}, 8388607},
      {"a full negative mantissa with a half cuts toward zero", {0xFF, 0xFF, 0xFF, 0x97}, -8388607},
  };
  // Exact comparison is right here: the expected values are whole numbers below 2^24, which a
  // double holds without loss.
  for (const auto& c : cases) EXPECT_EQ(mbfToReal(c.bytes), c.value) << c.name;
}

// Cutting off the fraction must not go through an integer type, as none of the usual ones can hold
// a value of this size.
TEST(MbfToReal, LargestExponentStaysFinite) {
  // e = 255: (2 - 2^-23) * 2^126, about 1.7e38.
  double v = mbfToReal(Mbf{0xFF, 0xFF, 0x7F, 0xFF});
  // Built from the formula: f = 2^23 - 1 makes the factor 2 - 2^-23, and the power is 255 - 129 =
  // 126.
  EXPECT_DOUBLE_EQ(v, std::ldexp(2.0 - std::ldexp(1.0, -23), 126));
}

// The minutes are (a + b - c) / 60, with halves rounded up and the result held to 0..255. 36000 +
// 3600 - 36600 = 3000 seconds are 50 minutes.
TEST(PcboardTimeLeft, RoundingAndCap) {
  struct Case {
    const char* name;
    double a, b, c;
    int16_t minutes;
  } cases[] = {
      {"3600 - (36600 - 36000) seconds are 50 minutes", 36000, 3600, 36600, 50},
      {"a half minute rounds up", 0, 30, 0, 1},
      {"a minute and a half rounds up", 0, 90, 0, 2},
      {"just under a half minute rounds down", 0, 29, 0, 0},
      {"255 minutes stay", 0, 15300, 0, 255},
      {"more than 255 minutes are 255", 0, 15330, 0, 255},
      {"a huge count is 255", 0, 1e30, 0, 255},
      {"time already used up is 0", 0, 0, 90, 0},
  };
  // 30 seconds must give 1 and 90 must give 2; rounding halves to the even number would give 0 and
  // 2. 1e30 has to be capped before it becomes an int16_t, since converting a double that does not
  // fit is undefined.
  for (const auto& c : cases) EXPECT_EQ(pcboardTimeLeft(c.a, c.b, c.c), c.minutes) << c.name;
}

// Bytes to place in a record, at an offset counted from 0.
struct Field {
  size_t offset;
  std::string bytes;
};

// Starts from blanks and copies the fields in order, so a later field overwrites an earlier one
// where they overlap. Nothing checks the bounds: offset plus length must stay within the record's
// 128 bytes.
PcboardRecord record(std::initializer_list<Field> fields) {
  PcboardRecord r;
  r.fill(' ');
  for (const auto& f : fields) std::memcpy(r.data() + f.offset, f.bytes.data(), f.bytes.size());
  return r;
}

// Copies by iterator, because the zero bytes in these numbers would end a C string.
std::string mbf(Mbf m) { return std::string(m.begin(), m.end()); }
// Also cuts a text that is longer than width, so a field can never run into the next one.
std::string padded(std::string text, size_t width, char pad) {
  text.resize(width, pad);
  return text;
}

// 36000, 3600 and 36600 seconds: 50 minutes.
const Mbf k36000{0x00, 0xA0, 0x0C, 0x90}, k3600{0x00, 0x00, 0x61, 0x8C},
    k36600{0x00, 0xF8, 0x0E, 0x90};  // 36600 = 0x8EF8: f = 0x0EF800

// A record in the older layout: two characters of rate at 10, the name in 25 bytes from 14, the
// graphics flag at 57 and the three times at 72, 76 and 80, four bytes each. The times always make
// 50 minutes, the default in rec12. The name is padded with NULs; the case with blanks builds its
// own record.
PcboardRecord older(std::string rate, std::string name, char graphics = '1') {
  return record({{10, rate}, {14, padded(name, 25, '\0')}, {57, std::string(1, graphics)},
                 {72, mbf(k36000)}, {76, mbf(k3600)}, {80, mbf(k36600)}});
}

// Older layout: no node, no port (the control file's, 3 here), no ansi.
CallerRecord rec12(std::string first, std::string last, uint8_t port, uint16_t baud, bool local,
                   uint8_t graphics, int16_t time = 50) {
  // The 7 and the last true are what recordBefore put there, while security 0 replaces its 11 and
  // so has to be written by the reader.
  return {first, last, 0, time, port, baud, 7, local, graphics, true};
}

// The rate field has room for two characters only, so the rate is recognised by its start: "28"
// counts as 2400 because of its 2, and "14" is not told from 12 by anything but its second digit
// and falls back to 300.
TEST(Pcboard12, RecordToFields) {
  struct Case {
    const char* name;
    PcboardRecord record;
    CallerRecord want;
  } cases[] = {
      {"2400 with the control file's port", older("24", "JOHN SMITH"),
       rec12("JOHN", "SMITH", 3, 2400, false, 3)},
      {"1200", older("12", "JOHN SMITH"), rec12("JOHN", "SMITH", 3, 1200, false, 3)},
      {"4800", older("48", "JOHN SMITH"), rec12("JOHN", "SMITH", 3, 4800, false, 3)},
      {"9600", older("96", "JOHN SMITH"), rec12("JOHN", "SMITH", 3, 9600, false, 3)},
      {"14400 is not known and gives 300", older("14", "JOHN SMITH"),
       rec12("JOHN", "SMITH", 3, 300, false, 3)},
      {"19200", older("19", "JOHN SMITH"), rec12("JOHN", "SMITH", 3, 19200, false, 3)},
      {"28800 reads as 2400", older("28", "JOHN SMITH"), rec12("JOHN", "SMITH", 3, 2400, false, 3)},
      {"Local is a local run at 300 with no port", older("Lo", "JOHN SMITH"),
       rec12("JOHN", "SMITH", 0, 300, true, 3)},
      {"a name in lower case is raised", older("24", "john smith"),
       rec12("JOHN", "SMITH", 3, 2400, false, 3)},
      {"a name that starts with a blank is all last name", older("24", " JOHN SMITH"),
       rec12("", "JOHNSMITH", 3, 2400, false, 3)},
      {"a name padded with blanks", record({{10, "24"}, {14, padded("MARY ANN SMITH", 25, ' ')},
                                           {57, "1"}, {72, mbf(k36000)}, {76, mbf(k3600)},
                                           {80, mbf(k36600)}}),
       rec12("MARY", "ANNSMITH", 3, 2400, false, 3)},
      {"graphics flag 0 is plain text", older("24", "JOHN SMITH", '0'),
       rec12("JOHN", "SMITH", 3, 2400, false, 1)},
      {"zero time values give 0 minutes", record({{10, "24"}, {14, "JOHN SMITH"}, {57, "1"},
                                                  {72, std::string(12, '\0')}}),
       rec12("JOHN", "SMITH", 3, 2400, false, 3, 0)},
  };
  // The name is split at the first blank and later blanks are dropped: "MARY ANN SMITH" gives MARY
  // and ANNSMITH, and a leading blank leaves the first name empty. In the last case twelve NULs
  // cover all three times, and a zero exponent byte makes each of them 0.
  for (const auto& c : cases) {
    CallerRecord got = recordBefore();
    // The 3 is the port from the control file, as this layout has none. It ends up in the record
    // except for a local run, where the port is 0.
    parsePcboard12(c.record, 3, got);
    EXPECT_EQ(describe(got), describe(c.want)) << c.name;
  }
}

// Two bytes, low one first: 513 = 0x0201 becomes 01 02. 0xFFFF becomes FF FF, which reads back as
// -1 in a signed 16-bit field.
std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

// A record in the newer layout. The first name has a field of its own at 25, while the last name
// has to be found in the full name at 84; the minutes follow directly, as 84 + 25 = 109.
PcboardRecord newer(std::string graphics, std::string rate, std::string first, std::string full,
                    int minutes, std::string port) {
  return record({{11, graphics}, {13, padded(rate, 5, ' ')}, {25, padded(first, 15, ' ')},
                 {84, padded(full, 25, ' ')}, {109, le16(minutes)}, {125, port}});
}

// Newer layout: security always 50; no node; ansi left to the dispatcher.
CallerRecord rec14(std::string first, std::string last, int16_t time, uint8_t port, uint32_t baud,
                   bool local, uint8_t graphics) {
  return {first, last, 50, time, port, baud, 7, local, graphics, true};
}

// Either a blank rate or port digit 0 makes the run local, but they differ in what is kept: a
// blank rate also clears the port, although the digit says 1, while port 0 leaves the rate at
// 2400.
TEST(Pcboard14, RecordToFields) {
  struct Case {
    const char* name;
    PcboardRecord record;
    CallerRecord want;
  } cases[] = {
      {"a record as a BBS writes it", newer("Y", "2400", "JOHN", "JOHN SMITH", 45, "1"),
       rec14("JOHN", "SMITH", 45, 1, 2400, false, 3)},
      {"graphics N is plain text", newer("N", "2400", "JOHN", "JOHN SMITH", 45, "1"),
       rec14("JOHN", "SMITH", 45, 1, 2400, false, 1)},
      {"graphics 7 is plain text", newer("7", "2400", "JOHN", "JOHN SMITH", 45, "1"),
       rec14("JOHN", "SMITH", 45, 1, 2400, false, 1)},
      {"an unknown graphics flag is plain text", newer("X", "2400", "JOHN", "JOHN SMITH", 45, "1"),
       rec14("JOHN", "SMITH", 45, 1, 2400, false, 1)},
      {"a rate of five blanks is a local run with no port",
       newer("Y", "     ", "JOHN", "JOHN SMITH", 45, "1"), rec14("JOHN", "SMITH", 45, 0, 0, true, 3)},
      {"port digit 0 is a local run", newer("Y", "2400", "JOHN", "JOHN SMITH", 45, "0"),
       rec14("JOHN", "SMITH", 45, 0, 2400, true, 3)},
      {"a five-digit rate", newer("Y", "38400", "JOHN", "JOHN SMITH", 45, "2"),
       rec14("JOHN", "SMITH", 45, 2, 38400, false, 3)},
      {"a five-digit rate past 16 bits is kept whole",
       newer("Y", "76800", "JOHN", "JOHN SMITH", 45, "2"),
       rec14("JOHN", "SMITH", 45, 2, 76800, false, 3)},
      {"a full name with no blank is the last name",
       newer("Y", "2400", "JOHN", std::string(25, 'J'), 45, "1"),
       rec14("JOHN", std::string(25, 'J'), 45, 1, 2400, false, 3)},
      {"a first name of blanks becomes one blank", newer("Y", "2400", "", "JOHN SMITH", 45, "1"),
       rec14(" ", "SMITH", 45, 1, 2400, false, 3)},
      {"names padded with NULs are trimmed",
       newer("Y", "2400", std::string("john\0\0\0", 7), std::string("john smith\0\0", 12), 45, "1"),
       rec14("JOHN", "SMITH", 45, 1, 2400, false, 3)},
      {"minutes are signed, low byte first", newer("Y", "2400", "JOHN", "JOHN SMITH", 0xFFFF, "1"),
       rec14("JOHN", "SMITH", -1, 1, 2400, false, 3)},
      {"minutes above 255 are read whole", newer("Y", "2400", "JOHN", "JOHN SMITH", 513, "1"),
       rec14("JOHN", "SMITH", 513, 1, 2400, false, 3)},
  };
  // The last name is what follows the blank in the full name. With 25 characters and no blank, the
  // whole field becomes the last name, and the first name still comes from its own field.
  for (const auto& c : cases) {
    CallerRecord got = recordBefore();
    // Unlike the older layout the minutes are stored ready to use and are not held to 0..255: 513
    // and -1 come through unchanged.
    parsePcboard14(c.record, got);
    EXPECT_EQ(describe(got), describe(c.want)) << c.name;
  }
}

// One byte short of 128 is refused outright, so the parsers never see a partly filled record.
TEST(PcboardRecord, OnlyAWholeRecordIsRead) {
  EXPECT_FALSE(pcboardRecord(""));
  EXPECT_FALSE(pcboardRecord(std::string(127, 'x')));
  std::string data(128, 'a');
  // Bytes after the first 128 are ignored and do not make the file invalid.
  data += "tail";
  auto r = pcboardRecord(data);
  // Has to stop the test when there is no record, because the next line reads through r.
  ASSERT_TRUE(r);
  EXPECT_EQ(std::string(r->begin(), r->end()), std::string(128, 'a'));
}

}  // namespace
}  // namespace tolvo
