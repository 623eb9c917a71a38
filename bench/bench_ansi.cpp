// The local ANSI emulator beside the cell-store bound of the same run: the
// least a screen does for each byte it shows, one cell stored and the
// cursor stepped (a one-store-per-byte loop over the same bytes).  On a
// built-in BBS-style stream (code page 437 block art with a colour change
// every few characters, cursor positioning, clear to end of line and CR LF),
// on the door's own title and ANSI bulletin as it draws them, and on the
// ANSI art in bench/art (made for this benchmark in the ways art editors
// write it: a half-block picture with a colour change at nearly every
// cell, block letters with full resets and skipped blanks, a framed menu).
// The two take turns, several passes each, over several rounds (medians);
// where valgrind is installed, their instructions per byte too, which a
// busy machine does not blur.  Goal: the emulator at least half the
// bound's speed (0.5 times its bytes per second, at most twice its
// instructions per byte) on the built-in stream; the others show the figure
// on real screens.  An optional first argument names a stream file (an .ANS
// screen, say) to measure as well.
//
//   bench_ansi [stream-file] [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "anchors.h"
#include "common/callerrecord.h"
#include "console/ansi.h"
#include "cputime.h"
#include "game/game.h"
#include "game/programstate.h"
#include "instructions.h"
#include "support/fakes/fakes.h"
#include "support/fakes/recordingport.h"

namespace {

using namespace tolvo;

std::string bbsStream(size_t bytes) {
  static const char* colours[] = {"\x1b[1;33m", "\x1b[0;31;44m", "\x1b[36m", "\x1b[1;37;40m",
                                  "\x1b[0;32m", "\x1b[35m",      "\x1b[1;34m", "\x1b[0m"};
  static const unsigned char art[] = {0xDB, 0xDB, 0xB0, 0xB1, 0xB2, 0xDC, 0xDF, 0xC4, 0xB3,
                                      0xDA, 0xBF, 0xC0, 0xD9, 0xFE, 'B',  'I',  'N',  'G',
                                      'O',  ' ',  ' ',  '1',  '7',  '4',  '2',  '*'};
  std::mt19937 rng(437);
  std::string s;
  int line = 0;
  while (s.size() < bytes) {
    if (line % 24 == 0) s += "\x1b[2J";
    s += "\x1b[" + std::to_string(line % 24 + 1) + ";1H";
    int column = 0;
    while (column < 76) {
      s += colours[rng() % 8];
      int run = 3 + static_cast<int>(rng() % 6);
      for (int i = 0; i < run && column < 76; ++i, ++column)
        s += static_cast<char>(art[rng() % sizeof art]);
    }
    s += "\x1b[K\r\n";
    ++line;
  }
  return s;
}

// What the door sends a remote ANSI caller for its title, recorded off the port.
std::string doorTitle() {
  resetAllState();
  std::string sent;
  {
    FakePlatform fake;
    RecordingPort port(fake.clock);
    ScopedPort installed(&port);
    caller().local = false;
    caller().graphics = 3;
    caller().ansi = true;
    showTitle();
    sent = port.sent;
  }
  resetAllState();
  return sent;
}

// The ANSI bulletin of a month of 40 callers.
std::string doorBulletin() {
  std::vector<ScoreRecord> records = {newScoreRecord("BEST PLAYER", "12-01-2026"),
                                      newScoreRecord("LAST WINNER", "11-30-2026")};
  records[0].score = 3100;
  for (int i = 0; i < 40; ++i) {
    ScoreRecord r = newScoreRecord("CALLER NUMBER " + std::to_string(i), "12-02-2026");
    r.score = static_cast<int16_t>(2000 - 37 * i);
    records.push_back(r);
  }
  std::string out;
  bulletinInto(out, records, true);
  return out;
}

struct Stream {
  std::string name, bytes;
  bool goal;  // the stream the goal is set on
};

std::vector<Stream>& streams() {
  static std::vector<Stream> s;
  return s;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The emulator on a screen of its own, with the window above the status row.
struct Screen {
  Screen() { screen.setWindow(1, 24); }
  TextScreen screen;
  FakeClock clock;
  FakeSpeaker speaker{clock};
  AnsiState state;
  MusicSettings music;
  AnsiEmulator emulator{state, screen, MusicPlayer(music, speaker, clock)};
};

// The bound: each byte one cell, the cursor stepped and wrapped at the end
// of the screen, nothing interpreted.  Not inlined, like the emulator's
// write, so that callgrind can collect inside each alone.
constexpr size_t kCells = 80 * 50;
[[gnu::noinline]] void storeCells(std::string_view s, Cell* cells, uint8_t attr) {
  size_t at = 0;
  for (char c : s) {
    cells[at] = Cell{static_cast<uint8_t>(c), attr};
    if (++at == kCells) at = 0;
  }
}

[[gnu::noinline]] void emulateStream(std::string_view s, AnsiEmulator& emulator) { emulator.write(s); }

void BM_AnsiWholeStream(benchmark::State& state) {
  Screen screen;
  const std::string& s = streams()[0].bytes;
  for (auto _ : state) {
    screen.emulator.write(s);
    benchmark::DoNotOptimize(screen.screen.cell(1, 1));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_AnsiWholeStream);

// As the output layer hands it over: pieces of at most 255 characters, so
// some sequences arrive split.
void BM_AnsiDoorWritePieces(benchmark::State& state) {
  Screen screen;
  const std::string_view s = streams()[0].bytes;
  for (auto _ : state) {
    for (size_t at = 0; at < s.size(); at += 255) screen.emulator.write(s.substr(at, 255));
    benchmark::DoNotOptimize(screen.screen.cell(1, 1));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_AnsiDoorWritePieces);

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Bytes per second of the emulator and of the bound, in turns: a round is
// some passes of each, enough for a megabyte.
std::pair<double, double> throughputs(const std::string& s) {
  constexpr int kRounds = 15;
  const int passes = std::max<int>(1, static_cast<int>((1 << 20) / s.size()));
  Screen screen;
  static Cell cells[kCells];
  std::vector<double> emulator, bound;
  for (int r = 0; r < kRounds; ++r) {
    double t0 = bench::wallSeconds();
    for (int i = 0; i < passes; ++i) storeCells(s, cells, 0x07);
    double t1 = bench::wallSeconds();
    for (int i = 0; i < passes; ++i) emulateStream(s, screen.emulator);
    double t2 = bench::wallSeconds();
    benchmark::DoNotOptimize(cells[0]);
    benchmark::DoNotOptimize(screen.screen.cell(1, 1));
    double bytes = static_cast<double>(passes) * static_cast<double>(s.size());
    bound.push_back(bytes / (t1 - t0));
    emulator.push_back(bytes / (t2 - t1));
  }
  return {median(emulator), median(bound)};
}

constexpr int kCountedPasses = 4;

// bench_ansi --count emulator|bound N: the passes of the count over stream
// N, run under callgrind by instructionsPerByte.
int countMode(const std::string& which, size_t index) {
  if (index >= streams().size()) return 1;
  const std::string& s = streams()[index].bytes;
  Screen screen;
  static Cell cells[kCells];
  for (int i = 0; i < kCountedPasses; ++i) {
    if (which == "bound")
      storeCells(s, cells, 0x07);
    else
      emulateStream(s, screen.emulator);
  }
  return 0;
}

std::optional<double> instructionsPerByte(const char* which, size_t index) {
  auto total = bench::instructionsIn(std::string(which) == "bound" ? "*storeCells*" : "*emulateStream*",
                                     {"--count", which, std::to_string(index)});
  if (!total) return std::nullopt;
  return *total / (kCountedPasses * static_cast<double>(streams()[index].bytes.size()));
}

void besideTheBound() {
  const bench::Goal speed = bench::worded(bench::ratioAtLeast(0.5), "at least 0.5 times the bound's");
  const bench::Goal instructions =
      bench::worded(bench::ratioAtMost(2), "at most 2 times the bound's (at least half its speed)");
  bool counted = bench::valgrindInstalled();
  if (!counted) bench::notMeasuredHere("instructions per byte", "no valgrind");
  for (size_t i = 0; i < streams().size(); ++i) {
    const Stream& s = streams()[i];
    std::string what = "the emulator on " + s.name + " (" + std::to_string(s.bytes.size()) + " bytes)";
    auto [emulator, bound] = throughputs(s.bytes);
    const bench::Goal shown = bench::shown("none here, the built-in stream's shown on a real screen");
    bench::printAnchored(what + ", throughput", emulator / 1e6, "the cell-store bound on the same bytes",
                         bound / 1e6, "MB/s", s.goal ? speed : shown);
    if (!counted) continue;
    auto figure = instructionsPerByte("emulator", i), anchor = instructionsPerByte("bound", i);
    if (!figure || !anchor) {
      bench::couldNotMeasure(what + ", instructions per byte");
      continue;
    }
    bench::printAnchored(what + ", instructions per byte", *figure, "the cell-store bound's", *anchor,
                         "per byte", s.goal ? instructions : shown);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolvo;
  streams().push_back({"the built-in BBS-style stream", bbsStream(256 * 1024), true});
  streams().push_back({"the door's title", doorTitle(), false});
  streams().push_back({"the door's ANSI bulletin", doorBulletin(), false});
  std::vector<std::filesystem::path> art;
  for (const auto& e : std::filesystem::directory_iterator(BENCH_ART_DIR))
    if (e.path().extension() == ".ans") art.push_back(e.path());
  std::sort(art.begin(), art.end());
  for (const auto& path : art)
    streams().push_back({"bench/art/" + path.filename().string(), readFile(path), false});
  if (argc > 1 && argv[1][0] != '-' && std::string(argv[1]) != "--count") {
    std::string bytes = readFile(argv[1]);
    if (bytes.empty()) {
      std::cerr << "bench_ansi: cannot read " << argv[1] << "\n";
      return 1;
    }
    streams().push_back({argv[1], bytes, false});
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  if (argc == 4 && std::string(argv[1]) == "--count") return countMode(argv[2], std::stoul(argv[3]));
  if (!bench::runBenchmarks(argc, argv)) return 1;
  besideTheBound();
  return bench::finish();
}
