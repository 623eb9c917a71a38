// The local ANSI emulator and its music player on any bytes, on the fakes.
// Beyond the sanitizers: the bytes written in one piece, byte by byte and in
// random pieces leave the same screen (every cell, the cursor, the window,
// the colour), the same parse state, the same tones at the same times and
// the same time gone; no pause lasts over 10 s and no tune over 60 s.
#include <string>
#include <vector>

#include "console/ansi.h"
#include "console/music.h"
#include "fuzzinput.h"
#include "support/visitrig.h"

namespace tolvo {
namespace {

using fuzz::check;

struct Result {
  std::string cells;
  int x, y, top, bottom, rows;
  uint8_t attr;
  unsigned bells;
  std::string parse;
  std::vector<std::pair<int64_t, int>> tones;
  int64_t endMs;
  std::vector<int> delays;
  bool operator==(const Result&) const = default;
};

std::string stateOf(const AnsiState& a, const MusicSettings& m) {
  std::string s = std::to_string(static_cast<int>(a.parse)) + "|" + a.sequence + "|";
  const AnsiColours& c = a.colours;
  for (int v : {int{a.savedColumn}, int{a.savedRow}, int{c.blinkOn}, int{c.bold}, int{c.resetSeen},
                int{c.anyAttribute}, int{c.foreSet}, int{c.backSet}, int{c.lastAnsiFore}, m.octave})
    s += std::to_string(v) + ",";
  for (const Fraction& f : {m.articulation, m.noteLength, m.beatMs})
    s += std::to_string(f.num) + "/" + std::to_string(f.den) + ",";
  return s;
}

Result write(const std::vector<std::string_view>& parts) {
  Result r;
  {
    VisitRig rig;
    FakePlatform& fake = rig.fake;
    AnsiEmulator emulator(ansiState(), fake.screen, MusicPlayer(musicSettings(), fake.speaker, fake.clock));
    for (std::string_view p : parts) emulator.write(p);
    const TextScreen& s = fake.screen;
    for (int row = 1; row <= TextScreen::kMaxRows; ++row)
      for (int col = 1; col <= TextScreen::kColumns; ++col) {
        r.cells += static_cast<char>(s.cell(col, row).ch);
        r.cells += static_cast<char>(s.cell(col, row).attr);
      }
    r.x = s.whereX();
    r.y = s.whereY();
    r.top = s.windowTop();
    r.bottom = s.windowBottom();
    r.rows = s.rows();
    r.attr = s.textAttr();
    r.bells = s.bells();
    r.parse = stateOf(ansiState(), musicSettings());
    for (const FakeSpeaker::Event& e : fake.speaker.events()) r.tones.emplace_back(e.atMs, e.hz);
    r.endMs = fake.clock.monotonicMs();
    r.delays = fake.clock.delays();
  }
  return r;
}

}  // namespace
}  // namespace tolvo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvo;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Result whole = write({text});
  int64_t tunes = 0;
  for (char c : text) tunes += c == 0x0E;
  for (int ms : whole.delays) check(ms >= 0 && ms <= 10'000, "a pause of at most 10 s");
  check(whole.endMs <= 60'000 * tunes, "a tune of at most 60 s");
  check(write(fuzz::pieces(text, 1, 1)) == whole, "byte by byte as in one piece");
  check(write(fuzz::pieces(text, fuzz::seedOf(text), 16)) == whole, "pieces as in one piece");
  return 0;
}
