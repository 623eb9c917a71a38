/*
 * Hands out the installed PC hardware, or else an EmulatedPc built on the first call and kept.
 */
#include "platform/pchardware.h"

#include "platform/emulatedpc.h"

namespace tolvo {

namespace {
PcHardware* installed = nullptr;
}  // namespace

PcHardware& pcHardware() {
  static EmulatedPc machine;
  return installed ? *installed : machine;
}

void installPcHardware(PcHardware* hardware) { installed = hardware; }

}  // namespace tolvo
