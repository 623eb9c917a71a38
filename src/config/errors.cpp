#include <string>

#include "config/errors.h"
#include "console/localwrite.h"
#include "platform/platform.h"

namespace tolvo {

void showConfigError(std::string_view message) {
  localWrite("\a\a");
  localWriteLn("ERROR: " + std::string(message));
  localWrite("\a\a");
  waiter().delay(2000);
}

void endWithError(std::string_view message) {
  showConfigError(message);
  endProgram(0);
}

void invalidParameter() { endWithError("Invalid parameter"); }

}  // namespace tolvo
