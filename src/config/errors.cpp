/*
 * Both fatal exits pass through one routine that shows and reports the error, and only then end
 * the program.
 */
#include <string>

#include "config/errors.h"
#include "platform/platform.h"

namespace tolvo {

void showConfigError(std::string_view message, std::string_view detail) {
  std::string line = "ERROR: " + std::string(message);
  localScreen().write("\a\a");
  localScreen().writeLine(line);
  reportError(detail.empty() ? line : line + " (" + std::string(detail) + ")");
  errorShown();
  localScreen().write("\a\a");
  // The console is drawn at waits, so this pause also puts the message on screen before the
  // program ends.
  waiter().delay(2000);
}

void endWithError(std::string_view message) {
  showConfigError(message);
  endProgram(0);
}

void invalidParameter(std::string_view where) {
  showConfigError("Invalid parameter", where);
  endProgram(0);
}

}  // namespace tolvo
