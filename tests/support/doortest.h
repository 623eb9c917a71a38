// A fresh program on fakes for every test: all state records at their start
// values, the fake seams installed, a recording port behind the port layer.
#pragma once

#include <gtest/gtest.h>

#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "door/runtime.h"
#include "game/programstate.h"
#include "support/fakes/fakes.h"
#include "support/fakes/recordingport.h"

namespace tolvo {

class DoorTest : public ::testing::Test {
 protected:
  DoorTest() { resetAllState(); }
  ~DoorTest() override { resetAllState(); }

  // A remote ANSI caller, as most tests want.
  void remoteAnsiCaller() {
    caller().local = false;
    caller().graphics = 3;
    caller().ansi = true;
  }

  FakePlatform fake{&port};
  RecordingPort port{fake.clock};
};

}  // namespace tolvo
