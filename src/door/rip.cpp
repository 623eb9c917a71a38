#include "door/rip.h"

#include "comm/commport.h"

namespace tolvo {

namespace {
constexpr char kMegaDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr unsigned kMegaMax = 36 * 36 - 1;
}  // namespace

std::string megaNum2(unsigned value) {
  if (value > kMegaMax) value = kMegaMax;
  return {kMegaDigits[value / 36], kMegaDigits[value % 36]};
}

// Columns 18 to 80 give x beyond what two MegaNum digits hold; they are sent
// as the largest value, the right edge of the RIP screen, rather than as a
// wrapped number that would put the cursor somewhere unrelated.
std::string ripMoveToCommand(int column, int row) {
  unsigned x = static_cast<uint16_t>((column - 1) * 80);
  unsigned y = static_cast<uint16_t>((row - 1) * 14);
  return "!|G" + megaNum2(x) + megaNum2(y) + "\r\n";
}

void ripSend(std::string_view text) {
  for (char c : text) commSendChar(static_cast<uint8_t>(c));
}

void ripMoveTo(int column, int row) { ripSend(ripMoveToCommand(column, row)); }

}  // namespace tolvo
