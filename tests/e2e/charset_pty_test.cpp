// The real program with CHARSET AUTO: build/tolvo 1 with its line on a
// pseudo-terminal and no console; the test is a UTF-8 terminal on the
// master side that answers the door's cursor position request in two
// pieces, and is then sent the title as UTF-8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/charset.h"
#include "support/strictutf8.h"

extern char** environ;

namespace tolvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class AutoCharsetRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-charset-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ / "Tolvo1.CTL") << "BBSTYPE DOORSYS\r\nBBSPATH " << dir_.string()
                                       << "\r\nTURNS 1\r\nCHARSET AUTO\r\n";
    const char* lines[] = {"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "John Smith",
                           "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "60",
                           "GR"};
    std::ofstream doorSys(dir_ / "DOOR.SYS");
    for (const char* l : lines) doorSys << l << "\r\n";
    doorSys.close();
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    close(slave);
    std::vector<std::string> env{"TOLVO_COM1=" + std::string(name)};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("TOLVO_", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    child_ = fork();
    if (child_ == 0) {
      setsid();  // no controlling terminal: no console for the door
      int null = open("/dev/null", O_RDWR);
      if (null < 0 || chdir(dir_.c_str()) != 0) _exit(127);
      for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
      close(master_);
      char* argv[] = {const_cast<char*>(TOLVO_BINARY), const_cast<char*>("1"), nullptr};
      execve(TOLVO_BINARY, argv, envp.data());
      _exit(127);
    }
    ASSERT_GT(child_, 0);
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Reads what the door sends until it holds text (at most ten seconds).
  bool readUntil(const std::string& text) {
    for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
      if (received_.find(text) != std::string::npos) return true;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      received_.append(buf, static_cast<size_t>(n));
    }
    return received_.find(text) != std::string::npos;
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string fileText(const char* name) {
    std::ifstream in(dir_ / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  int master_ = -1;
  pid_t child_ = -1;
  std::string received_;
};

TEST_F(AutoCharsetRun, AUtf8TerminalThatAnswersGetsTheTitleInUtf8) {
  const std::string question(CharsetProbe::question()), erase(CharsetProbe::erase());
  ASSERT_TRUE(readUntil(question));
  EXPECT_EQ(received_.substr(0, question.size()), question) << "asked before anything else";
  // A UTF-8 terminal draws the one character, then answers column 2; the
  // reply arrives in two reads, and the ENTER after it is the caller's.
  type("\x1b[1;");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  type("2R\r");
  ASSERT_TRUE(readUntil("ENTER\x1b[1;32m to Begin:")) << "the ENTER reached the game";
  std::string after = received_.substr(question.size());
  ASSERT_EQ(after.substr(0, erase.size()), erase);
  EXPECT_TRUE(strictUtf8(after).has_value());
  EXPECT_EQ(after.find('\f'), std::string::npos);
  EXPECT_NE(after.find("\x1b[2J\x1b[H"), std::string::npos);
  EXPECT_NE(after.find("\u2580\u2580\u2580"), std::string::npos) << "the title's frame";
  EXPECT_NE(fileText("tolvo.log").find("node 1 charset: UTF8 (the terminal answered column 2)\n"),
            std::string::npos)
      << fileText("tolvo.log");

  close(master_);  // the caller hangs up
  master_ = -1;
  int status = -1;
  for (auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
    if (waitpid(child_, &status, WNOHANG) == child_) {
      child_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(child_, -1) << "the door ended";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace tolvo
