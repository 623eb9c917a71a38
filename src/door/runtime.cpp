#include "door/runtime.h"

#include "config/doorconfig.h"
#include "console/ansi.h"
#include "console/music.h"
#include "dropfiles/callerrecord.h"
#include "game/state.h"

namespace tolvo {

DoorRuntime& runtime() {
  static DoorRuntime state;
  return state;
}

void resetAllState() {
  runtime() = DoorRuntime{};
  doorConfig() = DoorConfig{};
  caller() = CallerRecord{};
  ansiState() = AnsiState{};
  musicReset();
  resetGameState();
}

}  // namespace tolvo
