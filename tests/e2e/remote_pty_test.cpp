// The real program with a remote caller: build/tolvo 1 in a fresh node
// directory, its line on a pseudo-terminal through either driver, its own
// terminal /dev/null so no local screen is drawn.  The test is the caller
// on the master side: it reads the caller's screen through a small ANSI
// model, plays with its own keys and hangs up in the middle of a game.
#include <string>
#include <vector>

#include "doornode.h"
#include "game/game.h"

namespace tolvo::e2e {
namespace {

struct Setup {
  const char* name;
  bool internal;      // INTERNAL in the control file, else the FOSSIL default
  bool byDescriptor;  // TOLVO_COM1=fd:N rather than the slave's path
  friend void PrintTo(const Setup& s, std::ostream* os) { *os << s.name; }
};

class RemotePlay : public ::testing::TestWithParam<Setup> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-remote-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    prepareNode(dir_, 1, "John Smith",
                std::string("TURNS 2\r\n") + (GetParam().internal ? "INTERNAL\r\n" : ""));
    ASSERT_TRUE(node_.start(dir_, 1, nullptr,
                            GetParam().byDescriptor ? DoorNode::LineBy::Descriptor
                                                    : DoorNode::LineBy::Path));
  }
  void TearDown() override {
    node_.killHard();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  bool markerAt(int col, int row) {
    return node_.screen().at(7 * col + 15, 2 * row + 12).ch == '\xB1';
  }
  std::string text(int col, int row, int length) { return node_.screen().text(col, row, length); }

  fs::path dir_;
  DoorNode node_;
};

TEST_P(RemotePlay, ACallerPlaysAGameAndHangsUpInTheNext) {
  const std::string reset = "\x1b[0;37;40m\x1b[40m";
  ASSERT_TRUE(node_.until([&] { return node_.received().size() >= reset.size(); }));
  EXPECT_EQ(node_.received().substr(0, reset.size()), reset);
  ASSERT_TRUE(node_.shows(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:"));
  EXPECT_EQ(text(3, 19, 16), "Tolvo bingo door");
  EXPECT_EQ(text(36, 16, 4), "v1.5");

  ASSERT_TRUE(node_.type("\r"));
  ASSERT_TRUE(node_.shows(21, 24, "Quit, PickNewCard or ENTER to Begin:"));
  EXPECT_EQ(text(2, 17, 1), "1") << "games left after this one";
  ASSERT_TRUE(node_.type("\r"));
  ASSERT_TRUE(node_.shows(29, 9, "BALL PICKED IS: "));
  ASSERT_TRUE(node_.shows(2, 19, "1"));
  ASSERT_TRUE(node_.until([&] { return markerAt(1, 1); }));
  ASSERT_TRUE(node_.type("\x1b[C"));  // right
  ASSERT_TRUE(node_.until([&] { return markerAt(2, 1) && !markerAt(1, 1); }));
  ASSERT_TRUE(node_.type("\x1b[B"));  // down
  ASSERT_TRUE(node_.until([&] { return markerAt(2, 2) && !markerAt(2, 1); }));
  ASSERT_TRUE(node_.type("\r "));  // mark, then the next ball at once
  ASSERT_TRUE(node_.shows(2, 19, "2"));
  ASSERT_TRUE(node_.type("q"));
  ASSERT_TRUE(node_.shows(27, 24, "Play Another Game(Y/N)? "));

  ASSERT_TRUE(node_.type("y"));
  ASSERT_TRUE(node_.until([&] {
    return text(2, 17, 1) == "0" &&
           text(21, 24, 36) == "Quit, PickNewCard or ENTER to Begin:";
  }));
  ASSERT_TRUE(node_.type("\r"));
  ASSERT_TRUE(node_.shows(2, 19, "1"));
  ASSERT_TRUE(node_.until([&] { return markerAt(1, 1); }));
  int score = std::stoi(text(2, 13, 5));

  node_.hangUp();  // in the middle of the second game's first ball
  EXPECT_EQ(node_.exitCode(), std::optional<int>(0));
  EXPECT_FALSE(fs::exists(dir_ / "tolvouse.flg"));
  std::ifstream in(dir_ / "tolvo.dat", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<ScoreRecord> recs;
  ASSERT_TRUE(decodeScores(bytes, recs));
  // The two months' best, then this month's one caller: both turns used,
  // the interrupted game included, and the points as last shown.
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[2].name(), "JOHN SMITH");
  EXPECT_EQ(recs[2].turns, 0);
  EXPECT_EQ(recs[2].score, score);
}

INSTANTIATE_TEST_SUITE_P(Drivers, RemotePlay,
                         ::testing::Values(Setup{"FossilByPath", false, false},
                                           Setup{"InternalByDescriptor", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvo::e2e
