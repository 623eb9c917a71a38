/*
 * Supplies the one shared NullPort, built on first use.
 */
#include "comm/commport.h"

#include "platform/platform.h"

namespace tolvo {

NullPort& nullPort() {
  static NullPort none;
  return none;
}

}  // namespace tolvo
