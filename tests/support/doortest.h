// A fresh program on fakes for every test: all state records at their start
// values, the fake seams installed, a recording port behind the port layer.
#pragma once

#include <gtest/gtest.h>

#include "comm/recordingport.h"
#include "config/doorconfig.h"
#include "door/runtime.h"
#include "dropfiles/callerrecord.h"
#include "platform/fakes.h"

namespace tolvo {

class DoorTest : public ::testing::Test {
 protected:
  DoorTest() {
    resetAllState();
    installCommPort(&port);
  }
  ~DoorTest() override {
    installCommPort(nullptr);
    resetAllState();
  }

  // A remote ANSI caller, as most tests want.
  void remoteAnsiCaller() {
    caller().local = false;
    caller().graphics = 3;
    caller().ansi = true;
  }

  FakePlatform fake;
  RecordingPort port{fake.clock};
};

}  // namespace tolvo
