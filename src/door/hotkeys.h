// The sysop's Alt-letter keys, chat and the shell.
#pragma once

#include <cstdint>

namespace tolvo {

void bindHotKeys();
bool dispatchHotKey(uint8_t scanCode);
void hotAddTime();
void hotSubtractTime();
void hotSystemInfo();
void hotChat();
void hotDropToDos();
void hotBootUser();
void dosShell();

}  // namespace tolvo
