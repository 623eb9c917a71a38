// The real programs against another local user who may write the door's
// directory (mode 0777, as many BBS set-ups leave it): a throwaway user made
// for the test with useradd and removed after it, pass or fail.  Its
// listener at the node's watch socket, before the door starts or in place
// of a live door's; its links at the door's files and on the way to them;
// and, with no user needed, a line that is no line, every stop signal's
// save, a stop during the sysop's shell and hang-ups at the very end.
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "doornode.h"
#include "game/game.h"

namespace tolvo::e2e {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

// What no byte of the door's may make on the sysop's terminal: a clipboard
// write, a title, a device control string, the alternate screen, C1 CSI
// and OSC (raw and in UTF-8).
const std::string kHostile =
    "\x1b]52;c;cm0gLXJmIH4=\a\x1b]0;PASSWORD:\x1b\\\x1bPqEVIL\x1b\\\x1b[?1049h\x9b" "31m\x9d" "0;t\a\xc2\x9b" "1m"s;

bool hasHostileBytes(const std::string& out) {
  for (const char* bad : {"\x1b]", "\x1bP", "\x1b[?1049", "\x9b", "\x9d", "\xc2\x9b"})
    if (out.find(bad) != std::string::npos) return true;
  return false;
}

std::string fileOf(const fs::path& p) { return fileText(p); }

// A user of its own for one test: made with useradd, removed with userdel
// when the test ends however it ends; anything it still runs is killed.
class ThrowawayUser {
 public:
  ThrowawayUser() = default;
  ThrowawayUser(const ThrowawayUser&) = delete;
  ThrowawayUser& operator=(const ThrowawayUser&) = delete;
  ~ThrowawayUser() { remove(); }

  // Empty when made, else why not (the test is skipped with it).
  std::string make() {
    if (geteuid() != 0) return "a second user needs root (CI runs the suite as root)";
    if (std::system("command -v useradd >/dev/null 2>&1 && command -v userdel >/dev/null 2>&1") != 0)
      return "useradd and userdel are not installed";
    name_ = "tolvosec" + std::to_string(getpid());
    std::string add = "useradd -M -N -s /usr/sbin/nologin -d /nonexistent " + name_ + " 2>&1";
    if (std::system(add.c_str()) != 0) {
      name_.clear();
      return "useradd refused to make a user";
    }
    const passwd* user = getpwnam(name_.c_str());
    if (!user) {
      remove();
      return "the new user cannot be looked up";
    }
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
    return "";
  }
  void remove() {
    for (pid_t pid : children_) {
      ::kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    children_.clear();
    if (!name_.empty()) std::system(("userdel -f " + name_ + " >/dev/null 2>&1").c_str());
    name_.clear();
  }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  // How the door and the viewer name it: "tolvosec123 (1001)".
  std::string shown() const { return name_ + " (" + std::to_string(uid_) + ")"; }

  // body as this user, in a child process; its exit code.
  int run(const std::function<int()>& body) {
    pid_t pid = start(body);
    int status = 0;
    waitpid(pid, &status, 0);
    std::erase(children_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // body as this user in a child process that runs on; killed at the end.
  pid_t start(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
      // What an exec would close goes now: a caller's line kept open here
      // would never hang up.
      for (int fd = 3; fd < 1024; ++fd)
        if (int flags = fcntl(fd, F_GETFD); flags >= 0 && (flags & FD_CLOEXEC)) close(fd);
      if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(120);
      _exit(body());
    }
    children_.push_back(pid);
    return pid;
  }

 private:
  std::string name_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::vector<pid_t> children_;
};

// A listening Unix socket at path, or -1.
int listenAt(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A listener at path passing for node 1's door: it greets as one, sends
// screen bytes, and tells report how many bytes each viewer sent it.
int impostor(const fs::path& path, const std::string& screen, int report) {
  int fd = listenAt(path);
  if (fd < 0) return 3;
  if (write(report, "L\n", 2) != 2) return 4;
  for (;;) {
    int viewer = accept(fd, nullptr, nullptr);
    if (viewer < 0) continue;
    std::string bytes = "TOLVO1 WATCH 1 42 JOHN SMITH\r\n" + screen;
    ssize_t sent = send(viewer, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)sent;
    size_t got = 0;
    for (;;) {
      pollfd p{viewer, POLLIN, 0};
      char buf[256];
      ssize_t n = poll(&p, 1, 1500) > 0 ? read(viewer, buf, sizeof buf) : 0;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    std::string line = "G" + std::to_string(got) + "\n";
    if (write(report, line.data(), line.size()) < 0) return 5;
    close(viewer);
  }
}

// A line of a pipe, within the limit.
std::string lineFrom(int fd, milliseconds limit = milliseconds(5000)) {
  std::string line;
  for (auto end = SteadyClock::now() + limit; SteadyClock::now() < end;) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    if (poll(&p, 1, 50) <= 0 || read(fd, &c, 1) != 1) continue;
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

struct ViewerRun {
  std::optional<int> code;  // none: it had to be stopped
  std::string output;       // every byte it wrote to the sysop's terminal
};

// build/tolvo-watch NODE from the door's directory, on a terminal of its
// own as the sysop's; one still running after the limit is left with
// Ctrl-] q, then killed.
ViewerRun watchAsSysop(const fs::path& dir, const char* node, milliseconds limit = milliseconds(6000)) {
  winsize size{25, 80, 0, 0};
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(TOLVO_WATCH_BINARY, "tolvo-watch", node, static_cast<char*>(nullptr));
    _exit(127);
  }
  ViewerRun run;
  auto take = [&](int ms) {
    pollfd p{master, POLLIN, 0};
    char buf[4096];
    if (poll(&p, 1, ms) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) run.output.append(buf, static_cast<size_t>(n));
    }
  };
  auto ended = [&]() -> bool {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return true;
  };
  bool done = false;
  for (auto end = SteadyClock::now() + limit; !done && SteadyClock::now() < end;) {
    take(20);
    done = ended();
  }
  if (!done) {
    ssize_t n = write(master, "\x1dq", 2);
    (void)n;
    for (int i = 0; i < 100 && !ended(); ++i) take(20);
    if (!run.code) {
      ::kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      run.code.reset();
    }
  }
  for (int i = 0; i < 5; ++i) take(10);
  close(master);
  return run;
}

class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-security-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    door_ = tmpl;
    fs::permissions(door_, fs::perms::all);  // writable by every user, no sticky bit
  }
  void TearDown() override {
    user_.remove();
    if (door_.empty()) return;
    for (const char* beside : {"", "-private", "-errors.txt"}) fs::remove_all(door_.string() + beside);
  }
  // The second user, or the test is skipped saying why.
  bool withSecondUser() {
    std::string why = user_.make();
    if (!why.empty()) {
      skipped_ = why;
      return false;
    }
    return true;
  }
  std::string file(const std::string& name) const { return fileOf(door_ / name); }
  std::string log() const { return file("tolvo.log"); }

  fs::path door_;
  ThrowawayUser user_;
  std::string skipped_;
};

#define NEED_SECOND_USER()                                   \
  do {                                                       \
    if (!withSecondUser()) GTEST_SKIP() << skipped_;         \
  } while (0)

// The other user binds tolvo1.sock before the node's door starts.  The door
// does not take it for a live door's: it says so in the log, naming the
// user, and leaves it alone.  The sysop's tolvo-watch 1 refuses it by name,
// sends it nothing, and shows none of its bytes.
TEST_F(SecurityTest, AListenerPutAtTheSocketBeforeTheDoorIsNoDoor) {
  NEED_SECOND_USER();
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const fs::path socketPath = door_ / "tolvo1.sock";
  user_.start([&] { return impostor(socketPath, kHostile, report[1]); });
  ASSERT_EQ(lineFrom(report[0]), "L");

  prepareNode(door_, 1, "John Smith");
  DoorNode node;
  ASSERT_TRUE(node.start(door_, 1));
  ASSERT_TRUE(node.shows(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:"));
  const std::string said = "Not watchable: the socket tolvo1.sock belongs to user " + user_.shown();
  EXPECT_NE(log().find(said), std::string::npos) << log();
  struct stat st{};
  ASSERT_EQ(lstat(socketPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, user_.uid()) << "the other user's socket was replaced";

  ViewerRun viewer = watchAsSysop(door_, "1");
  EXPECT_EQ(viewer.code, std::optional<int>(1));
  EXPECT_NE(viewer.output.find("Node 1 is not watched: user " + user_.shown() + " listens at tolvo1.sock"),
            std::string::npos)
      << viewer.output;
  EXPECT_FALSE(hasHostileBytes(viewer.output)) << viewer.output;
  EXPECT_EQ(viewer.output.find("Watching node 1"), std::string::npos);
  EXPECT_EQ(lineFrom(report[0]), "G0") << "the viewer sent the other user bytes";
  node.hangUp();
  EXPECT_EQ(node.exitCode(), std::optional<int>(0));
  close(report[0]);
  close(report[1]);
}

// The door listens; the other user removes its socket and binds its own
// in its place.  The sysop's viewer refuses it by name and sends it none of
// the sysop's keys.
TEST_F(SecurityTest, AListenerInPlaceOfALiveDoorsSocketIsRefused) {
  NEED_SECOND_USER();
  prepareNode(door_, 1, "John Smith");
  DoorNode node;
  ASSERT_TRUE(node.start(door_, 1));
  ASSERT_TRUE(node.shows(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:"));
  const fs::path socketPath = door_ / "tolvo1.sock";
  ASSERT_TRUE(fs::is_socket(socketPath));
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  user_.start([&] {
    if (unlink(socketPath.c_str()) != 0) return 6;
    return impostor(socketPath, kHostile, report[1]);
  });
  ASSERT_EQ(lineFrom(report[0]), "L");

  ViewerRun viewer = watchAsSysop(door_, "1");
  EXPECT_EQ(viewer.code, std::optional<int>(1));
  EXPECT_NE(viewer.output.find("Node 1 is not watched: user " + user_.shown() + " listens at tolvo1.sock"),
            std::string::npos)
      << viewer.output;
  EXPECT_FALSE(hasHostileBytes(viewer.output)) << viewer.output;
  EXPECT_EQ(lineFrom(report[0]), "G0") << "the sysop's keys went to the other user";
  node.hangUp();
  EXPECT_EQ(node.exitCode(), std::optional<int>(0));
  EXPECT_TRUE(fs::is_socket(socketPath)) << "the door removed a socket that was not its own";
  close(report[0]);
  close(report[1]);
}

// Even a door of the sysop's own that sends what its renderer never draws
// (one gone wrong): the viewer passes on its text, colours and cursor, and
// nothing else.
TEST_F(SecurityTest, TheViewerPassesOnOnlyWhatADoorsRendererDraws) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const fs::path socketPath = door_ / "tolvo1.sock";
  pid_t door = fork();
  if (door == 0) _exit(impostor(socketPath, "\x1b[2J\x1b[1;1H\x1b[0;93;44mSAFE TEXT" + kHostile + " END", report[1]));
  ASSERT_EQ(lineFrom(report[0]), "L");
  ViewerRun viewer = watchAsSysop(door_, "1", milliseconds(2500));
  kill(door, SIGKILL);
  waitpid(door, nullptr, 0);
  EXPECT_NE(viewer.output.find("Watching node 1: JOHN SMITH, 42 minutes left."), std::string::npos)
      << viewer.output;
  EXPECT_NE(viewer.output.find("\x1b[1;1H\x1b[0;93;44mSAFE TEXT31m0;t\a1m END"), std::string::npos)
      << viewer.output;
  EXPECT_FALSE(hasHostileBytes(viewer.output)) << viewer.output;
  close(report[0]);
  close(report[1]);
}

// The other user's links at the score file, the log, a bulletin, and the
// node's drop-file directory: none is followed.  The file each names keeps
// its bytes; the score file, the bulletin and the drop file end the run
// with EACCES and a line naming the link and the user; the log is passed
// over with such a line and the caller plays on.  The sysop's own links
// keep working.
TEST_F(SecurityTest, AnotherUsersLinksAreNeverFollowed) {
  NEED_SECOND_USER();
  const fs::path privateDir = door_.string() + "-private";
  fs::create_directory(privateDir);
  const fs::path secret = privateDir / "secret";
  const std::string secretText = "root:x:0:0:THE SECRET\nFIRST LINE\nSECOND LINE\n";
  std::ofstream(secret) << secretText;
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  auto plant = [&](const std::string& name, const fs::path& target) {
    return user_.run([&] { return symlink(target.c_str(), (door_ / name).c_str()) == 0 ? 0 : 1; });
  };
  struct Case {
    const char* name;
    const char* link;
    fs::path target;
    int code;  // the run's exit code
  } cases[] = {
      {"the log", "tolvo.log", secret, 0},
      {"the score file", "tolvo.dat", secret, EACCES},
      {"a bulletin", "tolvo.ans", secret, EACCES},
      {"the drop file's directory", "node1", privateDir, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"tolvo.log", "tolvo.dat", "tolvo.ans", "tolvo.asc", "node1", "errors.txt"})
      fs::remove_all(door_ / f);
    prepareNode(door_, 1, "John Smith", "TURNS 1\r\nANSBUL tolvo.ans\r\nASCBUL tolvo.asc\r\n");
    if (std::string(c.link) == "node1") {
      fs::copy(door_ / "node1" / "DOOR.SYS", privateDir / "DOOR.SYS");
      fs::remove_all(door_ / "node1");
    }
    ASSERT_EQ(plant(c.link, c.target), 0);
    DoorNode node;
    node.errorFile = door_.string() + "-errors.txt";
    ASSERT_TRUE(node.start(door_, 1));
    if (c.code == 0 || std::string(c.link) == "tolvo.ans") {
      ASSERT_TRUE(node.toTheFirstBall());
      node.type("q");  // the game ends and is saved
      if (c.code == 0) {
        EXPECT_TRUE(node.shows(25, 24, "Press ENTER to view Scores:"));
        node.hangUp();
      }
    }
    EXPECT_EQ(node.exitCode(), std::optional<int>(c.code));
    const std::string link = std::string(c.link) == "node1" ? (door_ / "node1").string() : c.link;
    const std::string refusal = link + " is a link owned by user " + user_.shown() + ", not followed";
    const std::string errors = fileOf(node.errorFile);
    EXPECT_NE(errors.find(refusal), std::string::npos) << errors;
    EXPECT_EQ(fileOf(secret), secretText);
    EXPECT_FALSE(node.screenHas("FIRST LINE")) << "the target's lines reached the caller";
    EXPECT_FALSE(fs::exists(door_ / "tolvouse.flg"));
    fs::remove(node.errorFile);
    fs::remove(privateDir / "DOOR.SYS");
  }
  // The sysop's link at the score file, to a file shared by the nodes.
  for (const char* f : {"tolvo.log", "tolvo.dat", "tolvo.ans", "node1"}) fs::remove_all(door_ / f);
  prepareNode(door_, 1, "John Smith", "TURNS 1\r\n");
  fs::create_symlink(privateDir / "shared.dat", door_ / "tolvo.dat");
  DoorNode own;
  ASSERT_TRUE(own.start(door_, 1));
  ASSERT_TRUE(own.toTheFirstBall());
  own.type("q");
  ASSERT_TRUE(own.shows(25, 24, "Press ENTER to view Scores:"));
  own.hangUp();
  EXPECT_EQ(own.exitCode(), std::optional<int>(0));
  EXPECT_TRUE(fs::is_symlink(door_ / "tolvo.dat"));
  std::vector<ScoreRecord> recs;
  ASSERT_TRUE(decodeScores(fileOf(privateDir / "shared.dat"), recs));
  EXPECT_EQ(recs.back().name(), "JOHN SMITH");
  // The directory every user may change was warned of at the start.
  EXPECT_NE(log().find("warning: the door's directory may be written by every user"), std::string::npos)
      << log();
}

// A process of the BBS's own: the door with descriptor 5 handed over open
// on fd (not close-on-exec) and the line named by how, its standard error
// in errors; the exit code, or none after 12 s.
std::optional<int> doorWithDescriptor(const fs::path& dir, int fd, const std::vector<std::string>& env,
                                      const fs::path& errors) {
  std::vector<std::string> all = env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("TOLVO_", 0) != 0) all.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : all) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    if (dup2(fd, 5) != 5) _exit(127);
    char* argv[] = {const_cast<char*>(TOLVO_BINARY), const_cast<char*>("1"), nullptr};
    execve(TOLVO_BINARY, argv, envp.data());
    _exit(127);
  }
  for (auto end = SteadyClock::now() + std::chrono::seconds(12); SteadyClock::now() < end;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    std::this_thread::sleep_for(milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return std::nullopt;
}

// A descriptor open on the score file or the log, named as the line by
// DOOR32.SYS, TOLVO_COM1=fd:5 or LINE FD 5: refused with an ERROR line
// naming it and what it is, exit code 3, and not a byte written to it
// (the kinds of descriptor are the serial device's tests).
TEST_F(SecurityTest, ADescriptorThatIsNoLineIsRefusedUntouched) {
  const std::string month = "the month's scores, kept";
  const std::string door32 = "0\r\n5\r\n38400\r\nTest BBS\r\n1\r\nJohn Smith\r\nJohnny\r\n100\r\n30\r\n1\r\n1\r\n";
  struct Case {
    const char* name;
    const char* ctl;              // more of the control file
    std::vector<std::string> env;  // more of the environment
    fs::path path;                // what descriptor 5 is open on
    int flags;
    const char* what;
  } cases[] = {
      {"DOOR32.SYS on the score file", "", {}, door_ / "tolvo.dat", O_RDWR, "a regular file"},
      {"TOLVO_COM1=fd:5 on the score file", "", {"TOLVO_COM1=fd:5"}, door_ / "tolvo.dat", O_RDWR,
       "a regular file"},
      {"LINE FD 5 on the score file", "LINE FD 5\r\n", {}, door_ / "tolvo.dat", O_RDWR, "a regular file"},
      {"DOOR32.SYS on the log", "", {}, door_ / "tolvo.log", O_WRONLY | O_APPEND, "a regular file"},
  };
  fs::create_directories(door_ / "node1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(door_ / "tolvo.dat") << month;
    std::ofstream(door_ / "tolvo.log") << "";
    std::ofstream(door_ / "Tolvo1.CTL") << "BBSTYPE DOOR32\r\nBBSPATH " << (door_ / "node1").string()
                                        << "\r\nBBSNAME The Demo Board\r\nLOGFILE OFF\r\n" << c.ctl;
    std::ofstream(door_ / "node1" / "door32.sys") << door32;
    int fd = open(c.path.c_str(), c.flags);
    ASSERT_GE(fd, 0);
    const fs::path errors = door_.string() + "-errors.txt";
    EXPECT_EQ(doorWithDescriptor(door_, fd, c.env, errors), std::optional<int>(3));
    close(fd);
    const std::string said = "ERROR: Cannot open the caller's line, fd:5: it is " + std::string(c.what) +
                             ", not a terminal, a socket or a pipe";
    EXPECT_NE(fileOf(errors).find(said), std::string::npos) << fileOf(errors);
    EXPECT_EQ(file("tolvo.dat"), month);
    EXPECT_EQ(file("tolvo.log"), "");
    EXPECT_FALSE(fs::exists(door_ / "tolvouse.flg"));
    fs::remove(errors);
  }
}

// SIGTERM (a BBS's when the caller drops) and SIGINT (a sysop's) keep the
// game as a lost carrier does, whether a ball stands or the game has just
// ended at "Play Another Game".
TEST_F(SecurityTest, EveryStopSignalSavesTheGameInProgress) {
  for (int sig : {SIGTERM, SIGINT}) {
    for (bool ended : {false, true}) {
      SCOPED_TRACE(std::string(sig == SIGTERM ? "SIGTERM" : "SIGINT") +
                   (ended ? " at Play Another Game" : " while a ball stands"));
      fs::remove(door_ / "tolvo.dat");
      prepareNode(door_, 1, "John Smith", "TURNS 2\r\n");
      DoorNode node;
      ASSERT_TRUE(node.start(door_, 1));
      ASSERT_TRUE(node.toTheFirstBall());
      if (ended) {
        node.type("q");
        ASSERT_TRUE(node.shows(27, 24, "Play Another Game(Y/N)? "));
      }
      kill(node.pid(), sig);
      EXPECT_EQ(node.exitCode(), std::optional<int>(0));
      std::vector<ScoreRecord> recs;
      ASSERT_TRUE(decodeScores(file("tolvo.dat"), recs)) << "nothing saved";
      bool kept = false;
      for (const ScoreRecord& r : recs) kept = kept || r.name() == "JOHN SMITH";
      EXPECT_TRUE(kept) << "the game in progress was lost";
      EXPECT_FALSE(fs::exists(door_ / "tolvouse.flg"));
    }
  }
}

// The sysop's shell (Alt-D at the door's console) when a stop comes: a
// SIGTERM, or the caller hanging up.  The shell's whole group gets SIGHUP
// at once; one that does not go is killed when the end's writes give up;
// the door ends within the end's 10 seconds either way, with exit 0, the
// game saved and the game free for the other nodes.
TEST_F(SecurityTest, AStopDuringTheSysopsShellEndsTheDoorInTime) {
  struct Case {
    const char* name;
    bool byHangUp;
    bool shellStays;  // it ignores SIGHUP
    int atMostMs;
  } cases[] = {
      {"SIGTERM, the shell goes", false, false, 3000},
      {"the caller hangs up, the shell goes", true, false, 3000},
      {"SIGTERM, the shell stays", false, true, 9500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"tolvo.dat", "up", "hup.txt"}) fs::remove(door_ / f);
    std::ofstream(door_ / "shell.sh")
        << "#!/bin/sh\ncd " << door_.string() << "\n"
        << (c.shellStays ? "trap 'echo hup >> hup.txt' HUP\n" : "trap 'echo hup >> hup.txt; exit 0' HUP\n")
        << "echo $$ > up\n"
        << "i=0; while [ $i -lt 200 ]; do sleep 0.1; i=$((i+1)); done\n";  // 20 s at most
    fs::permissions(door_ / "shell.sh", fs::perms::owner_all);
    int sysop = -1, sysopSlave = -1;
    char sysopName[256] = {};
    ASSERT_EQ(openpty(&sysop, &sysopSlave, sysopName, nullptr, nullptr), 0);
    fcntl(sysop, F_SETFD, FD_CLOEXEC);
    fcntl(sysopSlave, F_SETFD, FD_CLOEXEC);
    // The sysop's terminal is read all along, as a terminal is.
    std::atomic<bool> done{false};
    std::thread reader([&] {
      char buf[4096];
      while (!done) {
        pollfd p{sysop, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && read(sysop, buf, sizeof buf) <= 0) return;
      }
    });
    prepareNode(door_, 1, "John Smith", "TURNS 1\r\n");
    DoorNode node;
    node.extraEnv = {"TOLVO_CONSOLE="s + sysopName, "COMSPEC=" + (door_ / "shell.sh").string()};
    ASSERT_TRUE(node.start(door_, 1));
    ASSERT_TRUE(node.toTheFirstBall());
    ASSERT_EQ(write(sysop, "\x1b" "d", 2), 2);  // Alt-D
    std::string shellPid;
    ASSERT_TRUE(node.until([&] {
      std::ifstream(door_ / "up") >> shellPid;
      return !shellPid.empty();
    })) << "the shell did not start";
    auto stop = SteadyClock::now();
    if (c.byHangUp)
      node.hangUp();
    else
      kill(node.pid(), SIGTERM);
    std::optional<int> code = node.exitCode(std::chrono::seconds(12));
    auto took = std::chrono::duration_cast<milliseconds>(SteadyClock::now() - stop).count();
    EXPECT_EQ(code, std::optional<int>(0));
    EXPECT_LE(took, c.atMostMs);
    EXPECT_NE(file("hup.txt").find("hup"), std::string::npos) << "the shell got no SIGHUP";
    EXPECT_TRUE(kill(std::stoi(shellPid), 0) != 0 && errno == ESRCH) << "the shell outlived the door";
    std::vector<ScoreRecord> recs;
    EXPECT_TRUE(decodeScores(file("tolvo.dat"), recs) && recs.back().name() == "JOHN SMITH");
    EXPECT_FALSE(fs::exists(door_ / "tolvouse.flg"));
    done = true;
    reader.join();
    close(sysop);
    close(sysopSlave);
  }
}

// SIGHUP after SIGHUP, as fast as they go, from the ball wait until the
// door has exited: whichever moment of the end one lands in, even after the
// door put its handlers back, the door ends with 0, never by the signal.
TEST_F(SecurityTest, HangUpsAtTheVeryEndNeverKillTheDoor) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(door_ / "tolvo.dat");  // a fresh turn each round
    prepareNode(door_, 1, "John Smith", "TURNS 1\r\n");
    DoorNode node;
    ASSERT_TRUE(node.start(door_, 1));
    ASSERT_TRUE(node.toTheFirstBall());
    EXPECT_EQ(node.exitCodeWhileSending(SIGHUP), std::optional<int>(0));
    EXPECT_FALSE(fs::exists(door_ / "tolvouse.flg"));
  }
}

}  // namespace
}  // namespace tolvo::e2e
