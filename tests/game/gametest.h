// Shared helpers of the game's tests: hand-made score records and a fixture
// with the game's state fresh and a local ANSI caller.
#pragma once

#include <string>
#include <vector>

#include "game/game.h"
#include "support/doortest.h"

namespace tolvo {

// One 51-byte record laid out by hand: length, name padded with zeros,
// length, date padded with zeros, turns and score little-endian.
inline std::string recordBytes(const std::string& name, const std::string& date, int turns,
                               int score) {
  std::string r;
  r += static_cast<char>(name.size());
  r += name + std::string(35 - name.size(), '\0');
  r += static_cast<char>(date.size());
  r += date + std::string(10 - date.size(), '\0');
  r += static_cast<char>(turns & 0xFF);
  r += static_cast<char>((turns >> 8) & 0xFF);
  r += static_cast<char>(score & 0xFF);
  r += static_cast<char>((score >> 8) & 0xFF);
  return r;
}

struct Rec {
  std::string name, date;
  int turns, score;
};

inline std::string fileBytes(const std::vector<Rec>& recs) {
  std::string out;
  for (const Rec& r : recs) out += recordBytes(r.name, r.date, r.turns, r.score);
  return out;
}

class GameTest : public DoorTest {
 protected:
  GameTest() {
    caller().local = true;
    caller().graphics = 3;
    caller().ansi = true;
    // Time enough for any script: started at the fake clock's start.
    caller().timeLeft = 600;
    runtime().startMs = 0;
  }
  std::string& scoreBytes() { return fake.files.files["tolvo.dat"]; }
};

}  // namespace tolvo
