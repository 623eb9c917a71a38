// Descriptors whose readiness ends a wait for input besides the keyboard (the
// serial line): the Linux clock's waitForInput polls them all at once.
#pragma once

#include <vector>

namespace tolvo {

void watchInputFd(int fd);
void unwatchInputFd(int fd);
const std::vector<int>& watchedInputFds();

}  // namespace tolvo
