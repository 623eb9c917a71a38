// Temporary stand-ins for door operations owned elsewhere; removed as the
// real ones land.
#include "door/runtime.h"
#include "door/startup.h"
#include "dropfiles/callerrecord.h"
#include "platform/platform.h"

namespace tolvo {

void doorShutdown() {}

// Until the real start-up reads the control and drop files: a local sysop
// when no caller was set up.
void doorStart(const std::string&) {
  registerShutdownHandler(doorShutdown);
  runtime().pauseEnabled = true;
  TimeOfDay now = systemClock().timeOfDay();
  runtime().startHour = static_cast<uint16_t>(now.hour);
  runtime().startMinute = static_cast<uint16_t>(now.minute);
  runtime().startSecond = static_cast<uint16_t>(now.second);
  if (caller().firstName.empty()) {
    caller().local = true;
    caller().firstName = "SYSOP";
    caller().graphics = 3;
    caller().ansi = true;
    caller().node = 1;
    caller().timeLeft = 60;
  }
}

}  // namespace tolvo
