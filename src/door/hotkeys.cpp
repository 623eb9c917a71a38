// The sysop's Alt-letter keys.  They reach the door only from the local
// keyboard (a watcher's keys join its queue), as extended keys, so nothing
// the caller sends can start one.
#include "door/hotkeys.h"

#include <string>

#include "door/callercharset.h"
#include "door/chat.h"
#include "door/input.h"
#include "door/output.h"
#include "door/shell.h"
#include "door/runtime.h"
#include "door/status.h"
#include "dropfiles/sysinfo.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

struct Binding {
  char letter;
  HotKeyFunction function;
};

constexpr Binding kBindings[] = {
    {'A', hotAddTime},   {'S', hotSubtractTime},  {'I', hotSystemInfo}, {'C', hotChat},
    {'D', hotDropToDos}, {'H', statusToggleHelp}, {'B', hotBootUser},
};

constexpr uint8_t kHighestAltLetter = 50;

// The shell runs on the door's own terminal, which a watcher does not see
// and cannot type at.
constexpr char kConsoleOnly[] = {'D'};

bool consoleOnly(char letter) {
  for (char c : kConsoleOnly)
    if (c == letter) return true;
  return false;
}

// The letter whose Alt key gives this scan code, or 0.
char altLetterOf(uint8_t scanCode) {
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (scan::altLetter(letter) == scanCode) return letter;
  return 0;
}

}  // namespace

void bindHotKeys() {
  auto& table = runtime().hotKeys;
  table.fill(nullptr);
  for (const Binding& b : kBindings) table[static_cast<size_t>(b.letter - 'A')] = b.function;
}

bool dispatchHotKey(uint8_t scanCode, KeySource from) {
  if (scanCode > kHighestAltLetter) return false;
  char letter = altLetterOf(scanCode);
  if (letter == 0) return false;
  HotKeyFunction function = runtime().hotKeys[static_cast<size_t>(letter - 'A')];
  if (function == nullptr) return false;
  if (from == KeySource::Watcher && consoleOnly(letter)) {
    localScreen().writeLine("");
    localScreen().writeLine("No shell for a watcher: Alt-" + std::string(1, letter) +
                 " works only at the door's own console.");
    return true;
  }
  function();
  return true;
}

void hotAddTime() { runtime().timeAdjust = static_cast<int16_t>(runtime().timeAdjust + 2); }

void hotSubtractTime() { runtime().timeAdjust = static_cast<int16_t>(runtime().timeAdjust - 2); }

void hotSystemInfo() {
  TextScreen& s = localScreen();
  uint8_t attr = s.textAttr();
  setLocalBack(0);
  setLocalFore(14);
  showSystemInfo(callerCharsetShown());
  localScreen().writeLine("");
  s.setTextAttr(attr);
  doorCheckStop();  // the screen's pause ends early for a stop request
}

void hotBootUser() {
  runtime().endReason = DoorEnd::Sysop;
  endProgram(0);
}

}  // namespace tolvo
