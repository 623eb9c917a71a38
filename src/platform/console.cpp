/*
 * Logs each line first, then passes it to the installed console; with none installed, only the log
 * gets it.
 */
#include "platform/console.h"

#include "platform/log.h"
#include "platform/platform.h"

namespace tolvo {

void reportError(std::string_view line) {
  logError(line);
  if (Console* console = platform().console) console->report(line);
}

void reportNotice(std::string_view line) {
  logEvent(line);
  if (Console* console = platform().console) console->report(line);
}

}  // namespace tolvo
