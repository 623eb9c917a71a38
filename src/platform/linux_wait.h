#pragma once

namespace tolvo {

void watchInputFd(int fd);
void unwatchInputFd(int fd);

}  // namespace tolvo
