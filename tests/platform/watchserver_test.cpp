// The door's watch socket on real Unix sockets in a temporary directory: who
// is let in, one watcher at a time, sockets left by killed doors, and a
// watcher that cannot keep up or goes away.
#include "platform/linux/watchserver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/linux/clock.h"
#include "platform/line/watchprotocol.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct RecordingWaiter : Waiter {
  bool delay(int) override { return true; }
  void waitForInput(int) override {}
  void watchInput(int fd) override { in.insert(fd); }
  void unwatchInput(int fd) override { in.erase(fd); }
  void watchOutput(int fd) override { out.insert(fd); }
  void unwatchOutput(int fd) override { out.erase(fd); }
  std::set<int> in, out;
};

// A blocking client socket connected to path, or -1 (errno set).
int connectTo(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  int err = errno;
  close(fd);
  errno = err;
  return -1;
}

// What has arrived within waitMs, and then whatever follows at once; a
// closed socket's end is noted in closed.
std::string readSome(int fd, int waitMs, bool* closed = nullptr) {
  std::string got;
  for (int wait = waitMs;; wait = 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, wait) <= 0) return got;
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      if (closed) *closed = true;
      return got;
    }
    got.append(buf, static_cast<size_t>(n));
  }
}

void sendAll(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// A screen whose every cell differs from the last fill's, in a colour of
// its own: the largest frames there are.
void fillScreen(TextScreen& screen, int pass) {
  for (int row = 1; row <= screen.rows(); ++row)
    for (int col = 1; col <= TextScreen::kColumns; ++col)
      screen.setCell(col, row, Cell{static_cast<uint8_t>('A' + (pass + col) % 26),
                                    static_cast<uint8_t>(((col + row + pass) % 15) + 1)});
}

class WatchServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-watch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ / "tolvo1.sock";
  }
  void TearDown() override { fs::remove_all(dir_); }

  WatchOpen open(WatchServer& s) {
    return s.open(path_.string(), [] { return WatchStatus{1, "JANE DOE", 57}; });
  }
  // Connects and lets the door answer.
  int viewer(WatchServer& s) {
    int fd = connectTo(path_);
    s.service();
    return fd;
  }

  fs::path dir_, path_;
  TextScreen screen_;
  RecordingWaiter waiter_;
  std::string keys_;
  WatchServer server_{screen_, waiter_, [this](std::string_view k) { keys_ += k; }};
};

TEST_F(WatchServerTest, AWatcherSeesTheScreenAndTypesAtTheKeyboard) {
  ASSERT_EQ(open(server_), WatchOpen::Listening);
  struct stat st{};
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(waiter_.in.size(), 1u) << "the listening socket wakes the wait";

  screen_.write("HELLO WATCHER\a");
  int fd = viewer(server_);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(server_.watched());
  EXPECT_EQ(waiter_.in.size(), 2u) << "the listening socket and the watcher's";
  server_.flush();
  std::string got = readSome(fd, 2000);
  EXPECT_EQ(got.rfind("TOLVO1 WATCH 1 57 JANE DOE\r\n\x1b[0m\x1b[2J", 0), 0u) << got;
  EXPECT_NE(got.find("HELLO WATCHER"), std::string::npos);
  EXPECT_EQ(got.find('\a'), std::string::npos) << "a bell rung before it came is not its own";

  // Only what changed, then nothing when nothing did.
  screen_.gotoXY(1, 3);
  screen_.write("NEXT\a");
  server_.flush();
  got = readSome(fd, 2000);
  EXPECT_NE(got.find("NEXT"), std::string::npos);
  EXPECT_EQ(got.back(), '\a');
  EXPECT_EQ(got.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(got.find("HELLO"), std::string::npos);
  server_.flush();
  EXPECT_EQ(readSome(fd, 50), "");

  // Each burst is decoded as one read of a keyboard, however it arrives.
  std::string stream = keyFrame("\x1b" "c") + keyFrame("\x1b[A") + keyFrame("x\x1b");
  for (size_t at = 0; at <= stream.size(); ++at) {
    SCOPED_TRACE("split at " + std::to_string(at));
    keys_.clear();
    sendAll(fd, stream.substr(0, at));
    server_.service();
    sendAll(fd, stream.substr(at));
    server_.service();
    EXPECT_EQ(keys_, "\0\x2e"s + "\0\x48"s + "x\x1b");
  }

  // A smaller terminal: redrawn whole, rows past its bottom left out.
  screen_.gotoXY(1, 20);
  screen_.write("ROW TWENTY");
  sendAll(fd, sizeFrame(80, 10));
  server_.service();
  server_.flush();
  got = readSome(fd, 2000);
  EXPECT_NE(got.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(got.find("HELLO WATCHER"), std::string::npos);
  EXPECT_EQ(got.find("ROW TWENTY"), std::string::npos);
  close(fd);
}

TEST_F(WatchServerTest, OneWatcherAtATime) {
  ASSERT_EQ(open(server_), WatchOpen::Listening);
  int first = viewer(server_);
  int second = viewer(server_);
  bool closed = false;
  EXPECT_EQ(readSome(second, 2000, &closed), "TOLVO1 BUSY 1 57 JANE DOE\r\nNode 1 already watched\r\n");
  EXPECT_TRUE(closed);
  EXPECT_TRUE(server_.watched());
  EXPECT_EQ(readSome(first, 2000).rfind("TOLVO1 WATCH 1 57 JANE DOE\r\n", 0), 0u);
  sendAll(first, keyFrame("k"));
  server_.service();
  EXPECT_EQ(keys_, "k");
  close(first);
  close(second);
}

TEST_F(WatchServerTest, OnlyTheDoorsOwnUserOrRootMayWatch) {
  if (geteuid() != 0) GTEST_SKIP() << "connecting as another user (nobody) needs root";
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(open(server_), WatchOpen::Listening);
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_exec);

  // Run as nobody in a child: what connecting gives, down the pipe.
  auto asNobody = [&]() -> std::string {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(out[0]);
      if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
      int fd = connectTo(path_);
      std::string got = fd < 0 ? "connect: " + std::string(std::strerror(errno)) : readSome(fd, 5000);
      ssize_t w = write(out[1], got.data(), got.size());
      _exit(w < 0);
    }
    close(out[1]);
    // The door answers while the child waits for its answer.
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
      pollfd p{*waiter_.in.begin(), POLLIN, 0};
      poll(&p, 1, 50);
      server_.service();
    }
    std::string got = readSome(out[0], 1000);
    close(out[0]);
    return got;
  };

  // The file's mode keeps others out first...
  EXPECT_EQ(asNobody(), "connect: Permission denied");
  // ...and past it, the peer's uid does.
  fs::permissions(path_, fs::perms::all);
  EXPECT_EQ(asNobody(), "TOLVO1 DENY 1\r\nNode 1 may be watched only by its own user or root\r\n");
  EXPECT_FALSE(server_.watched());
  int root = viewer(server_);
  EXPECT_EQ(readSome(root, 2000).rfind("TOLVO1 WATCH 1", 0), 0u);
  close(root);
}

TEST_F(WatchServerTest, ASocketLeftByAKilledDoorIsReplacedALiveDoorsIsNot) {
  {  // A door killed while listening leaves its socket file behind.
    int dead = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(dead, 1), 0);
    close(dead);
  }
  ASSERT_EQ(connectTo(path_), -1);
  ASSERT_EQ(open(server_), WatchOpen::Listening);
  int fd = viewer(server_);
  EXPECT_EQ(readSome(fd, 2000).rfind("TOLVO1 WATCH", 0), 0u);
  close(fd);

  // A second door for the same node leaves the live one alone.
  {
    TextScreen other;
    WatchServer second(other, waiter_, nullptr);
    EXPECT_EQ(open(second), WatchOpen::HeldByLiveDoor);
    EXPECT_FALSE(second.listening());
  }
  server_.service();  // the probe, answered and gone
  EXPECT_TRUE(fs::exists(path_));
  fd = viewer(server_);
  EXPECT_EQ(readSome(fd, 2000).rfind("TOLVO1 WATCH", 0), 0u);
  close(fd);
}

// Another user's socket at the node's name, answering or not, is never
// taken for a door's: it stays, and none is made; nor is a link another
// user owns on the way to the socket followed.
TEST_F(WatchServerTest, AnotherUsersSocketOrLinkIsNeverTakenForADoors) {
  if (geteuid() != 0) GTEST_SKIP() << "a socket owned by another user needs root to make";
  constexpr uid_t kOther = 54321;
  for (bool answering : {false, true}) {
    SCOPED_TRACE(answering ? "it answers" : "nothing answers");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (answering) {
      ASSERT_EQ(listen(fd, 4), 0);
    }
    ASSERT_EQ(chown(path_.c_str(), kOther, kOther), 0);
    EXPECT_EQ(open(server_), WatchOpen::Foreign);
    EXPECT_EQ(server_.whyForeign(), "the socket " + path_.string() + " belongs to user 54321");
    EXPECT_FALSE(server_.listening());
    struct stat st{};
    ASSERT_EQ(lstat(path_.c_str(), &st), 0) << "it was left where it is";
    EXPECT_EQ(st.st_uid, kOther);
    close(fd);
    fs::remove(path_);
  }
  fs::create_directory(dir_ / "real");
  fs::create_symlink(dir_ / "real", dir_ / "watch");
  ASSERT_EQ(lchown((dir_ / "watch").c_str(), kOther, kOther), 0);
  const fs::path through = dir_ / "watch" / "tolvo1.sock";
  EXPECT_EQ(server_.open(through.string(), nullptr), WatchOpen::Foreign);
  EXPECT_EQ(server_.whyForeign(),
            through.string() + ": " + (dir_ / "watch").string() + " is a link owned by user 54321, not followed");
  EXPECT_TRUE(fs::is_empty(dir_ / "real"));
  EXPECT_EQ(open(server_), WatchOpen::Listening) << "where nothing is in the way";
}

TEST_F(WatchServerTest, WhatIsNoSocketIsNeverRemoved) {
  std::ofstream(path_) << "notes";
  EXPECT_EQ(open(server_), WatchOpen::Failed);
  EXPECT_EQ(fs::file_size(path_), 5u);
  std::string longName = (dir_ / std::string(120, 'n')).string();
  EXPECT_EQ(server_.open(longName, nullptr), WatchOpen::Failed);
  EXPECT_FALSE(server_.listening());
}

TEST_F(WatchServerTest, TheSocketGoesAtEveryEnd) {
  ASSERT_EQ(open(server_), WatchOpen::Listening);
  int fd = viewer(server_);
  server_.close();
  EXPECT_FALSE(fs::exists(path_));
  bool closed = false;
  readSome(fd, 2000, &closed);
  EXPECT_TRUE(closed) << "the watcher is told the door has gone";
  EXPECT_TRUE(waiter_.in.empty());
  close(fd);

  {
    WatchServer scoped(screen_, waiter_, nullptr);
    ASSERT_EQ(open(scoped), WatchOpen::Listening);
  }
  EXPECT_FALSE(fs::exists(path_));

  // A file put in its place meanwhile is someone else's.
  ASSERT_EQ(open(server_), WatchOpen::Listening);
  fs::remove(path_);
  std::ofstream(path_) << "theirs";
  server_.close();
  EXPECT_TRUE(fs::exists(path_));
}

TEST_F(WatchServerTest, AWatcherThatStopsReadingDoesNotHoldTheDoor) {
  alarm(60);  // a door that blocked would hang here: end the run instead
  ASSERT_EQ(open(server_), WatchOpen::Listening);
  int fd = viewer(server_);
  int pass = 0;
  while (server_.framesDropped() == 0 && pass < 1000) {
    fillScreen(screen_, ++pass);
    server_.flush();
  }
  ASSERT_GT(server_.framesDropped(), 0u) << "the socket never filled";
  EXPECT_TRUE(server_.watched());
  EXPECT_EQ(waiter_.out.size(), 1u) << "the wait wakes when the watcher has room";
  for (int i = 0; i < 5; ++i) {
    fillScreen(screen_, ++pass);
    server_.flush();
  }

  // It reads again: the rest of the frame it was in, then the whole screen.
  while (!waiter_.out.empty()) {
    readSome(fd, 100);
    server_.service();
  }
  readSome(fd, 100);  // the last of that frame
  const std::string end = "THE END";
  for (size_t i = 0; i < end.size(); ++i)
    screen_.setCell(static_cast<int>(i) + 1, 25, Cell{static_cast<uint8_t>(end[i]), 0x07});
  server_.flush();
  std::string last = readSome(fd, 2000);
  EXPECT_EQ(last.find("\x1b[0m\x1b[2J"), 0u) << "a full redraw";
  EXPECT_NE(last.find(end), std::string::npos);
  EXPECT_TRUE(waiter_.out.empty());
  close(fd);
  alarm(0);
}

TEST_F(WatchServerTest, AWatcherThatGoesAwayChangesNothing) {
  ASSERT_EQ(open(server_), WatchOpen::Listening);
  struct Case {
    const char* name;
    std::string lastWords;
  } cases[] = {
      {"it closes its end", ""},
      {"it sends what no viewer sends", "K\xff\xff"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = viewer(server_);
    ASSERT_TRUE(server_.watched());
    if (!c.lastWords.empty()) sendAll(fd, c.lastWords);
    if (c.lastWords.empty()) close(fd);
    server_.service();
    fillScreen(screen_, 1);
    server_.flush();  // no SIGPIPE, no error: the caller's door goes on
    EXPECT_FALSE(server_.watched());
    EXPECT_EQ(waiter_.in.size(), 1u);
    EXPECT_TRUE(waiter_.out.empty());
    if (!c.lastWords.empty()) close(fd);
  }
  int next = viewer(server_);
  EXPECT_EQ(readSome(next, 2000).rfind("TOLVO1 WATCH", 0), 0u);
  close(next);
}

// Under the real waiter, which says what each wait saw, the sockets are
// looked at only after a wait found them readable: an idle door makes no
// call for them, and a viewer or a watcher's keys are taken in at the wait
// they end.
TEST_F(WatchServerTest, TheSocketsAreLookedAtOnlyAfterAWaitFoundThemReadable) {
  LinuxWaiter linuxWaiter(nullptr);
  WatchServer server(screen_, linuxWaiter, [this](std::string_view k) { keys_ += k; });
  ASSERT_EQ(open(server), WatchOpen::Listening);
  server.service();  // the first look, before any wait
  int fd = connectTo(path_);
  ASSERT_GE(fd, 0);
  server.service();
  EXPECT_FALSE(server.watched()) << "no wait has seen the viewer yet";
  linuxWaiter.waitForInput(5000);
  server.service();
  ASSERT_TRUE(server.watched());
  EXPECT_EQ(readSome(fd, 2000).rfind("TOLVO1 WATCH", 0), 0u);
  server.service();  // its first look
  keys_.clear();
  sendAll(fd, keyFrame("k"));
  server.service();
  EXPECT_EQ(keys_, "") << "no wait has seen the keys yet";
  linuxWaiter.waitForInput(5000);
  server.service();
  EXPECT_EQ(keys_, "k");
  close(fd);
  server.close();
}

}  // namespace
}  // namespace tolvo
