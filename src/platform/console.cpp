#include "platform/console.h"

#include "platform/platform.h"

namespace tolvo {

void reportError(std::string_view line) {
  if (Console* console = platform().console) console->report(line);
}

}  // namespace tolvo
