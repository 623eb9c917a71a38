// The door's own files on the real Linux file system, in a fresh directory
// that is the door's current directory: names that are no regular file.
// Each case runs in a child process bounded in time and memory, so that an
// operation that would wait for ever or read without end fails the case
// instead of hanging or exhausting the suite.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "config/controlfile.h"
#include "dropfiles/dispatch.h"
#include "dropfiles/formats.h"
#include "gametest.h"
#include "platform/linux/files.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;

class RealFiles : public GameTest {
 protected:
  RealFiles() {
    char pattern[] = "/tmp/tolvo-real-XXXXXX";
    dir_ = mkdtemp(pattern);
    back_ = fs::current_path();
    fs::current_path(dir_);
    fake.process.args = {"1"};
  }
  ~RealFiles() override {
    fs::current_path(back_);
    fs::remove_all(dir_);
  }

  // Empties the directory, which stays the current one.
  void clear() const {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
  }
  static void put(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary) << data;
  }
  static std::string contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool screenHas(const std::string& text) {
    for (int row = 1; row <= fake.screen.rows(); ++row)
      if (screenRow(fake.screen, row).find(text) != std::string::npos) return true;
    return false;
  }

  // Runs body in a child on the real files; its exit code, or -1 when it
  // was killed (by the time bound, or out of memory).
  int inChild(const std::function<int()>& body) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      alarm(5);
#if !defined(__SANITIZE_ADDRESS__)
      rlimit memory{1u << 30, 1u << 30};
      setrlimit(RLIMIT_AS, &memory);
#endif
      ScopedPlatform onDisk(fake.with({.files = &files_}));
      int code = 99;  // an exception (out of memory) must not run on as the test
      try {
        code = body();
      } catch (...) {
      }
      _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_, back_;
  PosixFileSystem files_;
};

struct SpecialKind {
  const char* what;
  std::function<void(const std::string&)> make;
  int error;  // what reading or replacing it ends the program with
};

const SpecialKind kSpecialKinds[] = {
    {"a named pipe", [](const std::string& n) { mkfifo(n.c_str(), 0644); }, EINVAL},
    {"a directory", [](const std::string& n) { fs::create_directory(n); }, EISDIR},
    {"a symbolic link to itself", [](const std::string& n) { fs::create_symlink(n, n); }, ELOOP},
    {"a link to /dev/zero", [](const std::string& n) { fs::create_symlink("/dev/zero", n); }, EINVAL},
};

const char kControlFile[] = "BBSTYPE DOORSYS\r\nTURNS 1\r\nANSBUL tolvo.ans\r\n";

std::string doorSys() {
  const char* lines[] = {"COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "john smith",
                         "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "45", "GR"};
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

// Every file the door reads or writes, as each of the special kinds: the
// door neither waits nor reads without end, and ends through its own error
// path for that file, the special file left as it was.
TEST_F(RealFiles, ANameThatIsNoRegularFileEndsTheRunWithItsError) {
  struct Use {
    const char* file;
    std::function<int(const SpecialKind&)> run;  // 0 when the outcome was right
  };
  const Use uses[] = {
      {"tolvo.dat",
       [&](const SpecialKind& k) {
         return runProgramMain(openScoreFile) == k.error ? 0 : 1;
       }},
      {"Tolvo1.CTL",  // the game's own pass: a file error
       [&](const SpecialKind& k) {
         return runProgramMain(readGameConfig) == k.error ? 0 : 1;
       }},
      {"Tolvo1.CTL",  // the door's pass: its own message
       [&](const SpecialKind&) {
         int code = runProgramMain([] { readControlFile("Tolvo1.CTL", kBbsFormats); });
         return code == 0 && screenHas("ERROR: Configuration file, Tolvo1.CTL, is missing!") ? 0 : 1;
       }},
      {"DOOR.SYS",  // the reader's own message
       [&](const SpecialKind&) {
         doorConfig().bbsType = BbsType::DoorSys;
         int code = runProgramMain(readDropFile);
         return code == 0 && screenHas("ERROR: Cannot load DOOR.SYS") ? 0 : 1;
       }},
      {"tolvouse.flg",
       [&](const SpecialKind& k) {
         put("Tolvo1.CTL", kControlFile);
         put("DOOR.SYS", doorSys());
         port.dropCarrierAt(0);
         return runProgramMain(gameMain) == k.error ? 0 : 1;
       }},
      {"tolvo.ans",
       [&](const SpecialKind& k) {
         gameConfig().ansiBulletinPath = "tolvo.ans";
         std::vector<ScoreRecord> recs = {newScoreRecord("A", "12-01-2026"),
                                          newScoreRecord("B", "12-01-2026")};
         return runProgramMain([&] { writeBulletins(recs); }) == k.error ? 0 : 1;
       }},
  };
  for (const SpecialKind& kind : kSpecialKinds) {
    for (const Use& use : uses) {
      clear();
      kind.make(use.file);
      EXPECT_EQ(inChild([&] { return use.run(kind); }), 0) << use.file << " as " << kind.what;
      EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(use.file))) << use.file << " as " << kind.what;
    }
  }
}

// A file of 4 GiB (sparse, so it costs no disk) under each name the door
// reads: the door reads only as far as the file's reader can use, within a
// memory bound far below the file's size.
TEST_F(RealFiles, AHugeFileIsReadOnlyAsFarAsItsReaderNeeds) {
  struct Case {
    const char* file;
    std::string head;
    std::function<int()> run;  // 0 when the outcome was right
  };
  const Case cases[] = {
      {"DOOR.SYS", doorSys(),
       [&] {
         doorConfig().bbsType = BbsType::DoorSys;
         return runProgramMain(readDropFile) == 0 && caller().firstName == "JOHN" ? 0 : 1;
       }},
      {"Tolvo1.CTL", "BBSTYPE DOORSYS\r\nQUIET\r\n",
       [&] {
         int code = runProgramMain([] { readControlFile("Tolvo1.CTL", kBbsFormats); });
         return code == 0 && doorConfig().quiet ? 0 : 1;
       }},
      {"tolvo.dat", fileBytes({{"A", "12-01-2026", 0, 0}, {"B", "12-01-2026", 0, 0}}),
       [&] { return runProgramMain(openScoreFile) == EFBIG ? 0 : 1; }},
      {"tolvouse.flg", "SOMEONE 2\r\n",  // left by nobody running: taken over
       [&] {
         put("Tolvo1.CTL", kControlFile);
         put("DOOR.SYS", doorSys());
         port.dropCarrierAt(0);
         int code = runProgramMain(gameMain);
         return code == 0 && contents("tolvo.log").find("taken over: SOMEONE 2\n") != std::string::npos ? 0 : 1;
       }},
  };
  for (const Case& c : cases) {
    clear();
    put(c.file, c.head);
    fs::resize_file(c.file, uintmax_t{4} << 30);
    EXPECT_EQ(inChild(c.run), 0) << c.file;
  }
}

// A disk that fills while the bulletins are written (a file size limit
// makes any write past it fail, as a full disk does, even for root): the
// score file has been saved, the bulletins keep their old text, whole.
TEST_F(RealFiles, ABulletinThatCannotBeWrittenInFullKeepsItsOldText) {
  put("tolvo.dat", fileBytes({{"NoOneYet", "12-22-2026", 0, 0}, {"NoOneYet", "12-22-2026", 0, 0}}));
  put("tolvo.ans", "old ansi");
  put("tolvo.asc", "old plain");
  gameConfig().ansiBulletinPath = "tolvo.ans";
  gameConfig().asciiBulletinPath = "tolvo.asc";
  gameState().playerName = "JOHN SMITH";
  gameState().score = 7;
  int code = inChild([] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit small{300, 300};  // room for the score file, not for a bulletin
    setrlimit(RLIMIT_FSIZE, &small);
    return runProgramMain(saveScores);
  });
  EXPECT_EQ(code, EFBIG);
  std::vector<ScoreRecord> recs;
  ASSERT_TRUE(decodeScores(contents("tolvo.dat"), recs));
  EXPECT_EQ(recs.size(), 3u);
  EXPECT_EQ(contents("tolvo.ans"), "old ansi");
  EXPECT_EQ(contents("tolvo.asc"), "old plain");
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind(".tmp", 0), std::string::npos) << e.path();
}

// On disk: the torn bytes are kept under a name of their own, never over an
// earlier copy, and the file is whole again.
TEST_F(RealFiles, ATornScoreFileIsKeptByteForByte) {
  const std::string torn = fileBytes({{"A", "12-01-2026", 0, 9}, {"B", "12-01-2026", 0, 0}}) + std::string("\0\xff", 2);
  put("tolvo.dat.bad", "earlier");
  put("tolvo.dat", torn);
  {
    ScopedPlatform onDisk(fake.with({.files = &files_}));
    EXPECT_EQ(runProgramMain(openScoreFile), 0);
  }
  EXPECT_EQ(contents("tolvo.dat.bad"), "earlier");
  EXPECT_EQ(contents("tolvo.dat.bad.1"), torn);
  EXPECT_EQ(contents("tolvo.dat"), torn.substr(0, 102));
  EXPECT_NE(contents("tolvo.log").find(" torn score file tolvo.dat (104 bytes) kept as tolvo.dat.bad.1\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tolvo
