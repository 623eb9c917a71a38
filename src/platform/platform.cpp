#include "platform/platform.h"

namespace tolvo {

Platform& platform() {
  static Platform seams;
  return seams;
}

}  // namespace tolvo
