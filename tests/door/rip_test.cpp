#include "door/rip.h"

#include "support/doortest.h"

namespace tolvo {
namespace {

TEST(RipTest, MoveCommands) {
  struct Case {
    int column, row;
    const char* command;
  } cases[] = {
      {1, 1, "!|G0000\r\n"},
      {2, 3, "!|G280S\r\n"},   // x = 80 = 2*36+8, y = 28
      {1, 25, "!|G009C\r\n"},  // y = 336 = 9*36+12
      {17, 1, "!|GZK00\r\n"},  // x = 1280, the last column that fits
      {18, 1, "!|GZZ00\r\n"},  // beyond two digits: the right edge
      {80, 25, "!|GZZ9C\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ripMoveToCommand(c.column, c.row), c.command) << c.column << "," << c.row;
}

class RipSendTest : public DoorTest {};

TEST_F(RipSendTest, GoesToTheCallerOnly) {
  ripMoveTo(1, 1);
  EXPECT_EQ(port.sent, "!|G0000\r\n");
  EXPECT_EQ(fake.screen.cell(1, 1).ch, ' ');
  EXPECT_EQ(fake.screen.whereX(), 1);
}

}  // namespace
}  // namespace tolvo
