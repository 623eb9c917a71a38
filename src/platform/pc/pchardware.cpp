/*
 * Looks the hardware up through the platform on each call, so it must be installed.
 */
#include "platform/pc/pchardware.h"

#include "platform/platform.h"

namespace tolvo {

PcHardware& pcHardware() { return *platform().pc; }

}  // namespace tolvo
