// A fresh program on fakes for every test (a VisitRig), with what most tests
// of the door want of it.
#pragma once

#include <gtest/gtest.h>

#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "door/runtime.h"
#include "support/visitrig.h"

namespace tolvo {

class DoorTest : public ::testing::Test, protected VisitRig {
 protected:
  // A remote ANSI caller, as most tests want.
  void remoteAnsiCaller() {
    caller().local = false;
    caller().graphics = 3;
    caller().ansi = true;
  }
};

}  // namespace tolvo
