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

// In the order of the help form.  Alt-D's shell runs on the door's own
// terminal, which a watcher does not see and cannot type at.
constexpr HotKey kHotKeys[] = {
    {'A', hotAddTime, "+Time"}, {'S', hotSubtractTime, "-Time"}, {'B', hotBootUser, "BootUser"},
    {'D', hotDropToDos, "DOS", true}, {'C', hotChat, "Chat"}, {'I', hotSystemInfo, "Info"},
    {'H', statusToggleHelp, "NormStat"},
};

// Each row a letter of its own with a help text.
constexpr bool hotKeysComplete() {
  for (const HotKey& key : kHotKeys) {
    if (key.letter < 'A' || key.letter > 'Z' || key.help == nullptr) return false;
    for (const HotKey& other : kHotKeys)
      if (&other != &key && other.letter == key.letter) return false;
  }
  return true;
}
static_assert(hotKeysComplete(), "a row of kHotKeys lacks its help or repeats a letter");

constexpr uint8_t kHighestAltLetter = 50;

bool consoleOnly(char letter) {
  for (const HotKey& key : kHotKeys)
    if (key.letter == letter) return key.consoleOnly;
  return false;
}

// The letter whose Alt key gives this scan code, or 0.
char altLetterOf(uint8_t scanCode) {
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (scan::altLetter(letter) == scanCode) return letter;
  return 0;
}

}  // namespace

std::span<const HotKey> hotKeyTable() { return kHotKeys; }

void bindHotKeys() {
  auto& table = runtime().hotKeys;
  table.fill(nullptr);
  for (const HotKey& key : kHotKeys) table[static_cast<size_t>(key.letter - 'A')] = key.function;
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
  showSystemInfo(callerCharsetShown(), callerClearShown());
  localScreen().writeLine("");
  s.setTextAttr(attr);
  doorCheckStop();  // the screen's pause ends early for a stop request
}

void hotBootUser() {
  runtime().endReason = DoorEnd::Sysop;
  endProgram(0);
}

}  // namespace tolvo
