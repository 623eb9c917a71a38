// The sysop's Alt-letter keys.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

namespace tolvo {

void bindHotKeys();
// Runs the function bound to an Alt-letter key; true when there was one.  A
// watcher's key for what only the door's own console may do is refused
// with a line on the local screen.
bool dispatchHotKey(uint8_t scanCode, KeySource from = KeySource::Console);
void hotAddTime();
void hotSubtractTime();
void hotSystemInfo();
void hotBootUser();

}  // namespace tolvo
