/*
 * Finds and flushes the installed host links, and converts a LineSpec to its name and back. A name
 * of no other form is taken as a device path, so lineFromName reports no failure; a malformed
 * descriptor shows only as fd -1.
 */
#include "platform/hostlink.h"

#include <cstring>

#include "common/text.h"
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

std::string HostLink::openFailure() const { return std::strerror(openError()); }

std::string lineName(const LineSpec& line) {
  switch (line.kind) {
    case LineKind::StandardIo: return "stdio";
    case LineKind::Descriptor: return "fd:" + std::to_string(line.fd);
    case LineKind::Device: break;
  }
  return line.path;
}

LineSpec lineFromName(std::string_view name) {
  LineSpec line;
  if (upperCase(name) == "STDIO") {
    line.kind = LineKind::StandardIo;
  } else if (name.substr(0, 3) == "fd:") {
    line.kind = LineKind::Descriptor;
    std::string_view digits = name.substr(3);
    int64_t n = digits.empty() ? -1 : 0;
    for (char c : digits) {
      // The bound is tested before n grows, so a long run of digits cannot overflow; a value such
      // as 65536, passed on the last digit, is caught after the loop.
      if (c < '0' || c > '9' || n > 65535) {
        n = -1;
        break;
      }
      n = n * 10 + (c - '0');
    }
    line.fd = n > 65535 ? -1 : static_cast<int>(n);
  } else {
    line.path = std::string(name);
  }
  return line;
}

std::string hostDeviceName(int port) {
  std::string variable = "TOLVO_COM" + std::to_string(port);
  // An empty variable counts as unset; port 1 then gives /dev/ttyS0.
  if (auto value = process().environment(variable); value && !value->empty()) return *value;
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace tolvo
