/*
 * Checks the small text helpers on ordinary, empty and out-of-range input.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

// The whole text must be a number, or the result is 0. Leading blanks are skipped, but a trailing
// blank or a tab spoils it. A $ after the optional sign means hexadecimal, so -$10 is -16. Values
// outside 32 signed bits give 0 and are not clipped.
TEST(TextToNumber, Cases) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"2400", 2400},       {" 2400", 2400},   {"2400 ", 0},      {"$960", 2400},
      {"$0f", 15},          {"$0F", 15},       {"+7", 7},         {"-12", -12},
      {"", 0},              {"-", 0},          {"+", 0},          {"$", 0},
      {"abc", 0},           {"12x", 0},        {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},              {"2147483648", 0}, {"99999999999999999999", 0},
      {"   ", 0},           {"70000", 70000},  {"$FFFFFFFF", 0},  {"1 2", 0},
      {"\t5", 0},           {"-$10", -16},
  };
  for (const auto& c : cases) EXPECT_EQ(textToNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(UpperCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(upperCase("mary smith"), "MARY SMITH");
  EXPECT_EQ(upperCase("c:\\bbs\\node1"), "C:\\BBS\\NODE1");
  EXPECT_EQ(upperCase("\x82t\xe9 {z}"), "\x82T\xe9 {Z}");  // accented bytes stay
  EXPECT_EQ(upperCase(""), "");
}

TEST(Printable, ControlsAndDelBecomeBlanksEverythingElseStays) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string shown = printable(all);
  ASSERT_EQ(shown.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    bool control = b < 0x20 || b == 0x7F;
    // The cast is needed because char may be signed: byte 0x80 would otherwise compare as -128.
    EXPECT_EQ(static_cast<uint8_t>(shown[b]), control ? ' ' : b) << b;
  }
  EXPECT_EQ(printable("\x1b[MT1L1G...\x0e"), " [MT1L1G... ");
}

// A negative count is taken as none, so callers may pass a computed width without checking it.
TEST(Repeat, CopiesOrEmptyForNoneOrLess) {
  EXPECT_EQ(repeatChar(3, '-'), "---");
  EXPECT_EQ(repeatChar(0, '-'), "");
  EXPECT_EQ(repeatChar(-4, '-'), "");
  EXPECT_EQ(repeatText(3, "ab"), "ababab");
  EXPECT_EQ(repeatText(0, "ab"), "");
  EXPECT_EQ(repeatText(-1, "ab"), "");
}

}  // namespace
}  // namespace tolvo
