/*
 * Hands out the installed interrupt service, or else a ResidentFossil built on the first call;
 * installing null brings that back.
 */
#include "platform/softint.h"

#include "platform/residentfossil.h"

namespace tolvo {

namespace {
SoftwareInterrupts* installed = nullptr;
}  // namespace

SoftwareInterrupts& softwareInterrupts() {
  static ResidentFossil resident;
  return installed ? *installed : resident;
}

void installSoftwareInterrupts(SoftwareInterrupts* service) { installed = service; }

}  // namespace tolvo
