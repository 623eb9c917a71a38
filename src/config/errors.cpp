#include <string>

#include "config/errors.h"
#include "platform/platform.h"

namespace tolvo {

void showConfigError(std::string_view message) {
  std::string line = "ERROR: " + std::string(message);
  localScreen().write("\a\a");
  localScreen().writeLine(line);
  reportError(line);
  localScreen().write("\a\a");
  waiter().delay(2000);
}

void endWithError(std::string_view message) {
  showConfigError(message);
  endProgram(0);
}

void invalidParameter() { endWithError("Invalid parameter"); }

}  // namespace tolvo
