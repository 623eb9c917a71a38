// The sysop's Alt-letter keys.
#pragma once

#include <cstdint>

namespace tolvo {

void bindHotKeys();
bool dispatchHotKey(uint8_t scanCode);
void hotAddTime();
void hotSubtractTime();
void hotSystemInfo();
void hotBootUser();

}  // namespace tolvo
