// Every state record of the program, one instance each, in one place: a
// fresh run (or a fresh test) is one assignment of a new ProgramState.  Each
// record keeps its accessor in its own layer (runtime(), caller(), ...);
// those give the members of this one object.
#pragma once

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

struct ProgramState {
  DoorRuntime runtime;
  DoorConfig doorConfig;
  CallerRecord caller;
  AnsiState ansi;
  MusicSettings music;
  ScreenCopy screenCopy;
  // The serial state: the port layer's values and the UART driver's table.
  DriverPort port;
  UartTable uart;
  GameState game;
  GameConfig gameConfig;
  ScoreFile scoreFile;
  LogState log;
};

ProgramState& programState();

// Every state record back to its start values: what a new run finds.
void resetAllState();

}  // namespace tolvo
