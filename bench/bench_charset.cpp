// The UTF-8 output filter on what the game sends a remote ANSI caller: the
// play screen (board, frame, card, marker) and a whole game of balls called,
// numbers marked and stats rewritten, recorded off the port.  Beside it, the
// anchor of the same run: a plain copy of the same bytes in the same pieces.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "common/callerrecord.h"
#include "door/runtime.h"
#include "game/game.h"
#include "game/programstate.h"
#include "platform/line/charset.h"
#include "support/fakes/fakes.h"
#include "support/fakes/recordingport.h"

namespace {

using namespace tolvo;

std::string recordPlayStream() {
  resetAllState();
  FakePlatform fake;
  RecordingPort port(fake.clock);
  ScopedPort installedPort(&port);
  caller().local = false;
  caller().graphics = 3;
  caller().ansi = true;
  drawBoard();
  dealCard();
  drawMarker();
  for (int i = 0; i < 40; ++i) {
    int number = 1 + (i * 37) % 75;
    writeBallPicked(number);
    writeCalledNumber(number);
    if (i % 3 == 0) writeMark(1 + i % 5, 1 + (i / 5) % 5);
    writeStats();
  }
  resetAllState();
  return port.sent;
}

const std::string& playStream() {
  static const std::string s = recordPlayStream();
  return s;
}

// As the output layer hands writes on: pieces of at most 255 bytes.
constexpr size_t kPiece = 255;

std::span<const uint8_t> piece(const std::string& s, size_t at) {
  return {reinterpret_cast<const uint8_t*>(s.data()) + at, std::min(kPiece, s.size() - at)};
}

void BM_CopyAnchor(benchmark::State& state) {
  const std::string& s = playStream();
  std::vector<uint8_t> out;
  out.reserve(4 * s.size());
  for (auto _ : state) {
    out.clear();
    for (size_t at = 0; at < s.size(); at += kPiece) {
      std::span<const uint8_t> p = piece(s, at);
      size_t start = out.size();
      out.resize(start + p.size());
      std::memcpy(out.data() + start, p.data(), p.size());
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_CopyAnchor);

void BM_Utf8Encoder(benchmark::State& state) {
  const std::string& s = playStream();
  Utf8Encoder encoder;
  std::vector<uint8_t> out;
  out.reserve(4 * s.size());
  for (auto _ : state) {
    out.clear();
    for (size_t at = 0; at < s.size(); at += kPiece) encoder.encode(piece(s, at), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_out_per_in"] =
      static_cast<double>(out.size()) / static_cast<double>(s.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_Utf8Encoder);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::cout << "stream: " << playStream().size() << " bytes of a play screen and a game\n";
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
