#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "platform/linux/files.h"
#include "support/fakes/fakes.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// 1048576 bytes; the largest file written here has 200003.
constexpr size_t kAny = 1 << 20;  // a read limit no test file reaches

// A directory tree in memory that counts what mapping asks of it.
class TreeLookup : public DirectoryLookup {
 public:
  explicit TreeLookup(std::map<std::string, std::vector<std::string>> tree) : tree_(std::move(tree)) {}
  bool entryExists(const std::string& path) override {
    ++checks;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto it = tree_.find(dir);
    return it != tree_.end() && std::find(it->second.begin(), it->second.end(), name) != it->second.end();
  }
  std::optional<std::string> match(const std::string& dir, const std::string& name) override {
    listed.push_back(dir);
    auto it = tree_.find(dir);
    if (it == tree_.end()) return std::nullopt;
    DirectoryMatch match(name);
    for (const std::string& entry : it->second)
      if (!match.offer(entry)) break;
    return match.found();
  }
  int checks = 0;
  std::vector<std::string> listed;

 private:
  std::map<std::string, std::vector<std::string>> tree_;
};

// The three spellings in /bbs are there to test which one wins. /home is an entry of the root
// without a listing of its own.
const std::map<std::string, std::vector<std::string>> kTree = {
    {".", {"TOLVO.DAT", "bbs"}},
    {"/", {"bbs", "home"}},
    {"/bbs", {"node1", "Tolvo1.CTL", "tolvo1.ctl", "tolvo1.Ctl"}},
    {"/bbs/node1", {"door.sys"}},
};

TEST(MapDosPath, DosNamesOntoATree) {
  TreeLookup list(kTree);
  struct Case {
    const char* name;
    const char* dos;
    const char* host;
    Spelling last = Spelling::AnyCase;
  };
  const Case cases[] = {
      {"backslashes are separators", "\\bbs\\node1", "/bbs/node1"},
      {"components matched without regard to case", "\\BBS\\NODE1\\DOOR.SYS", "/bbs/node1/door.sys"},
      {"the exact name wins over a case match", "/bbs/tolvo1.ctl", "/bbs/tolvo1.ctl"},
      {"of several case matches the first in sorted order", "/bbs/TOLVO1.CTL", "/bbs/Tolvo1.CTL"},
      {"a missing name stays as written", "\\BBS\\NEW.TXT", "/bbs/NEW.TXT"},
      {"nothing is matched under a missing directory", "\\NOPE\\Node1", "/NOPE/Node1"},
      {"a drive letter is dropped", "C:\\BBS\\NODE1", "/bbs/node1"},
      {"a drive-relative name is relative", "c:tolvo.dat", "TOLVO.DAT"},
      {"a relative name is matched in the current directory", "tolvo.dat", "TOLVO.DAT"},
      {"doubled separators are one", "\\bbs\\\\node1", "/bbs/node1"},
      {"dot-dot is kept as it is", "..\\BBS", "../BBS"},
      {"a trailing separator is kept", "\\BBS\\", "/bbs/"},
      {"a colon after a digit is part of the name", "1:X", "1:X"},
      {"the empty name stays empty", "", ""},
      {"the door's own name: its directories matched, itself as written", "\\BBS\\NODE1\\DOOR.SYS",
       "/bbs/node1/DOOR.SYS", Spelling::AsWritten},
      {"the door's own name that exists as written", "/bbs/node1/door.sys", "/bbs/node1/door.sys",
       Spelling::AsWritten},
  };
  for (const Case& c : cases) EXPECT_EQ(mapDosPath(c.dos, list, c.last), c.host) << c.name;
}

// Only a component missing as written costs a listing, and only of its own
// directory; a name whose directory exists as written costs two looks.
TEST(MapDosPath, ListsOnlyTheDirectoriesOfMissingComponents) {
  struct Case {
    const char* dos;
    int checks;
    std::vector<std::string> listed;
    Spelling last = Spelling::AnyCase;
  } cases[] = {
      {"/bbs/node1/door.sys", 1, {}},
      {"C:\\bbs\\node1\\door.sys", 1, {}},
      {"tolvo1.dat", 1, {"."}},
      {"/bbs/node1/DOOR.SYS", 2, {"/bbs/node1"}},
      {"/BBS/node1/door.sys", 5, {"/"}},
      {"/nope/x/y", 3, {"/"}},
      {"tolvouse.flg", 1, {}, Spelling::AsWritten},
      {"/bbs/node1/tolvouse.flg", 2, {}, Spelling::AsWritten},
      {"/BBS/node1/tolvouse.flg", 4, {"/"}, Spelling::AsWritten},
  };
  for (const Case& c : cases) {
    TreeLookup lookup(kTree);
    mapDosPath(c.dos, lookup, c.last);
    EXPECT_EQ(lookup.checks, c.checks) << c.dos;
    EXPECT_EQ(lookup.listed, c.listed) << c.dos;
  }
}

// Entries come one at a time, in no order, some made after the directory
// was read.
TEST(DirectoryMatch, TheExactNameThenTheFirstInByteOrder) {
  const std::vector<std::string> entries = {"tolvo1.Ctl", "b", "TOLVO1.ctl", "Tolvo1.CTL", "\xC3\x89.TXT"};
  struct Case {
    const char* name;
    std::optional<std::string> found;
  } cases[] = {
      {"tolvo1.Ctl", "tolvo1.Ctl"},
      {"tolvo1.ctl", "TOLVO1.ctl"},
      {"B", "b"},
      {"c", std::nullopt},
      {"\xC3\xA9.txt", std::nullopt},  // only a to z have a case
  };
  for (const Case& c : cases) {
    DirectoryMatch match(c.name);
    for (const std::string& e : entries) match.offer(e);
    EXPECT_EQ(match.found(), c.found) << c.name;
  }
  DirectoryMatch match("tolvo1.ctl");
  for (const std::string& e : entries) match.offer(e);
  EXPECT_TRUE(match.offer("TOLVO1.CTL"));
  EXPECT_EQ(match.found(), "TOLVO1.CTL");
  EXPECT_FALSE(match.offer("tolvo1.ctl"));
  EXPECT_FALSE(match.offer("TOLVO1.CTA"));
  EXPECT_EQ(match.found(), "tolvo1.ctl");
}

class PosixFiles : public ::testing::Test {
 protected:
  PosixFiles() {
    // An array and not a pointer to a literal, because mkdtemp writes the generated name over the
    // X's.
    char pattern[] = "/tmp/tolvo-files-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~PosixFiles() override { fs::remove_all(dir_); }

  std::string path(const std::string& rel) const { return dir_ + "/" + rel; }
  // Joins with a backslash while dir_ has slashes, so these paths also test a mix of both
  // separators.
  std::string dosPath(const std::string& rel) const { return dir_ + "\\" + rel; }
  // Reads around files_, so a mistake there cannot hide itself by reading back what it wrote
  // wrongly.
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Also stands for another program: files_ is not told of the change, and a listing it has kept
  // does not know the new name.
  static void put(const std::string& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
  }
  // Names beginning with a dot are included, so a temporary left behind shows up. Sorting is
  // needed because the iterator gives entries in no fixed order.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The exit code the operation ended the program with; -1 when it did not.
  template <typename F>
  static int endCode(F&& operation) {
    // Failures that end the program arrive as a thrown ProgramEnd, which is caught here so that
    // the test can go on and look at the code. -1 cannot be mistaken for an error number, as those
    // are positive.
    try {
      operation();
    } catch (const ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }

  std::string dir_;
  PosixFileSystem files_;
};

TEST_F(PosixFiles, WritesAndReadsEveryByte) {
  // The s suffix keeps the zero byte, which would otherwise end the string. The others are bytes
  // that a text mode might translate, take for the end of the file or confuse with a failed read.
  const std::string data = "line\r\n\0\x1a\xff"s;
  files_.writeFile(path("a.bin"), data);
  EXPECT_EQ(files_.readFile(path("a.bin"), kAny), data);
  files_.writeFile(path("a.bin"), "x");
  EXPECT_EQ(contents(path("a.bin")), "x");  // truncated
}

TEST_F(PosixFiles, FindsNamesWithoutRegardToCase) {
  fs::create_directory(path("Node1"));
  put(path("Node1/door.sys"), "COM1:");
  EXPECT_EQ(files_.readFile(dosPath("NODE1\\DOOR.SYS"), kAny), "COM1:");
  EXPECT_TRUE(files_.exists(dosPath("node1\\Door.Sys")));
  // Writing under another spelling must go into the file that is there, not make a second one next
  // to it.
  files_.writeFile(dosPath("NODE1\\DOOR.SYS"), "COM2:");
  EXPECT_EQ(contents(path("Node1/door.sys")), "COM2:");
  EXPECT_EQ(fs::directory_iterator(path("Node1"))->path().filename(), "door.sys");
}

// The reads of one directory (its listings), as the kernel reports them.
class DirectoryReads {
 public:
  explicit DirectoryReads(const std::string& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_ACCESS | IN_ONLYDIR);
  }
  ~DirectoryReads() { close(fd_); }
  int count() {
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + e->len;
        if ((e->mask & IN_ISDIR) && e->len == 0) ++reads_;  // the directory itself
      }
    }
    return reads_;
  }

 private:
  int fd_;
  int reads_ = 0;
};

// The names the door gives its own files are never looked for in another
// case, so a directory of any size costs them nothing; a name missing as
// written costs one read of its directory, and its match is kept.
TEST_F(PosixFiles, OnlyANameMissingAsWrittenReadsItsDirectory) {
  put(path("Door.Sys"), "COM1:");
  put(path("TOLVOUSE.FLG"), "made by hand");
  DirectoryReads reads(dir_);
  EXPECT_FALSE(files_.exists(dosPath("tolvouse.flg"), Spelling::AsWritten));
  EXPECT_TRUE(files_.appendLine(dosPath("tolvo.log"), "x\n", Spelling::AsWritten));
  EXPECT_TRUE(files_.appendLine(dosPath("tolvo.log"), "y\n", Spelling::AsWritten));
  EXPECT_EQ(hostPath(dosPath("tolvo1.sock"), Spelling::AsWritten), path("tolvo1.sock"));
  EXPECT_EQ(reads.count(), 0);
  EXPECT_EQ(contents(path("tolvo.log")), "x\ny\n");
  EXPECT_EQ(files_.readFile(dosPath("DOOR.SYS"), kAny), "COM1:");
  EXPECT_EQ(files_.readFile(dosPath("DOOR.SYS"), kAny), "COM1:");
  EXPECT_EQ(reads.count(), 1);
  EXPECT_TRUE(files_.exists(dosPath("tolvouse.flg")));  // any case: the one made by hand
  EXPECT_EQ(reads.count(), 2);
}

// What the heap holds, in bytes.
size_t heapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Finding a name in a large directory holds the match, not the directory.
TEST_F(PosixFiles, AMatchInALargeDirectoryHoldsOnlyTheMatch) {
  {
    size_t before = heapInUse();
    // Through a volatile pointer, so that no compiler leaves the block out.
    char* volatile probe = static_cast<char*>(std::malloc(64 * 1024));
    bool seen = heapInUse() >= before + 64 * 1024;
    std::free(probe);
    if (!seen) GTEST_SKIP() << "the heap is not the C library's here";
  }
  for (int i = 0; i < 5000; ++i) put(path("bulletin-" + std::to_string(i) + ".txt"), "");
  put(path("Door.Sys"), "COM1:");
  size_t before = heapInUse();
  EXPECT_EQ(files_.readFile(dosPath("DOOR.SYS"), kAny), "COM1:");
  EXPECT_FALSE(files_.exists(dosPath("HERE.NOW")));
  EXPECT_FALSE(files_.exists(dosPath("TOLVO.DAT")));
  EXPECT_LT(heapInUse() - before, size_t{16 * 1024});  // the listing would be over 300 KB
}

// Directories listed to match one name are kept for the run: what the door
// itself makes or removes there must still be found by any case.
TEST_F(PosixFiles, WhatTheDoorMakesIsFoundByAnyCaseAfterItsDirectoryWasListed) {
  put(path("Door.Sys"), "COM1:");
  ASSERT_EQ(files_.readFile(dosPath("DOOR.SYS"), kAny), "COM1:");  // lists the directory
  files_.replaceFile(dosPath("tolvo.asc"), "a");
  files_.writeFile(dosPath("tolvo.ans"), "b");
  EXPECT_TRUE(files_.createExclusive(dosPath("tolvouse.flg"), "c"));
  EXPECT_EQ(files_.readFile(dosPath("TOLVO.ASC"), kAny), "a");
  EXPECT_EQ(files_.readFile(dosPath("TOLVO.ANS"), kAny), "b");
  EXPECT_EQ(files_.readFile(dosPath("TOLVOUSE.FLG"), kAny), "c");
  files_.removeFile(dosPath("TOLVO.ASC"));
  put(path("Tolvo.Asc"), "d");  // made by someone else after the removal
  // The new spelling is found although files_ was not told of it, so after the removal the old
  // listing can no longer be the one that decides.
  EXPECT_EQ(files_.readFile(dosPath("TOLVO.ASC"), kAny), "d");
  EXPECT_EQ(entries(), (std::vector<std::string>{"Door.Sys", "Tolvo.Asc", "tolvo.ans", "tolvouse.flg"}));
}

TEST_F(PosixFiles, ExistsOnlyForFilesThatOpen) {
  fs::create_directory(path("sub"));
  EXPECT_FALSE(files_.exists(path("missing")));
  // A directory can be opened for reading on Linux, so a check that merely opens the name would
  // wrongly say yes here.
  EXPECT_FALSE(files_.exists(path("sub")));
  int err = 0;
  // tryReadFile hands the error number back and lets the caller decide; readFile ends the program
  // with the same number.
  EXPECT_EQ(files_.tryReadFile(path("missing"), &err, kAny), std::nullopt);
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(endCode([&] { files_.readFile(path("missing"), kAny); }), ENOENT);
}

TEST_F(PosixFiles, AReadStopsAtItsLimit) {
  put(path("big"), std::string(100000, 'b') + "end");
  int err = 0;
  EXPECT_EQ(files_.tryReadFile(path("big"), &err, 10), std::string(10, 'b'));
  // A limit of 0 gives an empty text, which is a success and not the nullopt of a failure.
  EXPECT_EQ(files_.tryReadFile(path("big"), &err, 0), "");
  EXPECT_EQ(files_.readFile(path("big"), kAny), std::string(100000, 'b') + "end");
  // The limit equals the size, 100000 + 3, and must not cost the last byte.
  EXPECT_EQ(files_.readFile(path("big"), 100003), std::string(100000, 'b') + "end");
}

// The rules a test on the fake relies on hold for the real files too: the
// limit of a read, and names that are a directory or a device.
TEST_F(PosixFiles, TheFakeFollowsTheSameRules) {
  put(path("a"), "0123456789");
  fs::create_directory(path("d"));
  // Reading this to its end would go on for ever, so the name has to be refused for what it is and
  // not by its size.
  fs::create_symlink("/dev/zero", path("z"));
  FakeFileSystem fake;
  fake.files[path("a")] = "0123456789";
  // The fake has no real directories or devices; special gives the error such a name would meet.
  fake.special[path("d")] = EISDIR;
  fake.special[path("z")] = kNotRegularFile;
  for (FileSystem* files : std::initializer_list<FileSystem*>{&files_, &fake}) {
    const char* which = files == &fake ? "fake" : "real";
    int err = 0;
    EXPECT_EQ(files->tryReadFile(path("a"), &err, 4), "0123") << which;
    struct Case {
      const char* name;
      int error;
      bool exists;
    } cases[] = {{"d", EISDIR, false}, {"z", EINVAL, true}};
    for (const Case& c : cases) {
      err = 0;
      EXPECT_EQ(files->tryReadFile(path(c.name), &err, kAny), std::nullopt) << which << " " << c.name;
      EXPECT_EQ(err, c.error) << which << " " << c.name;
      EXPECT_EQ(files->exists(path(c.name)), c.exists) << which << " " << c.name;
      EXPECT_EQ(endCode([&] { files->readFile(path(c.name), kAny); }), c.error) << which << " " << c.name;
      EXPECT_EQ(endCode([&] { files->writeFile(path(c.name), "x"); }), c.error) << which << " " << c.name;
      EXPECT_EQ(endCode([&] { files->replaceFile(path(c.name), "x"); }), c.error) << which << " " << c.name;
    }
  }
  // A refused replace must not have put an ordinary file where the link was.
  EXPECT_TRUE(fs::is_symlink(path("z")));
  EXPECT_EQ(contents(path("a")), "0123456789");
}

// Pieces written make the whole file, and a file read in pieces gives them
// back in order up to the limit, on the real files as on the fake.
TEST_F(PosixFiles, PiecesMakeAndGiveTheWholeFile) {
  std::string data;
  // The pattern repeats after 251 bytes, a prime number, so a piece that is lost or out of place
  // by a round number of bytes does not match.
  for (int i = 0; i < 200003; ++i) data += static_cast<char>(i * 7 % 251);
  fs::create_directory(path("d"));
  FakeFileSystem fake;
  fake.special[path("d")] = EISDIR;
  for (FileSystem* files : std::initializer_list<FileSystem*>{&files_, &fake}) {
    const char* which = files == &fake ? "fake" : "real";
    // The pieces have 1, 70000 and 130002 bytes, from very small to larger than common buffer
    // sizes.
    files->replaceFileFrom(path("t"), [&](const PieceSink& put) {
      std::string_view all(data);
      put(all.substr(0, 1));
      put(all.substr(1, 70000));
      put(all.substr(70001));
    });
    // The middle limit falls exactly on the end of the second piece, and 0 asks for nothing and
    // still has to succeed.
    for (size_t limit : {kAny, size_t{70001}, size_t{0}}) {
      size_t sized = 0;
      std::string got;
      size_t largest = 0;
      int err = 0;
      PieceReader reader{[&](size_t n) { sized = n; }, [&](std::string_view piece) {
                           got += piece;
                           largest = std::max(largest, piece.size());
                         }};
      EXPECT_TRUE(files->tryReadPieces(path("t"), &err, limit, reader)) << which;
      // The size announced is what will be delivered, not the size of the file: with a limit of
      // 70001 it is 70001, not 200003.
      EXPECT_EQ(sized, std::min(data.size(), limit)) << which;
      // EXPECT_TRUE on the comparison keeps 200003 bytes out of the message when it fails.
      EXPECT_TRUE(got == data.substr(0, limit)) << which << " " << limit;
      // The bound on a piece belongs to the real files; the fake may deliver larger ones.
      if (files == &files_) {
        EXPECT_LE(largest, PosixFileSystem::kReadPiece) << limit;
      }
    }
    for (auto [name, error] : {std::pair{"missing", ENOENT}, std::pair{"d", EISDIR}}) {
      int err = 0;
      // A file that cannot be read must not deliver a piece, not even an empty one.
      PieceReader reader{nullptr, [](std::string_view) { ADD_FAILURE() << "a piece of nothing"; }};
      EXPECT_FALSE(files->tryReadPieces(path(name), &err, kAny, reader)) << which << " " << name;
      EXPECT_EQ(err, error) << which << " " << name;
    }
  }
  EXPECT_TRUE(contents(path("t")) == data);
  EXPECT_EQ(entries(), (std::vector<std::string>{"d", "t"}));
}

TEST_F(PosixFiles, ExistsDoesNotWaitForAPipesWriter) {
  // Opening a pipe for reading normally blocks until somebody opens it for writing, and here
  // nobody does.
  ASSERT_EQ(mkfifo(path("flag.flg").c_str(), 0600), 0);
  // The check runs in a child so that a hang ends with the alarm killing the child, which the
  // parent sees as an end other than a normal exit.
  pid_t pid = fork();
  if (pid == 0) {
    alarm(5);  // a check that waits for a writer dies here
    _exit(files_.exists(path("flag.flg")) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(PosixFiles, FailuresEndTheProgramWithTheSystemsCode) {
  EXPECT_EQ(endCode([&] { files_.writeFile(path("no/such/dir"), "x"); }), ENOENT);
  EXPECT_EQ(endCode([&] { files_.removeFile(path("missing")); }), ENOENT);
  // A missing directory is fatal here, unlike a file that is already there, for which
  // createExclusive returns false.
  EXPECT_EQ(endCode([&] { files_.createExclusive(path("no/x"), "x"); }), ENOENT);
  EXPECT_EQ(endCode([&] { files_.replaceFile(path("no/x"), "x"); }), ENOENT);
}

TEST_F(PosixFiles, RemovesAFile) {
  put(path("Flag.FLG"), "x");
  files_.removeFile(path("flag.flg"));
  EXPECT_TRUE(entries().empty());
}

TEST_F(PosixFiles, CreatesExclusivelyOnce) {
  EXPECT_TRUE(files_.createExclusive(path("tolvouse.flg"), "node 1"));
  EXPECT_FALSE(files_.createExclusive(path("tolvouse.flg"), "node 2"));
  // A spelling that differs in case counts as the same flag, or two nodes could each hold one.
  EXPECT_FALSE(files_.createExclusive(path("TOLVOUSE.FLG"), "node 3"));
  EXPECT_EQ(contents(path("tolvouse.flg")), "node 1");
  EXPECT_EQ(entries(), std::vector<std::string>{"tolvouse.flg"});
}

TEST_F(PosixFiles, ReplacesInFullKeepingTheMode) {
  put(path("tolvo.dat"), "old");
  chmod(path("tolvo.dat").c_str(), 0640);
  // The name is given in capitals, yet the entry in small letters is the one replaced, and no
  // second file appears.
  files_.replaceFile(path("TOLVO.DAT"), std::string(100000, 'n'));
  EXPECT_EQ(contents(path("tolvo.dat")), std::string(100000, 'n'));
  EXPECT_EQ(entries(), std::vector<std::string>{"tolvo.dat"});
  struct stat st{};
  stat(path("tolvo.dat").c_str(), &st);
  // A replace builds a new file, which would start with default permissions, so the 0640 has to be
  // carried over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(PosixFiles, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  // Nodes often share one data file through links in their own directories.
  fs::create_directory(path("shared"));
  fs::create_directory(path("node1"));
  put(path("shared/tolvo.dat"), "old");
  // The target is relative to node1, the directory of the link, and not to the directory the
  // program runs in.
  fs::create_symlink("../shared/tolvo.dat", path("node1/tolvo.dat"));
  files_.replaceFile(path("node1/TOLVO.DAT"), "new");
  EXPECT_TRUE(fs::is_symlink(path("node1/tolvo.dat")));
  EXPECT_EQ(contents(path("shared/tolvo.dat")), "new");
  EXPECT_EQ(fs::directory_iterator(path("shared"))->path().filename(), "tolvo.dat");
  // One entry means that no temporary was left beside the real file either.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("shared")), fs::directory_iterator()), 1);
}

// A link another user owns is never followed, at the file's name or as a
// directory on the way: whatever the door does there ends with EACCES and
// a line naming the link and its owner, and what the link names is left
// as it was; the log is passed over, said once on the console.  Links of
// this user's (here root, who also stands for the door's own user) are
// followed as ever.
TEST_F(PosixFiles, AnotherUsersLinkIsNeverFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "a link owned by another user needs root to make";
  constexpr uid_t kOther = 54321;
  fs::create_directory(path("private"));
  put(path("private/secret"), "root only");
  chmod(path("private/secret").c_str(), 0600);
  auto plant = [&](const std::string& name, const std::string& target, uid_t owner) {
    fs::create_symlink(target, path(name));
    ASSERT_EQ(lchown(path(name).c_str(), owner, owner), 0);
  };
  plant("tolvo.dat", path("private/secret"), kOther);
  plant("tolvouse.flg", path("private/secret"), kOther);
  plant("bulletins", path("private"), kOther);
  plant("mine.dat", path("private/secret"), 0);
  plant("mine", path("private"), 0);

  Shutdown shutdown;
  FakeConsole console;
  Platform seams;
  seams.shutdown = &shutdown;
  seams.console = &console;
  ScopedPlatform installed(seams);
  std::vector<std::string> lines;
  setFatalMessageSink([&](const std::string& line) { lines.push_back(line); });

  int err = 0;
  PieceReader ignore{nullptr, [](std::string_view) {}};
  struct Case {
    const char* name;
    const char* link;
    std::function<void(const std::string&)> use;
  } cases[] = {
      {"tolvo.dat", "tolvo.dat", [&](const std::string& n) { files_.tryReadFile(n, &err, kAny); }},
      {"tolvo.dat", "tolvo.dat", [&](const std::string& n) { files_.tryReadPieces(n, &err, kAny, ignore); }},
      {"tolvo.dat", "tolvo.dat", [&](const std::string& n) { files_.exists(n); }},
      {"tolvo.dat", "tolvo.dat", [&](const std::string& n) { files_.writeFile(n, "x"); }},
      {"tolvo.dat", "tolvo.dat", [&](const std::string& n) { files_.replaceFile(n, "x"); }},
      {"tolvouse.flg", "tolvouse.flg", [&](const std::string& n) { files_.takeFlag(n, "x"); }},
      {"tolvo.dat", "tolvo.dat", [&](const std::string& n) { files_.tryLockFile(n, false, &err); }},
      {"bulletins/secret", "bulletins", [&](const std::string& n) { files_.tryReadFile(n, &err, kAny); }},
      {"bulletins/secret", "bulletins", [&](const std::string& n) { files_.replaceFile(n, "x"); }},
      {"bulletins/secret", "bulletins", [&](const std::string& n) { files_.removeFile(n); }},
      {"bulletins/new", "bulletins", [&](const std::string& n) { files_.createExclusive(n, "x"); }},
      {"bulletins/new", "bulletins", [&](const std::string& n) { files_.writeFile(n, "x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    EXPECT_EQ(endCode([&] { c.use(path(c.name)); }), EACCES);
    ASSERT_EQ(lines.size(), 1u);
    const std::string refusal = std::string(path(c.link)) + " is a link owned by user 54321, not followed";
    EXPECT_NE(lines[0].find(refusal), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find(path(c.name)), lines[0].find("): ") + 3) << "the file is named first";
  }
  console.reports.clear();
  EXPECT_FALSE(files_.appendLine(path("tolvo.dat"), "log line\n", Spelling::AnyCase));
  EXPECT_FALSE(files_.appendLine(path("tolvo.dat"), "log line\n", Spelling::AnyCase));
  EXPECT_EQ(console.reports,
            std::vector<std::string>{path("tolvo.dat") + " is a link owned by user 54321, not followed"});

  EXPECT_EQ(contents(path("private/secret")), "root only");
  EXPECT_EQ(std::distance(fs::directory_iterator(path("private")), fs::directory_iterator()), 1)
      << "nothing was made or removed there";
  // Root's links, on the way and at the name, lead where they point.
  EXPECT_EQ(files_.readFile(path("mine.dat"), kAny), "root only");
  EXPECT_EQ(files_.readFile(path("mine/secret"), kAny), "root only");
  files_.replaceFile(path("mine/secret"), "replaced");
  EXPECT_EQ(contents(path("private/secret")), "replaced");
  EXPECT_TRUE(fs::is_symlink(path("mine")));
}

// The process id of a child that has ended and been reaped.
pid_t goneProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  // Without the wait the ended child would remain as a zombie, and its id would still count as an
  // existing process.
  waitpid(pid, nullptr, 0);
  return pid;
}

// A save interrupted between its temporary and the rename leaves the
// temporary; the next save in that directory removes those of processes
// that are gone, never one of a live process or anything else.
// Temporaries name their host: one of another machine that shares the
// directory is left alone, since its process cannot be looked for here.
TEST_F(PosixFiles, ASaveRemovesTheTemporariesOfProcessesThatAreGone) {
  const std::string gone = std::to_string(goneProcess());
  const std::string live = std::to_string(getppid());
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::string here = "@" + std::string(host), there = "@another-machine.example";
  ASSERT_NE(here, there);
  fs::create_directory(path("bulletins"));
  for (const std::string& name : std::vector<std::string>{
           ".tmp" + gone + "-0", ".tmp" + gone + "-17", ".tmp" + live + "-3", ".tmp" + gone,
           ".tmp" + gone + "-x", ".tmpx-1", "tmp" + gone + "-0", "bulletins/.tmp" + gone + "-2",
           ".tmp" + gone + "-4" + here, ".tmp" + live + "-5" + here, ".tmp" + gone + "-6" + there,
           ".tmp" + gone + "-7@"})
    put(path(name), "left");
  put(path("tolvo.dat"), "old");
  files_.replaceFile(path("tolvo.dat"), "new");
  std::vector<std::string> kept = {".tmp" + gone, ".tmp" + gone + "-x", ".tmp" + live + "-3",
                                   ".tmpx-1", "bulletins", "tmp" + gone + "-0", "tolvo.dat",
                                   ".tmp" + live + "-5" + here, ".tmp" + gone + "-6" + there,
                                   ".tmp" + gone + "-7@"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(entries(), kept);
  EXPECT_TRUE(fs::exists(path("bulletins/.tmp" + gone + "-2")));  // not yet saved into
  files_.replaceFile(path("bulletins/tolvo.ans"), "b");
  EXPECT_EQ(std::distance(fs::directory_iterator(path("bulletins")), fs::directory_iterator()), 1);
}

// Taking the flag reads no directory: the temporaries of a killed save go
// with the first save there, not at the start.
TEST_F(PosixFiles, TakingTheFlagLeavesTheLookForTemporariesToTheFirstSave) {
  const std::string left = ".tmp" + std::to_string(goneProcess()) + "-0";
  put(path(left), "left");
  DirectoryReads reads(dir_);
  EXPECT_EQ(files_.takeFlag(path("tolvouse.flg"), "JOHN SMITH 1\r\n").outcome, FlagOutcome::Taken);
  EXPECT_EQ(reads.count(), 0);
  EXPECT_TRUE(fs::exists(path(left)));
  files_.replaceFile(path("tolvo.dat"), "saved");
  EXPECT_EQ(reads.count(), 1);
  files_.releaseFlag(path("tolvouse.flg"));
  EXPECT_EQ(entries(), std::vector<std::string>{"tolvo.dat"});
}

// Nodes share one log: lines added by several processes at once stay whole.
TEST_F(PosixFiles, LinesAppendedByManyProcessesStayWhole) {
  constexpr int kProcesses = 4, kLines = 500;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      PosixFileSystem own;
      std::string line = std::string(100 + p, static_cast<char>('a' + p)) + "\n";
      bool ok = true;
      for (int i = 0; i < kLines; ++i)
        ok = own.appendLine(dosPath("TOLVO.LOG"), line, Spelling::AnyCase) && ok;
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::ifstream in(path("TOLVO.LOG"));
  std::map<std::string, int> counts;
  for (std::string line; std::getline(in, line);) ++counts[line];
  ASSERT_EQ(counts.size(), static_cast<size_t>(kProcesses));
  for (int p = 0; p < kProcesses; ++p)
    EXPECT_EQ(counts[std::string(100 + p, static_cast<char>('a' + p))], kLines);
}

TEST_F(PosixFiles, ALineThatCannotBeAppendedIsReportedNotFatal) {
  fs::create_directory(path("dir.log"));
  ASSERT_EQ(mkfifo(path("pipe.log").c_str(), 0600), 0);
  for (Spelling s : {Spelling::AnyCase, Spelling::AsWritten}) {
    EXPECT_FALSE(files_.appendLine(path("dir.log"), "x\n", s));
    EXPECT_FALSE(files_.appendLine(path("pipe.log"), "x\n", s));
    EXPECT_FALSE(files_.appendLine(path("no/such/dir/x.log"), "x\n", s));
  }
  EXPECT_TRUE(files_.appendLine(path("x.log"), "one\n", Spelling::AnyCase));
  EXPECT_TRUE(files_.appendLine(path("X.LOG"), "two\n", Spelling::AnyCase));
  EXPECT_EQ(contents(path("x.log")), "one\ntwo\n");
  // The door's own log is made as written, whatever else is there.
  EXPECT_TRUE(files_.appendLine(path("X.LOG"), "three\n", Spelling::AsWritten));
  EXPECT_EQ(contents(path("x.log")), "one\ntwo\n");
  EXPECT_EQ(contents(path("X.LOG")), "three\n");
}

// The flag never exists without its line: nothing is written to the flag's
// name after it appears (a node finding it empty would show no player).
TEST_F(PosixFiles, AFlagAppearsWithItsWholeLine) {
  // Non-blocking, so that the read loop below ends when the queue is empty instead of waiting for
  // another event.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO), 0);
  FlagResult flag = files_.takeFlag(path("tolvouse.flg"), "JOHN SMITH 1\r\n");
  EXPECT_EQ(flag.outcome, FlagOutcome::Taken);
  EXPECT_TRUE(files_.createExclusive(path("tolvo.dat.bad"), "torn"));
  std::vector<std::string> seen;
  // The events are read in place through a pointer, so the buffer needs the alignment of the
  // struct.
  alignas(inotify_event) char buf[8192];
  for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      std::string what = e->mask & IN_CREATE ? "create " : e->mask & IN_MOVED_TO ? "moved " : "write ";
      // Names with a leading dot are skipped, which leaves out the work on temporaries. len is 0
      // for an event that carries no name.
      if (e->len && e->name[0] != '.') seen.push_back(what + e->name);
      // Each event is followed by a name of len bytes, so the step varies from one to the next.
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(watch);
  // A single create for each name, with neither a write nor a close after writing: the content was
  // complete when the name appeared.
  EXPECT_EQ(seen, (std::vector<std::string>{"create tolvouse.flg", "create tolvo.dat.bad"}));
  EXPECT_EQ(contents(path("tolvouse.flg")), "JOHN SMITH 1\r\n");
  files_.releaseFlag(path("tolvouse.flg"));
  EXPECT_EQ(entries(), std::vector<std::string>{"tolvo.dat.bad"});
}

// A child process that takes the flag, says so on a pipe and then waits to
// be killed; the pipe closes when it is gone.
struct FlagHolder {
  pid_t pid = -1;
  int fromChild = -1;
  FlagHolder(const std::string& flag, const std::string& line) {
    int p[2];
    if (pipe(p) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(p[0]);
      PosixFileSystem own;
      char taken = own.takeFlag(flag, line).outcome == FlagOutcome::Taken ? 'y' : 'n';
      if (write(p[1], &taken, 1) != 1) _exit(1);
      // The lock lasts as long as the process, so the child must stay alive to keep the flag.
      for (;;) pause();
    }
    // With the parent's copy closed, the child holds the last writing end, and took reads an end
    // of file instead of waiting if the child dies early.
    close(p[1]);
    fromChild = p[0];
  }
  bool took() {
    char c = 0;
    // Waits for the child's report, so a test goes on once the outcome is settled. The byte can be
    // read once; a second call would wait on a child that is still alive.
    return read(fromChild, &c, 1) == 1 && c == 'y';
  }
  void killHard() {
    kill(pid, SIGKILL);
    // The wait makes certain that the process, and its lock with it, is gone before the test
    // continues.
    waitpid(pid, nullptr, 0);
    close(fromChild);
  }
};

TEST_F(PosixFiles, AFlagHeldByALiveProcessRefusesAndOneLeftByAKilledOneIsTakenOver) {
  const std::string flag = path("tolvouse.flg");
  FlagHolder holder(flag, "CHILD ONE 2\r\n");
  ASSERT_TRUE(holder.took());
  // The refusal gives back the holder's line, so the caller can say who is playing, and leaves the
  // file as it was.
  FlagResult refused = files_.takeFlag(flag, "JOHN SMITH 1\r\n");
  EXPECT_EQ(refused.outcome, FlagOutcome::HeldByAnother);
  EXPECT_EQ(refused.found, "CHILD ONE 2\r\n");
  EXPECT_EQ(contents(flag), "CHILD ONE 2\r\n");
  holder.killHard();  // SIGKILL: the flag stays, its lock goes with the process
  EXPECT_EQ(contents(flag), "CHILD ONE 2\r\n");
  FlagResult taken = files_.takeFlag(flag, "JOHN SMITH 1\r\n");
  // The outcome differs from a plain Taken, and found holds the line of the dead holder, although
  // the file itself has the new one by then.
  EXPECT_EQ(taken.outcome, FlagOutcome::TakenOverStale);
  EXPECT_EQ(taken.found, "CHILD ONE 2\r\n");
  EXPECT_EQ(contents(flag), "JOHN SMITH 1\r\n");
  // Held now by this process: another is refused with this line.
  FlagHolder other(flag, "CHILD TWO 3\r\n");
  EXPECT_FALSE(other.took());
  other.killHard();
  files_.releaseFlag(flag);
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

// The flag is held with a record lock, the kind NFSv4 and SMB carry to the
// server and that a door reading the flag (a descriptor opened read-only
// included) can test: another open of the file is told of a write lock
// while the flag is held, and of none once it is given up.
TEST_F(PosixFiles, AFlagIsHeldWithARecordLockAnotherOpenCanSee) {
  const std::string flag = path("tolvouse.flg");
  ASSERT_EQ(files_.takeFlag(flag, "JOHN SMITH 1\r\n").outcome, FlagOutcome::Taken);
  auto lockSeen = [&](int flags, short type) {
    int fd = open(flag.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return F_UNLCK;
    struct flock probe{};
    probe.l_type = type;
    probe.l_whence = SEEK_SET;
    short seen = fcntl(fd, F_OFD_GETLK, &probe) == 0 ? probe.l_type : F_UNLCK;
    close(fd);
    return static_cast<int>(seen);
  };
  EXPECT_EQ(lockSeen(O_RDONLY, F_RDLCK), F_WRLCK) << "a reader's test sees the holder's lock";
  EXPECT_EQ(lockSeen(O_RDWR, F_WRLCK), F_WRLCK);
  FlagHolder other(flag, "CHILD 2\r\n");
  EXPECT_FALSE(other.took());
  other.killHard();
  files_.releaseFlag(flag);
  ASSERT_EQ(files_.takeFlag(flag, "JOHN SMITH 1\r\n").outcome, FlagOutcome::Taken);
  files_.releaseFlag(flag);
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(PosixFiles, ReleasingLeavesAFlagPutInPlaceOfOurs) {
  const std::string flag = path("tolvouse.flg");
  ASSERT_EQ(files_.takeFlag(flag, "JOHN SMITH 1\r\n").outcome, FlagOutcome::Taken);
  fs::remove(flag);  // here.now on another node: it breaks ours and takes its own
  FlagHolder other(flag, "CHILD 2\r\n");
  ASSERT_TRUE(other.took());
  // The name now leads to a different file than the one files_ took, so a release that went by the
  // name alone would delete the other node's flag.
  files_.releaseFlag(flag);
  EXPECT_EQ(contents(flag), "CHILD 2\r\n");
  other.killHard();
}

// A child process that takes a lock file, says so on a pipe and then waits
// to be killed.
struct LockHolder {
  pid_t pid = -1;
  int fromChild = -1;
  explicit LockHolder(const std::string& file) {
    int p[2];
    if (pipe(p) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(p[0]);
      PosixFileSystem own;
      char taken = own.tryLockFile(file, false, nullptr) ? 'y' : 'n';
      if (write(p[1], &taken, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(p[1]);
    fromChild = p[0];
  }
  bool took() {
    char c = 0;
    return read(fromChild, &c, 1) == 1 && c == 'y';
  }
  void killHard() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fromChild);
  }
};

// The lock is the file's and only one holder's at a time, even of two file
// systems in one process; taken again it is counted; its file is made
// empty, is kept, and its bytes can be written and read meanwhile.
TEST_F(PosixFiles, ALockFileIsOneHoldersUntilUnlockedAndTakenAgainIsCounted) {
  const std::string lock = path("tolvo.dat.lck");
  PosixFileSystem other;
  int err = 0;
  ASSERT_TRUE(files_.tryLockFile(lock, false, &err)) << err;
  EXPECT_EQ(contents(lock), "");
  EXPECT_FALSE(other.tryLockFile(lock, false, &err));
  EXPECT_EQ(err, EWOULDBLOCK);
  ASSERT_TRUE(files_.tryLockFile(lock, true, &err));
  files_.writeFile(lock, "JOHN SMITH 1\r\n");
  EXPECT_EQ(other.readFile(lock, 100), "JOHN SMITH 1\r\n");
  files_.unlockFile(lock);
  EXPECT_FALSE(other.tryLockFile(lock, false, &err)) << "one take is still held";
  files_.unlockFile(lock);
  EXPECT_TRUE(other.tryLockFile(lock, false, &err));
  EXPECT_FALSE(files_.tryLockFile(lock, false, &err));
  other.unlockFile(lock);
  EXPECT_TRUE(fs::exists(lock));
}

// A waiter sleeps until the holder lets go, here by being killed: the
// kernel drops a dead process's lock, and a lock file left behind is taken
// as it is.
TEST_F(PosixFiles, AWaiterGetsTheLockOnceItsHolderIsKilled) {
  const std::string lock = path("tolvo.dat.lck");
  LockHolder holder(lock);
  ASSERT_TRUE(holder.took());
  int err = 0;
  EXPECT_FALSE(files_.tryLockFile(lock, false, &err));
  EXPECT_EQ(err, EWOULDBLOCK);
  std::atomic<bool> killed{false};
  std::thread killer([&] {
    usleep(100'000);
    killed = true;
    holder.killHard();
  });
  EXPECT_TRUE(files_.tryLockFile(lock, true, &err)) << err;
  EXPECT_TRUE(killed) << "the wait ended while the holder lived";
  killer.join();
  files_.unlockFile(lock);
  LockHolder next(lock);
  EXPECT_TRUE(next.took()) << "unlocked, the lock is free again";
  next.killHard();
}

// Nodes starting together, with no flag or with a stale one there: exactly
// one takes it, and every other is refused with the line of that one.
TEST_F(PosixFiles, OfProcessesTakingTheFlagTogetherExactlyOneGetsIt) {
  constexpr int kProcesses = 4, kRounds = 40;
  const std::string flag = path("tolvouse.flg");
  for (int round = 0; round < kRounds; ++round) {
    bool stale = round % 2 == 1;
    fs::remove(flag);
    // Written directly, so the flag exists and no process holds a lock on it. This happens in the
    // odd rounds, 20 of the 40.
    if (stale) put(flag, "DEAD 9\r\n");
    int start[2], results[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(results), 0);
    std::vector<pid_t> children;
    for (int k = 0; k < kProcesses; ++k) {
      pid_t pid = fork();
      if (pid == 0) {
        // A child that kept this end open would hold back the end of file that starts them all,
        // including its own.
        close(start[1]);
        close(results[0]);
        char go;
        (void)!read(start[0], &go, 1);  // all begin when the pipe closes
        PosixFileSystem own;
        FlagResult r = own.takeFlag(flag, "NODE " + std::to_string(k) + "\r\n");
        // One line per child: its number, the outcome as a number and the line it found without
        // the \r\n, which would break up the report.
        std::string report = std::to_string(k) + " " + std::to_string(static_cast<int>(r.outcome)) + " " +
                             r.found.substr(0, r.found.find('\r')) + "\n";
        (void)!write(results[1], report.data(), report.size());
        close(results[1]);
        // If the winner ended here its lock would go, and a slower child would find a stale flag
        // and take it over, which makes two winners.
        for (;;) pause();  // holding it until the round is over
      }
      children.push_back(pid);
    }
    close(start[0]);
    close(results[1]);
    // The last writing end closes, so every waiting child reads an end of file at about the same
    // moment.
    close(start[1]);
    std::string all;
    char buf[512];
    // Reads until four newlines are in, since a read may return part of a report or several at
    // once.
    for (int lines = 0; lines < kProcesses;) {
      ssize_t n = read(results[0], buf, sizeof buf);
      // An end of file before the fourth line means that a child died, and the test fails instead
      // of waiting.
      ASSERT_GT(n, 0);
      all.append(buf, static_cast<size_t>(n));
      lines = static_cast<int>(std::count(all.begin(), all.end(), '\n'));
    }
    close(results[0]);
    for (pid_t pid : children) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::istringstream in(all);
    int winners = 0;
    std::string winner;
    std::vector<std::string> refusedWith;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      int k = 0, outcome = 0;
      words >> k >> outcome;
      std::string found;
      // Skips the blank after the outcome. The rest is a name with a blank in it, such as "NODE
      // 2", so it is read as a line and not as a word.
      std::getline(words >> std::ws, found);
      if (outcome == static_cast<int>(FlagOutcome::HeldByAnother)) {
        refusedWith.push_back(found);
      } else {
        ++winners;
        winner = "NODE " + std::to_string(k);
        // The winner also has to know what it met: a takeover in the odd rounds, a free name in
        // the even ones.
        EXPECT_EQ(outcome, static_cast<int>(stale ? FlagOutcome::TakenOverStale : FlagOutcome::Taken)) << line;
      }
    }
    EXPECT_EQ(winners, 1) << "round " << round << ":\n" << all;
    // Checked after the loop, because a refused child may report before the winner does.
    for (const std::string& f : refusedWith) EXPECT_EQ(f, winner) << "round " << round << ":\n" << all;
  }
}

// A directory a run has cleared is not looked through again by the next
// run unless its entries changed since; a temporary left after that change
// is found.
TEST_F(PosixFiles, ATemporaryLeftAfterTheLastSaveIsFoundByTheNext) {
  const std::string gone = std::to_string(goneProcess());
  for (int run = 0; run < 3; ++run) {
    // A new object stands for a new run of the program, with nothing remembered from the last one
    // in memory.
    PosixFileSystem files;
    files.replaceFile(path("tolvo.dat"), "run " + std::to_string(run));
    EXPECT_EQ(entries(), std::vector<std::string>{"tolvo.dat"}) << run;
    // Left after the save of this run, so it is up to the next run's save to remove it; run 1
    // clears what run 0 left.
    put(path(".tmp" + gone + "-" + std::to_string(run)), "left by a killed save");
  }
}

TEST_F(PosixFiles, ReplacesAFileWhoseNameIsAsLongAsAllowed) {
  // 255 bytes is the usual limit on Linux, so a temporary named by adding something to this name
  // could not be created.
  const std::string name(255, 'n');
  put(path(name), "old");
  files_.replaceFile(path(name), "new");
  EXPECT_EQ(contents(path(name)), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{name});
}

// A file size limit makes a write fail even for root, as a full disk does;
// the limit and SIGXFSZ are as they were again when it goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Passing the limit raises this signal, which by default kills the process; with it ignored,
    // the write fails with EFBIG instead.
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft one
    // again without special rights.
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    // The limit goes back first, while the signal is still ignored. It holds for the whole
    // process, so the object should live no longer than the operation it is meant for.
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, SIG_DFL);
  }
  // A copy would restore the limit and the signal early, when the first of the two objects goes.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

TEST_F(PosixFiles, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  put(path("tolvo.dat"), "old");
  int code = endCode([&] {
    // Declared inside the operation, so the limit is lifted as the exception leaves, before the
    // checks write any messages.
    FileSizeLimit limit(16);
    // 16 of the 1000 bytes fit, so the failure comes when part of the new text is already written.
    files_.replaceFile(path("tolvo.dat"), std::string(1000, 'n'));
  });
  EXPECT_EQ(code, EFBIG);
  EXPECT_EQ(contents(path("tolvo.dat")), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"tolvo.dat"});
}

TEST_F(PosixFiles, AFailedPieceLeavesTheOldFileAndNoTemporary) {
  put(path("tolvo.dat"), "old");
  int pieces = 0;
  int code = endCode([&] {
    FileSizeLimit limit(16);
    files_.replaceFileFrom(path("tolvo.dat"), [&](const PieceSink& put) {
      // The first piece fits with 10 bytes; the second brings the total to 36 and fails against
      // the limit of 16.
      for (const char* piece : {"0123456789", "more than the limit allows", "end"}) {
        ++pieces;
        put(piece);
      }
    });
  });
  EXPECT_EQ(code, EFBIG);
  // put does not throw: the count goes up before each call and still reaches 3, so the failure is
  // kept and ends the program after the pieces have been handed over.
  EXPECT_EQ(pieces, 3);
  EXPECT_EQ(contents(path("tolvo.dat")), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"tolvo.dat"});
}

TEST_F(PosixFiles, AFailedRenameLeavesNoTemporary) {
  fs::create_directory(path("bulletin"));
  // With a file in it the directory cannot be replaced even as an empty one could, and the check
  // at the end shows that its content was not touched.
  put(path("bulletin/keep"), "k");
  // Which error number comes back is left open; -1 would mean that the replace claimed to have
  // worked.
  EXPECT_NE(endCode([&] { files_.replaceFile(path("bulletin"), "x"); }), -1);
  EXPECT_EQ(entries(), std::vector<std::string>{"bulletin"});
  EXPECT_EQ(contents(path("bulletin/keep")), "k");
}

}  // namespace
}  // namespace tolvo
