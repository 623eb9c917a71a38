// The PC's serial side pumps a host link only when the link says something
// can have arrived, or while the link refuses output: a burst of characters
// through either driver costs the link no look per character, and what
// arrives is taken in, in order, at the first look that is due.
#include <string>

#include "comm/driverport.h"
#include "platform/pc/residentfossil.h"
#include "serialtest.h"

namespace tolvo {
namespace {

class Pumping : public DriverPortTest, public ::testing::WithParamInterface<bool> {
 protected:
  Pumping() {
    GetParam() ? commSelectFossil() : commSelectInternal();
    commOpen(1);
    commSetSpeed(38400);
  }
  ~Pumping() override { commClose(); }
};

TEST_P(Pumping, ABurstLooksAtTheLinkOnlyWhenALookIsDue) {
  ASSERT_TRUE(openOk());
  com1.due = false;
  com1.receive("hi");
  int before = com1.polls;
  const std::string burst = bytesOf(300);
  for (char c : burst) commSendChar(static_cast<uint8_t>(c));
  EXPECT_TRUE(commCarrier());
  EXPECT_EQ(com1.polls, before) << "no look while none is due";
  EXPECT_EQ(com1.written, burst);
  EXPECT_EQ(receiveAll(), "") << "the bytes wait on the line unseen";

  com1.due = true;
  EXPECT_EQ(receiveAll(), "hi");
  EXPECT_GT(com1.polls, before);
}

// More than the internal driver's ring, so that both drivers must wait.
TEST_P(Pumping, ALinkThatRefusesOutputIsPumpedUntilItTakesItAll) {
  ASSERT_TRUE(openOk());
  com1.due = false;
  com1.room = 0;
  int polls = 0;
  com1.onPoll = [&] {
    if (++polls == 3) com1.room.reset();  // the line takes bytes again
  };
  const std::string burst = bytesOf(300);
  for (char c : burst) commSendChar(static_cast<uint8_t>(c));
  commDrainOutput();
  EXPECT_GE(polls, 3);
  EXPECT_EQ(com1.written, burst);
  com1.onPoll = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Drivers, Pumping, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Fossil" : "Internal"; });

}  // namespace
}  // namespace tolvo
