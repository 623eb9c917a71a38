/*
 * Logs port operations as text; the carrier follows the fake clock, so a drop at 500 already reads
 * as lost at 500.
 */
#include "support/fakes/recordingport.h"

namespace tolvo {

RecordingPort::RecordingPort(FakeClock& clock) : clock_(clock), input_(clock) {
  clock_.addWakeSource([this]() -> std::optional<int64_t> { return carrierLostAt_; });
}

void RecordingPort::open(uint8_t port) { calls.push_back("open " + std::to_string(port)); }

bool RecordingPort::carrier() {
  return !carrierLostAt_ || clock_.monotonicMs() < *carrierLostAt_;
}

}  // namespace tolvo
