// The seams to the operating system, installed once at start: the Linux back
// ends by the program's entry point, fakes by a test.
#pragma once

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/speaker.h"

namespace tolvo {

struct Platform {
  TextScreen* screen = nullptr;
  Keyboard* keyboard = nullptr;
  Clock* clock = nullptr;
  Random* random = nullptr;
  Speaker* speaker = nullptr;
  FileSystem* files = nullptr;
  Process* process = nullptr;
};

Platform& platform();

inline TextScreen& localScreen() { return *platform().screen; }
inline Keyboard& localKeyboard() { return *platform().keyboard; }
inline Clock& systemClock() { return *platform().clock; }
inline Random& randomSource() { return *platform().random; }
inline Speaker& speaker() { return *platform().speaker; }
inline FileSystem& fileSystem() { return *platform().files; }
inline Process& process() { return *platform().process; }

}  // namespace tolvo
