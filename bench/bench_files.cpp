// Opening a file whose name exists as written, through the door's file
// system (mapping, the regular-file checks, a bounded read), beside a bare
// open, read and close of the same file, in a directory of 10 and of 10,000
// files (goal: at most 2x).
//
//   bench_files [benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "anchor.h"
#include "platform/linux/files.h"

namespace {

using namespace tolvo;
using namespace tolvo::bench;
namespace fs = std::filesystem;

// A fresh directory of n files (DOOR.SYS among them) for the benchmark's run.
class Directory {
 public:
  explicit Directory(int files) {
    char tmpl[] = "/tmp/tolvo-bench-files-XXXXXX";
    path_ = mkdtemp(tmpl);
    for (int i = 1; i < files; ++i) std::ofstream(path_ / ("file" + std::to_string(i) + ".txt")) << i;
    std::ofstream(path_ / "DOOR.SYS") << std::string(1200, 'd');
  }
  ~Directory() { fs::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

void BM_OpenAsWritten(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  Directory dir(files);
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
      "anchor: bare open+read+close; goal ratio <= 2");
}
BENCHMARK(BM_OpenAsWritten)->Arg(10)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
