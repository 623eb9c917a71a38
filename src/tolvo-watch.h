// tolvo-watch: the sysop's console of a running door, from another terminal.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/watchclient.h"

namespace tolvo {

// args: [NODE], run from the door's directory.  With NODE, the terminal
// becomes the node's console until Ctrl-] then q, or until the door ends
// (exit code 0); without one, the nodes whose door answers are listed with
// who plays on each (0, or 1 when there is none).  Exit code 1 also when
// the node has no door, refuses, or there is no terminal; 4 for a bad NODE.
// Reads the control files through the installed file system.  A door that
// has not answered in answerMs is taken to be in a shell.
int watchMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              int answerMs = kDoorAnswerMs);

}  // namespace tolvo
