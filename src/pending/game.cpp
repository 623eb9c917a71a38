// Temporary stand-ins for door operations owned elsewhere; removed as the
// real ones land.
#include "comm/commport.h"
#include "comm/driverport.h"
#include "door/input.h"
#include "door/output.h"
#include "door/runtime.h"
#include "door/startup.h"
#include "door/status.h"
#include "dropfiles/callerrecord.h"
#include "platform/platform.h"

namespace tolvo {

void doorShutdown() {}

void doorStart(const std::string&) {
  registerShutdownHandler(doorShutdown);
  runtime().pauseEnabled = true;
  if (caller().firstName.empty()) {
    caller().local = true;
    caller().firstName = "SYSOP";
    caller().graphics = 3;
    caller().ansi = true;
    caller().node = 1;
  }
}

bool doorKeyPressed() {
  return (!caller().local && commCharWaiting()) || localKeyboard().keyWaiting();
}

bool doorAwaitKey(int timeoutMs) {
  if (!doorKeyPressed()) systemClock().waitForInput(timeoutMs);
  return doorKeyPressed();
}

uint8_t doorGetKey() {
  runtime().lineCount = 1;
  for (;;) {
    if (!caller().local && !commCarrier()) {
      localWriteLn("");
      localWriteLn("Carrier Dropped, returning to BBS.");
      endProgram(0);
    }
    uint8_t key = 0;
    if (!caller().local && commCharWaiting()) key = commReceiveChar();
    else if (localKeyboard().keyWaiting()) key = localKeyboard().readKey();
    if (key > 1) return key;
    systemClock().waitForInput(1000);
  }
}

int16_t minutesLeft() { return 60; }

CommPort& systemPort() {
  static NullPort port;
  return port;
}

}  // namespace tolvo
