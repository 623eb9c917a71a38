// The local ANSI emulator on a BBS-style stream: code page 437 block art with
// a colour change every few characters, cursor positioning, clear to end of
// line and CR LF.  An optional first argument names a stream file (an .ANS
// screen, say) to measure instead.
//
//   bench_ansi [stream-file] [benchmark flags]
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>

#include "console/ansi.h"
#include "support/fakes/fakes.h"

namespace {

using namespace tolvo;

std::string& stream() {
  static std::string s;
  return s;
}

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

void BM_AnsiWholeStream(benchmark::State& state) {
  Screen screen;
  const std::string& s = stream();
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
  const std::string_view s = stream();
  for (auto _ : state) {
    for (size_t at = 0; at < s.size(); at += 255) screen.emulator.write(s.substr(at, 255));
    benchmark::DoNotOptimize(screen.screen.cell(1, 1));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_AnsiDoorWritePieces);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && argv[1][0] != '-') {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "bench_ansi: cannot read " << argv[1] << "\n";
      return 1;
    }
    stream().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    argv[1] = argv[0];
    ++argv;
    --argc;
  } else {
    stream() = bbsStream(256 * 1024);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::cout << "stream: " << stream().size() << " bytes\n";
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
