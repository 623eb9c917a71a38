/*
 * Checks how TextLines splits a file's bytes into lines, including mixed line ends, overlong lines
 * and reads past the end.
 */
#include "common/textlines.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvo {
namespace {

std::vector<std::string> allLines(std::string_view data) {
  TextLines lines(data);
  std::vector<std::string> out;
  std::string line;
  while (lines.next(line)) out.push_back(line);
  return out;
}

using Lines = std::vector<std::string>;

// CR LF counts as one end, but LF CR as two, which leaves an empty line between them. An end after
// the last line starts no further line, and text before a Ctrl-Z is still returned.
TEST(TextLines, LineEnds) {
  struct Case {
    const char* name;
    std::string data;
    Lines lines;
  } cases[] = {
      {"CR LF ends a line", "a\r\nb\r\n", {"a", "b"}},
      {"a lone CR ends a line", "a\rb", {"a", "b"}},
      {"a lone LF ends a line", "a\nb\n", {"a", "b"}},
      {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"empty lines are kept", "\r\n\r\nx", {"", "", "x"}},
      {"Ctrl-Z ends the file", "a\r\nb\x1a" "c\r\nd", {"a", "b"}},
      {"no line end at all", "only", {"only"}},
      {"empty file", "", {}},
      {"a file of one Ctrl-Z", "\x1a", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(allLines(c.data), c.lines) << c.name;
}

// A line keeps its first 255 characters; the other 99745 are dropped and do not turn up as further
// lines.
TEST(TextLines, LongLinesAreCutAndTheirRestSkipped) {
  std::string data = std::string(100000, 'x') + "\r\nnext";
  Lines lines = allLines(data);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
}

TEST(TextLines, MissingLinesReadEmpty) {
  TextLines lines("one\r\n");
  EXPECT_EQ(lines.nextOrEmpty(), "one");
  EXPECT_EQ(lines.nextOrEmpty(), "");
  EXPECT_EQ(lines.nextOrEmpty(), "");
}

TEST(TextLines, BinaryBytesPassThrough) {
  // The length is given because the data starts with a zero byte, at which a plain literal would
  // end.
  std::string data("\0\x01\xff\r\n\x80", 6);
  Lines lines = allLines(data);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string("\0\x01\xff", 3));
  EXPECT_EQ(lines[1], "\x80");
}

}  // namespace
}  // namespace tolvo
