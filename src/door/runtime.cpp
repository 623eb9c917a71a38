/*
 * Holds the single DoorRuntime, created on first use, and resets it in place along with the
 * settings, caller record, screen, music and serial state.
 */
#include "door/runtime.h"

#include "comm/driverport.h"
#include "config/doorconfig.h"
#include "console/ansi.h"
#include "console/music.h"
#include "console/utils.h"
#include "dropfiles/callerrecord.h"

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
  screenCopy() = ScreenCopy{};
  resetSerialState();
}

}  // namespace tolvo
