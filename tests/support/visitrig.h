// A fresh program on fakes: the fake seams installed with a recording port
// behind the port layer, every state record at its start values, and reset
// again when the rig goes, so the next test or run starts clean.
#pragma once

#include "game/programstate.h"
#include "support/fakes/fakes.h"
#include "support/fakes/recordingport.h"

namespace tolvo {

struct VisitRig {
  VisitRig() { resetAllState(); }
  ~VisitRig() { resetAllState(); }
  VisitRig(const VisitRig&) = delete;
  VisitRig& operator=(const VisitRig&) = delete;

  // The platform is handed the port's address before the port is made: the
  // port keeps time by the platform's clock.
  FakePlatform fake{&port};
  RecordingPort port{fake.clock};
};

}  // namespace tolvo
