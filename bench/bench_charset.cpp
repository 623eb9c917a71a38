// The UTF-8 output filter on what the game sends a remote ANSI caller: the
// play screen (board, frame, card, marker) and a whole game of balls called,
// numbers marked and stats rewritten, recorded off the port.  Beside it, the
// anchor of the same run: a plain copy of the same bytes in the same pieces,
// and the two in turns, as the share of a core each takes at 115,200 bps
// (goal: the encoder at most 0.1%).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "anchors.h"
#include "common/callerrecord.h"
#include "cputime.h"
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

void copyPieces(const std::string& s, std::vector<uint8_t>& out) {
  out.clear();
  for (size_t at = 0; at < s.size(); at += kPiece) {
    std::span<const uint8_t> p = piece(s, at);
    size_t start = out.size();
    out.resize(start + p.size());
    std::memcpy(out.data() + start, p.data(), p.size());
  }
}

void encodePieces(const std::string& s, Utf8Encoder& encoder, std::vector<uint8_t>& out) {
  out.clear();
  for (size_t at = 0; at < s.size(); at += kPiece) encoder.encode(piece(s, at), out);
}

void BM_CopyAnchor(benchmark::State& state) {
  const std::string& s = playStream();
  std::vector<uint8_t> out;
  out.reserve(4 * s.size());
  for (auto _ : state) {
    copyPieces(s, out);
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
    encodePieces(s, encoder, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_out_per_in"] =
      static_cast<double>(out.size()) / static_cast<double>(s.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_Utf8Encoder);

// The encoder and the copy in turns, a round of each at a time: the share
// of a core each takes with the line full at 115,200 bps (ten bits a byte).
void shareAtTheLinesSpeed() {
  const std::string& s = playStream();
  Utf8Encoder encoder;
  std::vector<uint8_t> out;
  out.reserve(4 * s.size());
  constexpr int kRounds = 15, kPasses = 2000;
  std::vector<double> encode, copy;
  for (int r = 0; r < kRounds; ++r) {
    double t0 = bench::wallSeconds();
    for (int i = 0; i < kPasses; ++i) copyPieces(s, out);
    double t1 = bench::wallSeconds();
    for (int i = 0; i < kPasses; ++i) encodePieces(s, encoder, out);
    double t2 = bench::wallSeconds();
    benchmark::DoNotOptimize(out.data());
    copy.push_back((t1 - t0) / (kPasses * static_cast<double>(s.size())));
    encode.push_back((t2 - t1) / (kPasses * static_cast<double>(s.size())));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  constexpr double kLineBytesPerSecond = 115200.0 / 10.0;
  bench::printAnchored("the UTF-8 encoder, share of a core at 115,200 bps",
                       100 * kLineBytesPerSecond * median(encode), "a plain copy's share",
                       100 * kLineBytesPerSecond * median(copy), "%",
                       bench::figureAtMost(0.1, "% of a core"));
}

}  // namespace

int main(int argc, char** argv) {
  std::cout << "stream: " << playStream().size() << " bytes of a play screen and a game\n";
  if (!tolvo::bench::runBenchmarks(argc, argv)) return 1;
  shareAtTheLinesSpeed();
  return tolvo::bench::finish();
}
