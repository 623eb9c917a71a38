/*
 * Holds the installed port's pointer and the shared do-nothing fallback port.
 */
#include "comm/commport.h"

namespace tolvo {

constinit CommPort* detail::installedPort = nullptr;

NullPort& nullPort() {
  static NullPort none;
  return none;
}

}  // namespace tolvo
