// tolvo-inspect: what the door would make of a node's control file, command
// line and drop file, shown without opening a port or starting a game.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tolvo {

// args: [--json] NODE [switches...].  Reads through the installed file
// system and clock; the screen, keyboard, waits and command line are its own.
// Exit code 0 with the record printed on out; the door's messages go to err;
// 1 when the control file or the drop file ends the run, 4 for a bad NODE.
int inspectMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tolvo
