// The sysop's console: where the local screen is drawn and the sysop's keys
// come from.  It starts undecided (nothing drawn, no key read, the terminal
// left as it was) because where it may go depends on the caller's line,
// which is known only after the control file and the drop file; the door
// attaches it once it knows.  It never shares the caller's line: the
// caller's bytes must never reach a sysop key, and no console byte the
// caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hostlink.h"

namespace tolvo {

struct ConsoleChoice {
  enum class Where : uint8_t {
    Nowhere,       // headless: the door runs on, nothing drawn, no keys
    DoorTerminal,  // the terminal the door was started on, if any
    Path,          // the terminal at path
  };
  Where where = Where::Nowhere;
  std::string path;
  // The caller's line (none for a local run): a terminal that is the same
  // device is refused, and so is standard error for error reports.
  std::optional<LineSpec> line;

  bool operator==(const ConsoleChoice&) const = default;
};

class Console {
 public:
  virtual ~Console() = default;
  // Decides the console; only the first call counts.
  virtual void attach(const ConsoleChoice& choice) = 0;
  virtual bool attached() const = 0;
  // A console is drawn (false while undecided or headless).
  virtual bool shown() const = 0;
  // One line for a sysop who may see no screen: on standard error, unless
  // the console is drawn there or it is the caller's line.  Lines reported
  // while undecided wait for attach().
  virtual void report(std::string_view line) = 0;
};

// The one place error lines go besides the local screen: the installed
// console's report (standard error).
void reportError(std::string_view line);
// A notice the sysop should see where errors go, in the log as an event:
// the visit does not end as an error for it.
void reportNotice(std::string_view line);

}  // namespace tolvo
