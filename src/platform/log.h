// The door's log: one line per event, "YYYY-MM-DD HH:MM:SS node N event" in
// local time, added to the file the node control file names (LOGFILE path;
// LOGFILE OFF for none), tolvo.log in the door's directory by default.
// Nodes share the file; each line goes on with one append.  A log that
// cannot be written is passed over: logging never ends the run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tolvo {

// What the log remembers through the run.  Where it goes and the node it
// names are told it by the door as they become known (logTo).
// The log's name when the control file names none: the door's own, made
// only as written (Spelling::AsWritten); a name the sysop gives is found as
// any DOS name is.
inline constexpr const char* kDoorLogName = "tolvo.log";

struct LogState {
  std::string path = kDoorLogName;  // empty: no log
  int node = 0;
  bool errorSeen = false;  // an error line was logged
  bool off = false;        // a tool that only looks at a node writes no log
};
// The one instance, for the whole run.
LogState& logState();

// An event's text is cut here, after its unprintable bytes became \xHH.
inline constexpr size_t kLogEventMax = 400;

// The file events go to from now on (empty for none) and the node they name.
void logTo(std::string_view path, int node);

void logEvent(std::string_view event);
// An error line, logged; errorLogged() tells the end of the run there was one.
void logError(std::string_view line);
bool errorLogged();

// The line doorLog adds for an event, line end included.
std::string logLine(const Date& date, const TimeOfDay& time, int node, std::string_view event);

}  // namespace tolvo
