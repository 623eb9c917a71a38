// The PC speaker: a tone of a frequency until stopped.  Durations are the
// caller's business (it waits on the clock), so a silent back end keeps time.
#pragma once

namespace tolvo {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void tone(int hz) = 0;
  virtual void off() = 0;
};

}  // namespace tolvo
