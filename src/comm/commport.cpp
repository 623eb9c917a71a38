#include "comm/commport.h"

#include "platform/platform.h"

namespace tolvo {

CommPort& commPort() {
  static NullPort none;
  CommPort* installed = platform().port;
  return installed ? *installed : none;
}

}  // namespace tolvo
