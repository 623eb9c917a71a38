// The /DEBUG start-up trace of a remote node on the sysop's console: the
// real program in tmux, its line on a pseudo-terminal, every byte it draws
// on the pane recorded.  The game clears the screen right after start-up,
// so the trace can only be seen if it was drawn as it was written.
#include "comm/pty.h"
#include "e2e/tmux.h"

namespace tolvo::e2e {
namespace {

class TmuxDebugTrace : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(line_.ok());
    std::ofstream(dir_ / "Tolvo1.CTL") << "BBSTYPE DOORSYS\r\nBBSPATH " << dir_.string()
                                       << "\r\nTURNS 1\r\n";
    const char* lines[] = {"COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "John Smith",
                           "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "60",
                           "GR"};
    std::ofstream doorSys(dir_ / "DOOR.SYS");
    for (const char* l : lines) doorSys << l << "\r\n";
    recordOutput_ = true;
  }
  Pty line_;
};

TEST_F(TmuxDebugTrace, TheTraceLinesReachTheConsole) {
  start(25, "TOLVO_COM1=" + line_.slaveName, "1 /DEBUG");
  // The menu's prompt on the caller's line: start-up is long over.
  std::string sent;
  ASSERT_TRUE(eventually([&] {
    if (line_.masterHasData()) sent += line_.readMaster(1);
    return sent.find("to start playing") != std::string::npos;
  }));
  ASSERT_TRUE(waitForText("Press S to see the current Scores"));
  std::string drawn = recorded();
  for (const char* trace : {"Opening \"DOOR.SYS\".", "comport=1, baudrate=2400, Locked Baud=0",
                            "4.5 hahaha"})
    EXPECT_NE(drawn.find(trace), std::string::npos) << trace << " was never drawn";
}

}  // namespace
}  // namespace tolvo::e2e
