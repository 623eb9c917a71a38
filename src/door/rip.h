// RIPscrip cursor positioning for callers at graphics level 5.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvo {

// Two MegaNum digits (base 36) of value 0..1295.
std::string megaNum2(unsigned value);
std::string ripMoveToCommand(int column, int row);
void ripSend(std::string_view text);
void ripMoveTo(int column, int row);

}  // namespace tolvo
