// Until the real clock's poll registry lands: the serial line's descriptor is
// not watched, so a wait for input sleeps its full timeout.
#include "platform/linux_wait.h"

namespace tolvo {

void watchInputFd(int) {}
void unwatchInputFd(int) {}

}  // namespace tolvo
