// Temporary stand-in for a service owned elsewhere, until it lands on main.
#include "dropfiles/callerrecord.h"
#include "dropfiles/dispatch.h"
#include "platform/platform.h"

namespace tolvo {

void showSystemInfo() {
  localScreen().writeLine("Current System Information");
  localScreen().writeLine("User: " + caller().firstName + " " + caller().lastName);
}

}  // namespace tolvo
