/*
 * Keeps one process-wide list of descriptors, in the order added; negative numbers and duplicates
 * are ignored, and removing an absent one does nothing.
 */
#include "platform/linux_wait.h"

#include <algorithm>

namespace tolvo {

namespace {
std::vector<int>& watched() {
  static std::vector<int> fds;
  return fds;
}
}  // namespace

void watchInputFd(int fd) {
  if (fd >= 0 && std::find(watched().begin(), watched().end(), fd) == watched().end())
    watched().push_back(fd);
}

void unwatchInputFd(int fd) { std::erase(watched(), fd); }

const std::vector<int>& watchedInputFds() { return watched(); }

}  // namespace tolvo
