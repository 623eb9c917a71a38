#include "platform/hostlink.h"

#include "platform/platform.h"

namespace tolvo {

HostLink* hostLink(int port) {
  if (port < 1 || port > 4) return nullptr;
  return platform().links[port - 1];
}

void flushHostLinks() {
  for (HostLink* link : platform().links)
    if (link && link->isOpen()) link->flush();
}

std::string hostDeviceName(int port) {
  std::string variable = "TOLVO_COM" + std::to_string(port);
  if (auto value = process().environment(variable); value && !value->empty()) return *value;
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace tolvo
