// Leaving for a command shell and coming back.  The caller's line is closed
// meanwhile, so nothing is sent to or taken from the caller.
#include "door/shell.h"

#include <optional>
#include <string>

#include "comm/commport.h"
#include "console/utils.h"
#include "door/output.h"
#include "common/callerrecord.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

// COMSPEC first, as the sysop may set it for the door; then the sysop's own
// shell; then the one every system has.
std::string shellProgram() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    std::optional<std::string> value = process().environment(name);
    if (value && !value->empty()) return *value;
  }
  return "/bin/sh";
}

}  // namespace

void hotDropToDos() {
  doorWriteLn("");
  doorWriteLn("Sysop dropping to Dos, please stand-by....");
  dosShell();
}

void dosShell() {
  const bool remote = !caller().local;
  saveScreen(localScreen());
  if (remote) {
    commDrainOutput();  // the announcement reaches the caller before the line closes
    commClose();
  }
  process().runProgram(shellProgram());  // one that cannot start is simply over
  if (remote) commOpen(caller().comPort);
  restoreScreen(localScreen());
}

}  // namespace tolvo
