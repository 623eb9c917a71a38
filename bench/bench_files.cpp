// The door's file names in a folder of 10, 10,000 and 100,000 files, each
// beside the anchor of the same run, in turns with it:
// - a file whose name exists as written (DOOR.SYS) opened and read through
//   the door's file system, beside a bare open, read and close of it
//   (goal: at most 2 times);
// - the three names every start looks up that do not exist yet as written
//   (the in-use flag, the log on a first run, the watch socket), as the
//   door looks them up, in its folder, beside a bare stat of each (goal: at
//   most 3 times, the door's check of a missing file being a stat and an
//   open);
// - a name that exists only in another letter case (door32.sys asked for as
//   DOOR32.SYS), the first time a run asks, beside a bare read of the whole
//   directory and a bare open, read and close of the file (goal: at most 2
//   times; the door's open looks at the name before and after);
// and each of them in the large folders beside the same in the folder of
// 10 files (goal: at most 1.5 times, the cost flat in the folder's size).
//
//   bench_files [benchmark flags]
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "anchor.h"
#include "anchors.h"
#include "platform/linux/files.h"

namespace {

using namespace tolvo;
using namespace tolvo::bench;
namespace fs = std::filesystem;

// A directory of n files (DOOR.SYS and Door32.sys among them), made once
// for the whole run and removed at its end.
class Directory {
 public:
  explicit Directory(int files) {
    char tmpl[] = "/tmp/tolvo-bench-files-XXXXXX";
    path_ = mkdtemp(tmpl);
    for (int i = 2; i < files; ++i) std::ofstream(path_ / ("file" + std::to_string(i) + ".txt")) << i;
    std::ofstream(path_ / "DOOR.SYS") << std::string(1200, 'd');
    std::ofstream(path_ / "door32.sys") << std::string(200, 'e');
  }
  ~Directory() { fs::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  static const Directory& of(int files) {
    static std::map<int, std::unique_ptr<Directory>> made;
    auto& d = made[files];
    if (!d) d = std::make_unique<Directory>(files);
    return *d;
  }

 private:
  fs::path path_;
};

void BM_OpenAsWritten(benchmark::State& state) {
  const Directory& dir = Directory::of(static_cast<int>(state.range(0)));
  const std::string name = dir.file("DOOR.SYS");
  PosixFileSystem door;
  std::string data;
  int err = 0;
  char buf[65536];
  figureBesideAnchor(
      state,
      [&] {
        data = *door.tryReadFile(name, &err, 64 * 1024);
        benchmark::DoNotOptimize(data.data());
      },
      [&] {
        int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        while (read(fd, buf, sizeof buf) > 0) {
        }
        close(fd);
        benchmark::DoNotOptimize(buf);
      },
      ratioAtMost(2));
}

// In the folder, as the door runs.
void BM_MissingOwnNames(benchmark::State& state) {
  const Directory& dir = Directory::of(static_cast<int>(state.range(0)));
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(dir.file("."));
  const std::string flag = "tolvouse.flg", log = "tolvo.log", socket = "tolvo1.sock";
  PosixFileSystem door;
  figureBesideAnchor(
      state,
      [&] {
        benchmark::DoNotOptimize(door.exists(flag, Spelling::AsWritten));
        benchmark::DoNotOptimize(door.exists(log, Spelling::AsWritten));
        benchmark::DoNotOptimize(hostPath(socket, Spelling::AsWritten));
      },
      [&] {
        struct stat st{};
        for (const std::string* n : {&flag, &log, &socket}) benchmark::DoNotOptimize(stat(n->c_str(), &st));
      },
      ratioAtMost(3));
  std::filesystem::current_path(back);
}

// A run's first look at a name in another case: a file system of its own each time.
void BM_NameInAnotherCase(benchmark::State& state) {
  const Directory& dir = Directory::of(static_cast<int>(state.range(0)));
  const std::string asked = dir.file("DOOR32.SYS"), found = dir.file("door32.sys"), folder = dir.file(".");
  std::unique_ptr<PosixFileSystem> door;
  std::string data;
  int err = 0;
  char buf[4096];
  figureBesideAnchor(
      state,
      [&] {
        data = *door->tryReadFile(asked, &err, 64 * 1024);
        benchmark::DoNotOptimize(data.data());
      },
      [&] {
        DIR* d = opendir(folder.c_str());
        long entries = 0;
        while (readdir(d)) ++entries;
        closedir(d);
        int fd = open(found.c_str(), O_RDONLY | O_CLOEXEC);
        while (read(fd, buf, sizeof buf) > 0) {
        }
        close(fd);
        benchmark::DoNotOptimize(entries);
      },
      ratioAtMost(2), [&] { door = std::make_unique<PosixFileSystem>(); });
}

#define FOLDERS ->Arg(10)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_OpenAsWritten) FOLDERS;
BENCHMARK(BM_MissingOwnNames) FOLDERS;
BENCHMARK(BM_NameInAnotherCase) FOLDERS;

// Each figure in the large folders beside the same figure in 10 files.
std::vector<AnchorPair> flatInTheFolder() {
  std::vector<AnchorPair> pairs;
  for (const char* figure : {"BM_OpenAsWritten", "BM_MissingOwnNames"})
    for (const char* files : {"10000", "100000"})
      pairs.push_back({std::string(figure) + "/" + files + "/manual_time",
                       std::string(figure) + "/10/manual_time",
                       worded(ratioAtMost(1.5), "at most 1.5 times the same in a folder of 10 files")});
  return pairs;
}

}  // namespace

int main(int argc, char** argv) { return runAnchored(argc, argv, flatInTheFolder()); }
