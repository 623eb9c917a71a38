// tolvo-watch in-process, from a node directory on disk with doors that are
// watch servers on real sockets, answered by a thread of their own.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/linux/files.h"
#include "platform/linux/watchserver.h"
#include "platform/platform.h"
#include "tolvo-watch.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;

// Never blocks; it just keeps the descriptors it is told to watch, which the thread in Door turns
// into its poll set.
struct QuietWaiter : Waiter {
  bool delay(int) override { return true; }
  void waitForInput(int) override {}
  void watchInput(int fd) override { fds.push_back(fd); }
  void unwatchInput(int fd) override { std::erase(fds, fd); }
  std::vector<int> fds;
};

// A running door's watch socket, answered by its own thread.
class Door {
 public:
  // The socket is opened before the thread starts, so a test can connect as soon as the
  // constructor returns. From then on the thread works server_ and waiter_ until it is joined.
  Door(const std::string& path, WatchStatus status) {
    EXPECT_EQ(server_.open(path, [status] { return status; }), WatchOpen::Listening) << path;
    thread_ = std::thread([this] {
      while (!stop_) {
        // The set is rebuilt each round because serving can change which descriptors are watched.
        // The 20 ms limit lets the loop notice stop_ even when no input comes.
        std::vector<pollfd> fds;
        for (int fd : waiter_.fds) fds.push_back({fd, POLLIN, 0});
        poll(fds.data(), fds.size(), 20);
        server_.service();
        server_.flush();
      }
    });
  }
  // The thread must end before the members it uses are destroyed.
  ~Door() {
    stop_ = true;
    thread_.join();
  }

 private:
  TextScreen screen_;
  QuietWaiter waiter_;
  // Declared after the screen and waiter it is given, so it is destroyed before them.
  WatchServer server_{screen_, waiter_, nullptr};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Gives a connected descriptor that the caller must close, or -1 when nothing accepts the
// connection.
int connectTo(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The zeroed address and the spare last byte keep the path terminated; a longer path would be
  // cut short.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A socket file that is there, bound, but nobody accepts: listening==false
// makes it one left by a killed door.
int socketAt(const fs::path& path, bool listening) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  if (!listening) {
    // Closing a bound Unix socket leaves its file on disk, so a later connect finds the file but
    // is refused.
    close(fd);
    return -1;
  }
  // The kernel completes connections into the backlog, so a client connects even though accept is
  // never called.
  EXPECT_EQ(listen(fd, 4), 0);
  return fd;
}

class Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-watchmain-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    Platform seams;
    seams.files = &files_;
    installed_ = std::make_unique<ScopedPlatform>(seams);
  }
  void TearDown() override {
    installed_.reset();
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  // A door that does not answer is told apart after the wait it is given:
  // a short one where that is all a test shows, so it does not wait 3 s.
  int run(std::vector<std::string> args, int answerMs = kDoorAnswerMs) {
    out.str("");
    err.str("");
    return watchMain(args, out, err, answerMs);
  }

  fs::path dir_, previous_;
  PosixFileSystem files_;
  std::unique_ptr<ScopedPlatform> installed_;
  std::ostringstream out, err;
};

TEST_F(Watch, ListsTheNodesWhoseDoorAnswersAndWhoPlays) {
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(out.str(), "No door is running here.\n");

  fs::create_directory(dir_ / "Watch");
  std::ofstream("TOLVO2.ctl") << "BBSTYPE DOORSYS\r\nWATCHDIR " << (dir_ / "Watch").string() << "\r\n";
  Door one("tolvo1.sock", {1, "JANE DOE", 57});
  // Byte 8E is Ä in code page 437, and the listing below expects it as UTF-8. This socket lies in
  // the WATCHDIR directory, so its line also shows the path.
  Door two((dir_ / "Watch" / "tolvo2.sock").string(), {2, "J\x8ERGEN", 12});
  Door five("tolvo5.sock", {5, "", 60});
  // Held open across the run, which is what makes node 5 show as watched.
  int watcher = connectTo("tolvo5.sock");
  // Neither this dead socket nor the plain file for node 4 may appear in the listing.
  socketAt("tolvo3.sock", false);
  std::ofstream("tolvo4.sock") << "not a socket";

  EXPECT_EQ(run({}), 0) << err.str();
  EXPECT_EQ(out.str(), "Node 1: JANE DOE, 57 minutes left\n"
                       "Node 2: JÄRGEN, 12 minutes left  [" + (dir_ / "Watch" / "tolvo2.sock").string() + "]\n"
                       "Node 5: (no caller yet), 60 minutes left (watched)\n");
  close(watcher);
}

TEST_F(Watch, NodesThatCannotBeWatched) {
  Door one("tolvo1.sock", {1, "JANE DOE", 57});
  // Connected before any case runs, so it takes the door's watcher place and the run for node 1 is
  // turned away.
  int first = connectTo("tolvo1.sock");
  // The mixed-case name must still be found. Node 3 has no socket either, yet the expected message
  // is about WATCH OFF.
  std::ofstream("Tolvo3.CTL") << "BBSTYPE DOORSYS\r\nWATCH OFF\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {"a node watched already", {"1"}, 1, "Node 1 already watched\n"},
      {"a node with no door", {"2"}, 1, "No door is running on node 2 (tolvo2.sock).\n"},
      {"a node not to be watched", {"3"}, 1, "Node 3 is not watched: its control file says WATCH OFF.\n"},
      {"no node from 1 to 99", {"100"}, 4, "usage: tolvo-watch [NODE]\n"},
      {"more than a node", {"1", "2"}, 4, "usage: tolvo-watch [NODE]\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), c.code) << c.name;
    // Just the start is compared, so text may follow the expected line, as after the usage line.
    EXPECT_EQ(err.str().substr(0, c.err.size()), c.err) << c.name;
    EXPECT_EQ(out.str(), "") << c.name;
  }
  close(first);
}

// Only a door run by this user or root is believed: another user's
// listener at a node's socket (put there in place of the door's, or before
// it started) is refused by name before a byte of its is read, and so is a
// socket file another user owns, whoever listens there.
TEST_F(Watch, OnlyADoorOfThisUsersOrRootsIsBelieved) {
  if (geteuid() != 0) GTEST_SKIP() << "a listener of another user's needs root to start";
  constexpr uid_t kOther = 54321;
  fs::permissions(dir_, fs::perms::all);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t impostor = fork();
  if (impostor == 0) {
    if (setgid(kOther) != 0 || setuid(kOther) != 0) _exit(2);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (dir_ / "tolvo1.sock").c_str(), sizeof addr.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) _exit(3);
    if (write(ready[1], "r", 1) != 1) _exit(4);
    for (;;) {
      int viewer = accept(fd, nullptr, nullptr);
      const char greeting[] = "TOLVO1 WATCH 1 5 EVE\r\n\x1b]0;owned\a";
      if (viewer >= 0 && write(viewer, greeting, sizeof greeting - 1) < 0) _exit(5);
      close(viewer);
    }
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const std::string kBelieved = "; only a door run by you or root is believed.\n";
  EXPECT_EQ(run({"1"}), 1);
  EXPECT_EQ(err.str(), "Node 1 is not watched: user 54321 listens at tolvo1.sock" + kBelieved);
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(out.str(), "Node 1: not believed: user 54321 listens at ./tolvo1.sock\n");
  kill(impostor, SIGKILL);
  waitpid(impostor, nullptr, 0);
  close(ready[0]);
  close(ready[1]);

  int rootsOwn = socketAt("tolvo3.sock", true);
  ASSERT_EQ(chown("tolvo3.sock", kOther, kOther), 0);
  EXPECT_EQ(run({"3"}), 1);
  EXPECT_EQ(err.str(), "Node 3 is not watched: the socket tolvo3.sock belongs to user 54321" + kBelieved);
  close(rootsOwn);
}

TEST_F(Watch, ADoorThatDoesNotAnswerIsToldApart) {
  int silent = socketAt("tolvo4.sock", true);  // a door in a shell accepts nobody
  EXPECT_EQ(run({"4"}, 200), 1);
  EXPECT_EQ(err.str(), "Node 4 does not answer: its door may be in a shell.\n");
  EXPECT_EQ(run({}, 200), 0);
  EXPECT_EQ(out.str(), "Node 4: not answering (its door may be in a shell)\n");
  close(silent);
}

}  // namespace
}  // namespace tolvo
