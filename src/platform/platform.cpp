#include "platform/platform.h"

namespace tolvo {

constinit Platform detail::installedSeams;

ScopedPlatform::ScopedPlatform(const Platform& seams) : previous_(platform()) {
  platform() = seams;
  clearShutdownHandlers();
  setFatalMessageSink(nullptr);
  // Gathered output must reach the caller before the program waits.
  if (seams.waiter) seams.waiter->addFlushHook([] { flushHostLinks(); });
}

ScopedPlatform::~ScopedPlatform() {
  clearShutdownHandlers();
  setFatalMessageSink(nullptr);
  platform() = previous_;
}

}  // namespace tolvo
