#include "console/localwrite.h"

#include <string>

#include "platform/platform.h"

namespace tolvo {

void localWrite(std::string_view text) { localScreen().write(text); }

void localWriteLn(std::string_view text) { localScreen().writeLine(text); }

void localTraceLn(std::string_view line) {
  localWriteLn(line);
  waiter().flushOutput();
}

void localTitleBox(std::string_view title) {
  std::string rule(title.size(), '\xC4');
  localWriteLn("");
  localWriteLn("\xDA" + rule + "\xBF");
  localWriteLn("\xB3" + std::string(title) + "\xB3");
  localWriteLn("\xC0" + rule + "\xD9");
  localWriteLn("");
}

}  // namespace tolvo
