// The output layer drawing a whole play screen (about 3 KB of text, colours
// and cursor moves) to a recording port and, through the ANSI emulator, to
// the local screen: time per screen.  The same screen through each real
// driver to a pseudo-terminal, handed on to the line at the end of each
// screen, is the figure; the recording port of the same run its anchor
// (goal: under twice the anchor), both as a benchmark of its own and drawn
// in turns with the figure, a screen each, so that both see the same machine.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "anchor.h"
#include "anchors.h"
#include "instructions.h"
#include "cputime.h"
#include "common/callerrecord.h"
#include "door/output.h"
#include "door/runtime.h"
#include "game/programstate.h"
#include "ptyline.h"
#include "support/fakes/fakes.h"
#include "support/fakes/recordingport.h"

namespace {

using namespace tolvo;

// The FOSSIL driver's goal; the internal one, its per-character 8250
// driver on the emulated PC, is held where it stands (its goal is the share
// of a core at the line's speed, bench_comm's).
const bench::Goal kGoal = bench::ratioAtMost(2);
const bench::Goal kInternalGoal =
    bench::worded(bench::ratioAtMost(15), "held at most 15 times the anchor (its goal is bench_comm's)");

// The seed shifts the numbers and the marked cells, so successive screens differ while the layout
// stays put. Cells are seven characters wide between borders eight columns apart; each row takes
// two lines, the rule on 5 + row * 2 and the numbers below it.
void drawCard(int seed) {
  static const char* letters[] = {"B", "I", "N", "G", "O"};
  for (int col = 0; col < 5; ++col) {
    doorGotoXY(6 + col * 8, 4);
    doorColors(14, 1);
    doorWrite(std::string("   ") + letters[col] + "   ");
  }
  for (int row = 0; row < 5; ++row) {
    doorGotoXY(5, 5 + row * 2);
    doorColor(9);
    doorWrite("\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5"
              "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5"
              "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4");
    doorGotoXY(5, 6 + row * 2);
    for (int col = 0; col < 5; ++col) {
      doorColor(9);
      doorWrite("\xB3");
      // Each column keeps to its own fifteen numbers, 1 to 15 under B up to 61 to 75 under O. With
      // seed 0, row 1 and column 2 this gives 30 + 1 + 13 = 44.
      int number = col * 15 + 1 + (seed + row * 7 + col * 3) % 15;
      bool marked = (seed + row + col) % 3 == 0;
      doorColors(marked ? 15 : 7, marked ? 4 : 0);
      // The padding makes each cell seven characters whatever the digit count (2 + 1 + 4 or 2 + 2
      // + 3), so the next border lands in its column.
      doorWrite(row == 2 && col == 2 ? " FREE  " : "  " + std::to_string(number) + (number < 10 ? "    " : "   "));
    }
    doorColor(9);
    doorWrite("\xB3");
  }
}

void drawOpponents(int seed) {
  static const char* names[] = {"Aunt Edna", "Big Sal", "Doc Hollis", "Lucky Lou",
                                "Granny Mae", "Slim Jim", "Miss Pearl", "Old Gus"};
  doorGotoXY(50, 14);
  doorColors(15, 0);
  doorWrite("\xDA\xC4 Opponents \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  for (int i = 0; i < 8; ++i) {
    doorGotoXY(50, 15 + i);
    doorColor(15);
    doorWrite("\xB3 ");
    doorColor(i % 2 ? 14 : 10);
    std::string name = names[i];
    // Names are padded to 12 columns. A longer one would make the unsigned subtraction wrap round
    // and the string constructor throw.
    doorWrite(name + std::string(12 - name.size(), ' '));
    doorColor(7);
    doorWrite(std::to_string((seed + i * 5) % 5) + " in a row  ");
    doorColor(15);
    doorWrite("\xB3");
  }
}

// Later steps draw over earlier ones, so their order matters: the lower rows are cleared before
// the help and opponents go there, and the marker goes on top of the finished card.
void drawPlayScreen(int seed) {
  doorClrScr();
  doorColors(15, 1);
  doorWrite("  TOLVO BINGO                                      Game 2 of 3      Score 00117  ");
  drawCard(seed);
  doorGotoXY(50, 4);
  doorColor(11);
  doorWrite("Balls called:");
  for (int i = 0; i < 24; ++i) {
    doorGotoXY(50 + (i % 6) * 5, 6 + i / 6);
    doorColor(i % 2 ? 10 : 2);
    // Indexing the literal yields a char, so + joins it to the number's text. Steps of 13 modulo
    // 75 give 24 different numbers in a screen; with seed 0, i = 6 gives 1 + 78 % 75 = 4, shown as
    // I4.
    doorWrite("OIBNG"[i % 5] + std::to_string(1 + (seed * 7 + i * 13) % 75));
  }
  doorGotoXY(50, 12);
  doorColors(114, 4);
  doorWrite(" NEW BALL: G-53 ");
  doorColors(7, 0);
  for (int row = 15; row <= 23; ++row) {
    doorGotoXY(1, row);
    doorClrEol();
  }
  doorGotoXY(5, 15);
  doorColor(8);
  doorWrite("Opponent: ");
  doorColor(12);
  doorWriteLn("Aunt Edna has 3 in a row...");
  static const char* help[] = {"Arrow keys move the marker on your card.", "SPACE marks the number under the marker.",
                                "B claims bingo: a row, column or diagonal.", "A bingo wins 100 points, each mark one.",
                                "D draws the next ball at once.", "Q leaves this game, ENTER shows the card."};
  for (int i = 0; i < 6; ++i) {
    doorGotoXY(3, 17 + i);
    doorColor(i % 3 + 2);
    doorWrite(help[i]);
  }
  drawOpponents(seed);
  doorGotoXY(1, 24);
  doorColors(0, 7);
  doorWrite(" F1 Help  \xB3 Arrows Move  \xB3 SPACE Mark  \xB3 B Bingo  \xB3 D Draw  \xB3 Q Quit   ");
  // The brackets replace the blank first and last characters of the cell in column 2, row 1, which
  // spans 22 to 28, so its number stays visible.
  doorGotoXY(22, 8);
  doorColors(14, 2);  // the marker
  doorWrite("[");
  doorGotoXY(28, 8);
  doorWrite("]");
}

// The caller and the local screen of every figure here: remote, ANSI, the
// local copy through the emulator.
void remoteAnsiCaller(FakePlatform& fake) {
  resetAllState();
  fake.screen.setWindow(1, 24);
  caller().local = false;
  caller().graphics = 3;
  caller().ansi = true;
  runtime().localAnsi = true;
}

void BM_PlayScreen(benchmark::State& state) {
  FakePlatform fake;
  remoteAnsiCaller(fake);
  RecordingPort port(fake.clock);
  ScopedPort installedPort(&port);
  int seed = 0;
  size_t sent = 0;
  for (auto _ : state) {
    port.sent.clear();
    drawPlayScreen(seed++);
    sent = port.sent.size();
    benchmark::DoNotOptimize(fake.screen.cell(1, 1));
  }
  state.counters["bytes/screen"] = static_cast<double>(sent);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sent));
  resetAllState();
}
BENCHMARK(BM_PlayScreen)->Unit(benchmark::kMicrosecond);

void playScreenToPty(benchmark::State& state, bool fossil) {
  bench::PtyReader reader;
  if (!reader.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  FakePlatform fake;
  remoteAnsiCaller(fake);
  {
    bench::DriverOnPty line(reader.slaveName(), fossil);
    if (!line.ok()) state.SkipWithError("the line did not open");
    RecordingPort recording(fake.clock);
    int seed = 0;
    double handOn = 0;
    auto anchor = [&] {
      ScopedPort toRecording(&recording);
      recording.sent.clear();
      drawPlayScreen(seed);
      benchmark::DoNotOptimize(fake.screen.cell(1, 1));
    };
    auto figure = [&] {
      drawPlayScreen(seed++);
      double before = bench::wallSeconds();
      waiter().waitForInput(0);  // the screen goes out on the line
      handOn += bench::wallSeconds() - before;
      benchmark::DoNotOptimize(fake.screen.cell(1, 1));
    };
    bench::figureBesideAnchor(state, figure, anchor, fossil ? kGoal : kInternalGoal);
    // What the line's one write (and the wait's poll) took of each screen.
    state.counters["hand_on_us"] = 1e6 * handOn / static_cast<double>(state.iterations());
  }
  resetAllState();
}

void BM_PlayScreenFossilPty(benchmark::State& state) { playScreenToPty(state, true); }
void BM_PlayScreenInternalPty(benchmark::State& state) { playScreenToPty(state, false); }
// Manual time makes the reported time the figure's alone, without the anchor's turn, and adds the
// "/manual_time" suffix to the benchmark's name.
BENCHMARK(BM_PlayScreenFossilPty)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayScreenInternalPty)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Screens for the instruction count, each handed on to the line as the
// figure's are; not inlined, so that callgrind collects inside it alone.
[[gnu::noinline]] void countedScreens(int screens, bool handOn) {
  for (int i = 0; i < screens; ++i) {
    drawPlayScreen(i);
    if (handOn) waiter().waitForInput(0);
  }
}

constexpr int kCountedScreens = 20;

// bench_output --count recording|fossil|internal: the screens of the count,
// run under callgrind by countInstructions.
int countMode(const std::string& port) {
  FakePlatform fake;
  remoteAnsiCaller(fake);
  if (port == "recording") {
    RecordingPort recording(fake.clock);
    ScopedPort installed(&recording);
    drawPlayScreen(0);  // the buffers are made
    countedScreens(kCountedScreens, false);
    return 0;
  }
  bench::PtyReader reader;
  if (!reader.ok()) return 1;
  bench::DriverOnPty line(reader.slaveName(), port == "fossil");
  if (!line.ok()) return 1;
  drawPlayScreen(0);
  waiter().waitForInput(0);
  countedScreens(kCountedScreens, true);
  return 0;
}

void countInstructions() {
  if (!bench::valgrindInstalled()) {
    bench::notMeasuredHere("instructions per screen", "no valgrind");
    return;
  }
  auto per = [](const char* port) -> std::optional<double> {
    auto total = bench::instructionsIn("*countedScreens*", {"--count", port});
    if (!total) return std::nullopt;
    return *total / kCountedScreens;
  };
  auto recording = per("recording");
  for (const char* driver : {"fossil", "internal"}) {
    std::string what = std::string(driver) + " driver, instructions per play screen, its hand-on included";
    auto figure = per(driver);
    if (!figure || !recording) {
      bench::couldNotMeasure(what);
      continue;
    }
    bench::printAnchored(what, *figure, "the same screen to a recording port", *recording, "instructions",
                         std::string(driver) == "fossil" ? kGoal : kInternalGoal);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--count") return countMode(argv[2]);
  if (!tolvo::bench::runBenchmarks(
          argc, argv,
          {{"BM_PlayScreenFossilPty/manual_time", "BM_PlayScreen", kGoal},
           {"BM_PlayScreenInternalPty/manual_time", "BM_PlayScreen", kInternalGoal}}))
    return 1;
  countInstructions();
  return tolvo::bench::finish();
}
