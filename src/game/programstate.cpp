/*
 * Assigns a default-built value to each shared state record in place, so the start values are
 * those the record types define themselves.
 */
#include "game/programstate.h"

#include "comm/driverport.h"
#include "comm/uart.h"
#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "console/ansi.h"
#include "console/music.h"
#include "console/utils.h"
#include "door/runtime.h"
#include "game/state.h"
#include "platform/log.h"

namespace tolvo {

// A state record without a line here keeps its values from one run to the next.
void resetAllState() {
  runtime() = DoorRuntime{};
  doorConfig() = DoorConfig{};
  caller() = CallerRecord{};
  ansiState() = AnsiState{};
  musicSettings() = MusicSettings{};
  screenCopy() = ScreenCopy{};
  systemDriverPort() = DriverPort{};
  uartTable() = UartTable{};
  gameState() = GameState{};
  gameConfig() = GameConfig{};
  scoreFile() = ScoreFile{};
  logState() = LogState{};
}

}  // namespace tolvo
