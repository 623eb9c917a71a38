#include "platform/log.h"

#include <cstdio>

#include "platform/platform.h"

namespace tolvo {

// Bytes outside printable ASCII (a caller's name may hold any) would act on
// the terminal of whoever reads the log, so they are written as \xHH.
std::string logLine(const Date& date, const TimeOfDay& time, int node, std::string_view event) {
  char head[64];
  std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d node %d ", date.year, date.month,
                date.day, time.hour, time.minute, time.second, node);
  std::string text;
  for (char c : event) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      text += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      text += hex;
    }
    if (text.size() >= kLogEventMax) break;
  }
  text.resize(std::min(text.size(), kLogEventMax));
  return head + text + "\n";
}

void logError(std::string_view line) {
  logState().errorSeen = true;
  logEvent(line);
}

bool errorLogged() { return logState().errorSeen; }

void logTo(std::string_view path, int node) {
  LogState& log = logState();
  log.path = path;
  log.node = node;
}

void logEvent(std::string_view event) {
  const LogState& log = logState();
  // Without a clock and files (a tool or a test with few seams) nothing is logged.
  if (log.path.empty() || log.off || !platform().clock || !platform().files) return;
  Clock& clock = systemClock();
  Spelling spelling = log.path == kDoorLogName ? Spelling::AsWritten : Spelling::AnyCase;
  fileSystem().appendLine(log.path, logLine(clock.today(), clock.timeOfDay(), log.node, event), spelling);
}

namespace {
LogState theLog;
}  // namespace

LogState& logState() { return theLog; }

}  // namespace tolvo
