#include "game/programstate.h"

namespace tolvo {

ProgramState& programState() {
  // Static storage: there from the start and never moved, so a reference an
  // accessor gave stays good for the whole run.
  static ProgramState state;
  return state;
}

void resetAllState() { programState() = ProgramState{}; }

DoorRuntime& runtime() { return programState().runtime; }
DoorConfig& doorConfig() { return programState().doorConfig; }
CallerRecord& caller() { return programState().caller; }
AnsiState& ansiState() { return programState().ansi; }
MusicSettings& musicSettings() { return programState().music; }
ScreenCopy& screenCopy() { return programState().screenCopy; }
DriverPort& systemDriverPort() { return programState().port; }
UartTable& uartTable() { return programState().uart; }
GameState& gameState() { return programState().game; }
GameConfig& gameConfig() { return programState().gameConfig; }
ScoreFile& scoreFile() { return programState().scoreFile; }
LogState& logState() { return programState().log; }

}  // namespace tolvo
