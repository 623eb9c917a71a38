// A caller who floods the line: a megabyte of random bytes at the begin
// prompt, through either driver on the emulated PC, and then one real key.
// The door neither crashes nor leaves its prompt, and the key still begins
// the game.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "comm/driverport.h"
#include "comm/uart.h"
#include "door/runtime.h"
#include "drivervisit.h"
#include "game/game.h"
#include "game/programstate.h"
#include "platform/pc/emulatedpc.h"
#include "platform/pc/pchardware.h"
#include "platform/pc/residentfossil.h"
#include "platform/pc/softint.h"
#include "support/fakes/fakes.h"
#include "support/fakes/fakeserial.h"

namespace tolvo {
namespace {

class Flood : public DriverVisit {
 protected:
  Flood() : DriverVisit() {}
};

// Any byte but the begin prompt's own keys (ENTER, P and Q).
std::string randomFlood(size_t size) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string out;
  while (out.size() < size) {
    char c = static_cast<char>(byte(gen));
    if (std::string_view("\rPpQq").find(c) == std::string_view::npos) out += c;
  }
  return out;
}

// The internal driver's 2048-byte ring and the resident FOSSIL service's
// 2048-byte buffer keep what fits and drop the rest, so with either driver
// the door is through the flood within a minute.
TEST_P(Flood, AMegabyteAtAPromptLeavesTheDoorThereAndAKeyStillWorks) {
  com1.receive("\r", 0);  // past the menu
  com1.receive(randomFlood(1 << 20), 1000);
  const int64_t kKeyAt = 60 * 1000;
  com1.receive("\r", kKeyAt);  // begin
  com1.dropCarrierAt(kKeyAt + 5000);
  EXPECT_EQ(runProgramMain(gameMain), 0);
  const std::string& out = com1.written;
  const std::string prompt = "ENTER\x1b[1;32m to Begin:";
  size_t at = out.find(prompt);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(out.find(prompt, at + 1), std::string::npos) << "the prompt was left";
  EXPECT_EQ(gameState().ballsDrawn, 1);
  EXPECT_NE(out.find("User dropped carrier", at), std::string::npos);
  // Ended by the hang-up during the first ball, not by the time limit.
  EXPECT_EQ(fake.clock.monotonicMs(), kKeyAt + 5000);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Flood, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Fossil" : "Internal"; });

}  // namespace
}  // namespace tolvo
