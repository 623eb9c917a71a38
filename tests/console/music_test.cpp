/*
 * Plays tune strings through the music player on a fake speaker and a fake clock and compares what
 * was sounded and how long the player paused. The speaker's timed events are turned into (hz, ms)
 * segments, while the clock lists the raw pauses. Most tests check both, since a silent note gives
 * one segment but two pauses.
 */
#include "console/music.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/fakes/fakes.h"

namespace tolvo {
namespace {

// (hz, ms) pieces of what the speaker did; 0 is silence, adjacent silences
// joined.  The speaker must end switched off.
using Segments = std::vector<std::pair<int, int64_t>>;

// A segment lasts from one event to the next, so the last event, the switch-off, yields none. For
// the tune e, events at 0, 437 and 499 ms become {1248, 437} and {0, 62}.
Segments segments(const FakeSpeaker& speaker) {
  const auto& ev = speaker.events();
  Segments out;
  // Reported here and returned from below, because ASSERT can only be used in a function returning
  // void.
  EXPECT_FALSE(ev.empty());
  if (ev.empty()) return out;
  EXPECT_EQ(ev.back().hz, 0) << "speaker left on";
  for (size_t i = 0; i + 1 < ev.size(); ++i) {
    int64_t ms = ev[i + 1].atMs - ev[i].atMs;
    if (ms == 0) continue;
    // Only silences are joined: o0c with its pauses of 437 and 62 gives one {0, 499}, but equal
    // notes without a rest between them stay separate.
    if (ev[i].hz == 0 && !out.empty() && out.back().first == 0)
      out.back().second += ms;
    else
      out.emplace_back(ev[i].hz, ms);
  }
  return out;
}

struct MusicCase {
  const char* name;
  const char* tune;
  Segments played;
  std::vector<int> delays;
};

// A player on settings of its own, a fake speaker and a fake clock.
struct PlayerOnFakes {
  // The members are built in this order: the speaker needs the clock, and the player needs the
  // other three.
  FakeClock clock;
  FakeSpeaker speaker{clock};
  MusicSettings settings;
  MusicPlayer player{settings, speaker, clock};
};

// A whole note lasts 240000 / tempo ms: 2000 at the default 120, so the default quarter is 500, of
// which 7/8 sound (437) and 1/8 rests (62), fractions cut. Dots multiply the cut sound and are cut
// once at the end: 437 x 2.25 is 983, where cutting after each dot would give 982. Numbers wrap at
// 65536, so t65656 is tempo 120.
TEST(Music, Tunes) {
  const std::vector<MusicCase> cases = {
      {"a default note is entry 52, 7/8 sounding", "e", {{1248, 437}, {0, 62}}, {437, 62}},
      {"an eighth at tempo 60 lasts 500 ms", "t60l8e", {{1248, 437}, {0, 62}}, {437, 62}},
      {"a dot lengthens the cut sound, not the rest", "e.", {{1248, 655}, {0, 62}}, {655, 62}},
      {"two dots multiply by 2.25", "e..", {{1248, 983}, {0, 62}}, {983, 62}},
      {"legato sounds the whole length", "MLe", {{1248, 500}}, {500}},
      {"a lower-case letter after M changes nothing", "Mle", {{1248, 437}, {0, 62}}, {437, 62}},
      {"staccato sounds three quarters", "MSe", {{1248, 375}, {0, 125}}, {375, 125}},
      {"MN returns to normal", "MLMNe", {{1248, 437}, {0, 62}}, {437, 62}},
      {"MB is taken and the tune plays on", "MBe", {{1248, 437}, {0, 62}}, {437, 62}},
      {"an octave digit above 6 means octave 4", "O9e", {{1248, 437}, {0, 62}}, {437, 62}},
      {"a note below entry 0 is silent for its time", "o0c-", {{0, 499}}, {437, 62}},
      {"entry 0 is silent for its time", "o0c", {{0, 499}}, {437, 62}},
      {"the lowest octave halves with the remainder dropped", "o0e", {{78, 437}, {0, 62}},
       {437, 62}},
      {"sharp, plus and flat move a semitone", "c#c+d-", {{1048, 437}, {0, 62}, {1048, 437},
       {0, 62}, {1048, 437}, {0, 62}}, {437, 62, 437, 62, 437, 62}},
      {"< goes down and stops at 0", "<e", {{624, 437}, {0, 62}}, {437, 62}},
      {"< stops at octave 0", "o0<e", {{78, 437}, {0, 62}}, {437, 62}},
      {"> stops at octave 6", "o6>e", {{4992, 437}, {0, 62}}, {437, 62}},
      {"a note's own length", "e8", {{1248, 218}, {0, 31}}, {218, 31}},
      {"a note length of 0 keeps the default", "e0", {{1248, 437}, {0, 62}}, {437, 62}},
      {"own length then a dot", "e16.", {{1248, 163}, {0, 15}}, {163, 15}},
      {"a fifth at tempo 150 is exact", "t150l5e", {{1248, 280}, {0, 40}}, {280, 40}},
      {"a third at tempo 180 is cut", "t180l3e", {{1248, 388}, {0, 55}}, {388, 55}},
      {"N0 pauses for the sounding part", "N0", {{0, 437}}, {437}},
      {"N85 does nothing", "N85", {}, {}},
      {"N84 is the top entry", "N84", {{7904, 437}, {0, 62}}, {437, 62}},
      {"p0 pauses a whole note", "p0", {{0, 2000}}, {2000}},
      {"p100 pauses as p64", "p100", {{0, 31}}, {31}},
      {"p3 is cut", "p3", {{0, 666}}, {666}},
      {"t0 leaves the tempo", "t0e", {{1248, 437}, {0, 62}}, {437, 62}},
      {"l0 leaves the length", "l0e", {{1248, 437}, {0, 62}}, {437, 62}},
      {"numbers keep 16 bits", "t65656e", {{1248, 437}, {0, 62}}, {437, 62}},
      {"blanks, stray digits and signs are skipped", " 9-#e .", {{1248, 437}, {0, 62}},
       {437, 62}},
      {"an empty tune only switches the speaker off", "", {}, {}},
  };
  for (const MusicCase& c : cases) {
    // A new player per case, because tempo, length and octave outlast a tune.
    PlayerOnFakes fake;
    fake.player.play(c.tune);
    EXPECT_EQ(segments(fake.speaker), c.played) << c.name;
    EXPECT_EQ(fake.clock.delays(), c.delays) << c.name;
  }
}

// The first tune only changes settings. At tempo 60 an eighth is 500 ms, staccato sounds 375 of
// it, and octave 2 brings 1248 down to 312. The clock keeps the pauses of all plays, so the last
// list still starts with 375 and 125.
TEST(Music, SettingsLastFromOneTuneToTheNextUntilReset) {
  PlayerOnFakes fake;
  fake.player.play("o2l8MSt60");
  EXPECT_TRUE(fake.clock.delays().empty());
  fake.player.play("e");
  EXPECT_EQ(segments(fake.speaker), (Segments{{312, 375}, {0, 125}}));
  fake.player.reset();
  fake.player.play("e");
  EXPECT_EQ(fake.clock.delays(), (std::vector<int>{375, 125, 437, 62}));
}

// Eight dots already take 437 ms past the limit (7466 after seven, 11199 after eight), and 200
// would go far beyond a 64-bit integer. The note fills the 10 seconds, so no rest follows.
TEST(Music, EndlessDotsHoldTheNoteToTenSeconds) {
  PlayerOnFakes fake;
  fake.player.play("e" + std::string(200, '.'));
  EXPECT_EQ(segments(fake.speaker), (Segments{{1248, 10000}}));
  EXPECT_EQ(fake.clock.delays(), std::vector<int>{10000});
}

// The longest note and pause of the notation: a whole at tempo 1 is four
// minutes, dotted far more.  Each is held to 10 seconds, its rest included,
// and the tune to 60; what comes after that is not played at all.
TEST(Music, LongNotesAndTunesAreCut) {
  // At tempo 20 a staccato whole note is 12000 ms: 9000 sound, and of the 3000 rest 1000 fit. In
  // the last case five notes take 50 s, the first e 7000 + 1000, the second gets the remaining
  // 2000 and the third nothing.
  const std::vector<MusicCase> cases = {
      {"a whole note at tempo 1", "t1l1e", {{1248, 10000}}, {10000}},
      {"staccato at the longest", "t1l1MSe", {{1248, 10000}}, {10000}},
      {"a sound under 10 s keeps what is left of them as its rest", "t20l1MSe",
       {{1248, 9000}, {0, 1000}}, {9000, 1000}},
      {"a whole pause at tempo 1", "t1p1", {{0, 10000}}, {10000}},
      {"a numbered note", "t1l1n52", {{1248, 10000}}, {10000}},
      {"seven long notes: the tune stops at 60 s", "t1l1ccccccc",
       {{988, 10000}, {988, 10000}, {988, 10000}, {988, 10000}, {988, 10000}, {988, 10000}},
       {10000, 10000, 10000, 10000, 10000, 10000}},
      {"the note that would pass 60 s is cut to what is left, the rest dropped",
       "t1l1cccccT30eee",
       {{988, 10000}, {988, 10000}, {988, 10000}, {988, 10000}, {988, 10000}, {1248, 7000},
        {0, 1000}, {1248, 2000}},
       {10000, 10000, 10000, 10000, 10000, 7000, 1000, 2000}},
  };
  for (const MusicCase& c : cases) {
    PlayerOnFakes fake;
    fake.player.play(c.tune);
    EXPECT_EQ(segments(fake.speaker), c.played) << c.name;
    EXPECT_EQ(fake.clock.delays(), c.delays) << c.name;
    EXPECT_LE(fake.clock.monotonicMs(), 60000) << c.name;
  }
}

// A stop request (the door's stop check) cuts the pause it comes in and
// drops the rest of the tune; the request itself is left for the door.
TEST(Music, AStopRequestEndsTheTuneAtOnce) {
  FakePlatform fake;
  MusicSettings settings;
  MusicPlayer player(settings, fake.speaker, fake.clock);
  fake.process.signalAt(StopRequest::Terminate, 3000);
  // Peeks and does not take the signal; otherwise the takeSignal at the end would find nothing
  // left.
  fake.clock.setStopCheck([&] { return fake.process.peekSignal() != StopRequest::None; });
  player.play("t1l1ccc");
  EXPECT_EQ(fake.clock.monotonicMs(), 3000);
  EXPECT_EQ(segments(fake.speaker), (Segments{{988, 3000}}));
  EXPECT_EQ(fake.process.takeSignal(), StopRequest::Terminate);
}

}  // namespace
}  // namespace tolvo
