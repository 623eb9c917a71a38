// A fresh program on fakes: the fake seams installed with a recording port
// behind the port layer, every state record at its start values, and reset
// again when the rig goes, so the next test or run starts clean.  A rig may
// be given the seams its test brings in place of the fakes (FakeParts).
#pragma once

#include "game/programstate.h"
#include "support/fakes/fakes.h"
#include "support/fakes/recordingport.h"

namespace tolvo {

struct VisitRig {
  explicit VisitRig(const FakeParts& parts = {}) : fake(parts) { resetAllState(); }
  ~VisitRig() { resetAllState(); }
  VisitRig(const VisitRig&) = delete;
  VisitRig& operator=(const VisitRig&) = delete;

  FakePlatform fake;
  // Keeps time by the platform's clock.
  RecordingPort port{fake.clock};
  ScopedPort installedPort{&port};
};

}  // namespace tolvo
