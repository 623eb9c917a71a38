// The state an idle-door benchmark starts from: a remote ANSI caller with an
// hour left, the clock started now, the window above the status line.
#pragma once

#include <cstdint>

#include "common/callerrecord.h"
#include "door/runtime.h"
#include "game/programstate.h"
#include "platform/platform.h"

namespace tolvo::bench {

inline void remoteCallerWithTime() {
  resetAllState();
  caller().local = false;
  caller().graphics = 3;
  caller().ansi = true;
  caller().timeLeft = 60;
  runtime().startMs = systemClock().monotonicMs();
  localScreen().setWindow(1, runtime().screenRows - 1);
}

}  // namespace tolvo::bench
