// The sysop's Alt-letter keys.
#pragma once

#include <cstdint>
#include <span>

#include "door/runtime.h"
#include "platform/keyboard.h"

namespace tolvo {

// One of the sysop's Alt-letter keys.
struct HotKey {
  char letter;
  HotKeyFunction function;
  const char* help;  // on the status line's help form, after "letter="
  bool consoleOnly = false;  // refused to a watcher
};

// Every key, in the order of the help form.
std::span<const HotKey> hotKeyTable();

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
