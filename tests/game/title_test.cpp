/*
 * Draws the title with showTitle() for a remote ANSI caller and replays the bytes from port.sent
 * in a Terminal, so that the picture is judged by cells and not by the codes used to paint it. The
 * raw lines are looked at as well, for how each row is ended, and the local screen is compared
 * with the replayed one. The version text comes from runtime() and must be set before the title is
 * drawn.
 */
#include <regex>
#include <set>

#include "gametest.h"
#include "terminal.h"

namespace tolvo {
namespace {

class TitleTest : public GameTest {
 protected:
  TitleTest() {
    remoteAnsiCaller();
    runtime().localAnsi = true;
  }
};

// Text after the last line end is dropped. If there is no form feed, npos + 1 wraps to 0 and the
// whole string is split.
std::vector<std::string> linesAfterClear(const std::string& sent) {
  std::vector<std::string> lines;
  std::string rest = sent.substr(sent.find('\f') + 1);
  for (size_t at; (at = rest.find("\r\n")) != std::string::npos; rest.erase(0, at + 2))
    lines.push_back(rest.substr(0, at));
  return lines;
}

TEST_F(TitleTest, TheTitleFitsItsFrame) {
  showTitle();
  ASSERT_EQ(port.sent.substr(0, 13), "\x1b[0;35;40m\r\n\f");
  Terminal t;
  t.feed(port.sent);
  // 21 line ends take the cursor from row 1 to row 22, where the text after the title goes on.
  EXPECT_EQ(t.lineEnds, 21);
  EXPECT_FALSE(t.overflow);
  EXPECT_EQ(t.row(), 22);
  EXPECT_EQ(t.col(), 1);

  const std::set<int> logoFore = {5, 13, 11, 15, 9, 14, 12, 4};
  const std::set<int> logoBack = {0, 5, 3};
  std::set<char> glyphs;
  for (int row = 1; row <= 18; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // The version has its own colours and is checked separately below.
      if (row == 16 && col >= 36 && col < 40) continue;
      const Terminal::Cell& cell = t.at(col, row);
      if (cell.ch == ' ' && cell.back == 0) continue;
      SCOPED_TRACE("column " + std::to_string(col) + ", row " + std::to_string(row));
      EXPECT_TRUE(logoFore.count(cell.fore));
      EXPECT_TRUE(logoBack.count(cell.back));
      // char may be signed, and then a block glyph such as 0xDB would compare as negative without
      // the cast.
      EXPECT_GE(static_cast<unsigned char>(cell.ch), 0x20);
      glyphs.insert(cell.ch);
    }
    EXPECT_EQ(t.at(80, row).ch, ' ');
  }
  for (char g : {'\xDB', '\xDC', '\xDF', '\xB0', '\xB1', '\xF7'}) EXPECT_TRUE(glyphs.count(g)) << int(g);
  std::set<int> backs;
  // The loop above shows that no other background occurs; this one shows that all three are really
  // used.
  for (int row = 1; row <= 18; ++row)
    for (int col = 1; col <= 79; ++col)
      if (t.at(col, row).ch != ' ' || t.at(col, row).back != 0) backs.insert(t.at(col, row).back);
  EXPECT_EQ(backs, logoBack);

  EXPECT_EQ(t.text(36, 16, 4), "v1.5");
  for (int col = 36; col < 40; ++col) {
    EXPECT_EQ(t.at(col, 16).fore, 7);
    EXPECT_EQ(t.at(col, 16).back, 0);
  }
  EXPECT_EQ(t.text(1, 19, 2), "  ");
  EXPECT_NE(t.at(3, 19).ch, ' ');
  EXPECT_EQ(t.at(3, 19).fore, 8);
  EXPECT_EQ(t.at(3, 19).back, 0);
  for (int row = 20; row <= 21; ++row) EXPECT_EQ(t.text(1, row, 80), std::string(80, ' '));

  std::vector<std::string> lines = linesAfterClear(port.sent);
  ASSERT_EQ(lines.size(), 21u);
  bool cursorForward = false;
  for (int i = 0; i < 18; ++i) {
    // Erasing to the end of the line clears what the row itself did not paint, in the background
    // set at that point.
    EXPECT_EQ(lines[i].substr(lines[i].size() - 3), "\x1b[K") << "row " << i + 1;
    cursorForward = cursorForward || std::regex_search(lines[i], std::regex("\x1b\\[[0-9]+C"));
  }
  EXPECT_TRUE(cursorForward);
  // Black is set before the erase, so the rest of the row is not filled with another background.
  // The three codes take 5, 3 and 4 bytes.
  EXPECT_EQ(lines[18].substr(lines[18].size() - 12), "\x1b[40m\x1b[K\x1b[0m");
  EXPECT_EQ(lines[19], "");
  EXPECT_EQ(lines[20], "");
}

TEST_F(TitleTest, TheLocalScreenShowsWhatTheCallerSees) {
  showTitle();
  Terminal t;
  t.feed(port.sent);
  for (int row = 1; row <= 21; ++row) {
    for (int col = 1; col <= 80; ++col) {
      SCOPED_TRACE("column " + std::to_string(col) + ", row " + std::to_string(row));
      const Cell& local = fake.screen.cell(col, row);
      EXPECT_EQ(local.ch, static_cast<uint8_t>(t.at(col, row).ch));
      // A blank shows no foreground, so the two sides may differ there; its background is visible
      // and is compared below.
      if (local.ch != ' ') {
        EXPECT_EQ(local.attr & 0x0F, t.at(col, row).fore);
      }
      // The mask leaves out the top bit of the attribute, which is not part of the background
      // colour here.
      EXPECT_EQ((local.attr >> 4) & 7, t.at(col, row).back);
    }
  }
  EXPECT_EQ(fake.screen.whereY(), 22);
  EXPECT_EQ(fake.screen.whereX(), 1);
}

TEST_F(TitleTest, AShorterVersionKeepsItsColumn) {
  runtime().version = "v2";
  showTitle();
  Terminal t;
  t.feed(port.sent);
  // The text starts at column 34: the version still begins at column 36, and the two columns it no
  // longer needs are blank.
  EXPECT_EQ(t.text(34, 16, 6), "o v2  ");
  EXPECT_EQ(t.at(36, 16).fore, 7);
}

}  // namespace
}  // namespace tolvo
