/*
 * Checks which command-line words checkNodeArgument accepts and what text it returns for each,
 * then that refused words end the program with code 4 and a message on the local screen.
 */
#include <string>
#include <vector>

#include "game/game.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

class NodeArgumentTest : public DoorTest {};

// The text must be at most 80 characters, because the subtraction is unsigned and would wrap for a
// longer one.
std::string padded(std::string text) { return text + std::string(80 - text.size(), ' '); }

TEST_F(NodeArgumentTest, ValidWordsNameTheControlFile) {
  // Digits come back as typed, so "07" keeps its zero, while the local-play switches give "1",
  // even with "/N4" as a second word.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"1"}, "1"},   {{"99"}, "99"}, {{"07"}, "07"},
      {{"/L"}, "1"},  {{"/l"}, "1"},  {{"/S", "/N4"}, "1"},
  };
  for (const auto& [words, param] : cases) {
    fake.process.args = words;
    EXPECT_EQ(checkNodeArgument(), param) << words.front();
  }
}

TEST_F(NodeArgumentTest, BadWordsEndWithCodeFour) {
  const std::vector<std::vector<std::string>> cases = {
      {"0"}, {"100"}, {"abc"}, {"X"}, {"?"}, {"/?"}, {"/LOCAL"}, {"-3"}, {}, {""},
  };
  for (const auto& words : cases) {
    fake.screen.setRows(25);
    fake.process.args = words;
    EXPECT_EQ(runProgramMain([] { checkNodeArgument(); }), 4)
        << (words.empty() ? "(empty)" : words.front());
    auto row = [&](int r) { return screenRow(fake.screen, r); };
    EXPECT_EQ(row(1), std::string(80, ' '));
    EXPECT_EQ(row(2), padded(" Parameters were forgotten, either enter the valid CTL number"));
    EXPECT_EQ(row(3),
              padded(" or \"/L\" or \"/S\" for local play.  See documentation for more info."));
    EXPECT_EQ(row(4), std::string(80, ' '));
  }
}

}  // namespace
}  // namespace tolvo
