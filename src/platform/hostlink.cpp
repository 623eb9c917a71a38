#include "platform/hostlink.h"

#include "platform/platform.h"
#include "platform/serialdevice.h"

namespace tolvo {

namespace {

// Never destroyed: the devices stay open until the process ends, so that the
// line survives closing and reopening the port around a DOS shell.
const HostLinkTable& serialDevices() {
  static const HostLinkTable devices = {new SerialDevice(1), new SerialDevice(2),
                                        new SerialDevice(3), new SerialDevice(4)};
  return devices;
}

const HostLinkTable* installed = nullptr;

const HostLinkTable& links() { return installed ? *installed : serialDevices(); }

}  // namespace

HostLink* hostLink(int port) {
  if (port < 1 || port > 4) return nullptr;
  return links()[port - 1];
}

void installHostLinks(const HostLinkTable* table) { installed = table; }

void flushHostLinks() {
  for (HostLink* link : links())
    if (link && link->isOpen()) link->flush();
}

std::string hostDeviceName(int port) {
  std::string variable = "TOLVO_COM" + std::to_string(port);
  if (auto value = process().environment(variable); value && !value->empty()) return *value;
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace tolvo
