/*
 * Swaps whole sets by copying them, so nested scopes must end innermost first.
 */
#include "platform/platform.h"

namespace tolvo {

constinit Platform detail::installedSeams;

ScopedPlatform::ScopedPlatform(const Platform& seams) : previous_(platform()) { platform() = seams; }

ScopedPlatform::~ScopedPlatform() { platform() = previous_; }

}  // namespace tolvo
