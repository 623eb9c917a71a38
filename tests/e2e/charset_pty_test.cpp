// The real program with CHARSET AUTO: build/tolvo 1 with its line on a
// pseudo-terminal and no console; the test is a UTF-8 terminal on the
// master side that answers the door's cursor position request in two
// pieces, and is then sent the title as UTF-8; or one that answers too late.
#include <chrono>
#include <string>
#include <thread>

#include "doornode.h"
#include "platform/line/charset.h"
#include "support/strictutf8.h"

namespace tolvo::e2e {
namespace {

class AutoCharsetRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-charset-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    prepareNode(dir_, 1, "John Smith", "TURNS 1\r\nCHARSET AUTO\r\n");
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path dir_;
};

TEST_F(AutoCharsetRun, AUtf8TerminalThatAnswersGetsTheTitleInUtf8) {
  DoorNode node;
  ASSERT_TRUE(node.start(dir_, 1));
  const std::string question(CharsetProbe::question()), erase(CharsetProbe::erase());
  ASSERT_TRUE(node.receivedHas(question));
  EXPECT_EQ(node.received().substr(0, question.size()), question) << "asked before anything else";
  // A UTF-8 terminal on which the form feed cleared answers row 1, draws
  // the one character, then answers column 2; the replies arrive in two
  // reads, and the ENTER after them is the caller's.
  ASSERT_TRUE(node.type("\x1b[1;1R\x1b[1;"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(node.type("2R\r"));
  ASSERT_TRUE(node.receivedHas("ENTER\x1b[1;32m to Begin:"))
      << "the ENTER reached the game: " << node.received().size() << " bytes, "
      << node.received().substr(0, 200);
  std::string after = node.received().substr(question.size());
  ASSERT_EQ(after.substr(0, erase.size()), erase);
  EXPECT_TRUE(strictUtf8(after).has_value());
  EXPECT_EQ(after.find('\f'), std::string::npos);
  EXPECT_NE(after.find("\x1b[2J\x1b[H"), std::string::npos);
  EXPECT_NE(after.find("\u2580\u2580\u2580"), std::string::npos) << "the title's frame";
  std::string log = fileText(dir_ / "tolvo.log");
  EXPECT_NE(log.find("node 1 charset: UTF8 (the terminal answered column 2)\n"), std::string::npos)
      << log;

  node.hangUp();
  EXPECT_EQ(node.exitCode(), std::optional<int>(0));
}

// A terminal that answers only after the wait: the door has gone on in code
// page 437 and is at the menu, where any key but S starts the game.  The late
// reply must not be that key.
TEST_F(AutoCharsetRun, AReplyAfterTheWaitIsNoKey) {
  DoorNode node;
  ASSERT_TRUE(node.start(dir_, 1));
  const std::string menu = "Press S to see the current Scores or ENTER to start playing Tolvo:";
  ASSERT_TRUE(node.shows(1, 22, menu));
  ASSERT_TRUE(node.type("\x1b[24;1R\x1b[24;3R"));
  node.until([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(node.received().find("to Begin:"), std::string::npos) << "the reply started the game";
  ASSERT_TRUE(node.type("\r"));
  EXPECT_TRUE(node.shows(21, 24, "Quit, PickNewCard or ENTER to Begin:")) << "the ENTER after it did";
  std::string log = fileText(dir_ / "tolvo.log");
  EXPECT_NE(log.find("node 1 charset: CP437 (no answer in 1.5 s)\n"), std::string::npos) << log;

  node.hangUp();
  EXPECT_EQ(node.exitCode(), std::optional<int>(0));
}

}  // namespace
}  // namespace tolvo::e2e
