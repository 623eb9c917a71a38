/*
 * Follows the platform's pointer on each call, so it must be set beforehand.
 */
#include "platform/pc/softint.h"

#include "platform/platform.h"

namespace tolvo {

SoftwareInterrupts& softwareInterrupts() { return *platform().interrupts; }

}  // namespace tolvo
