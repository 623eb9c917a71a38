// The configuration stage's errors, shown on the local screen.
#pragma once

#include <string_view>

namespace tolvo {

// Bells, "ERROR: " and the message (reported as well: reportError, with
// the detail after it when there is one), bells, a 2-second pause.  The
// caller ends the program.
void showConfigError(std::string_view message, std::string_view detail = {});
// showConfigError, then the end of the program with exit code 0: every
// fatal error of the configuration, the drop file and the game.
[[noreturn]] void endWithError(std::string_view message);
// A BBSTYPE or STATUS value the door does not know: the screen keeps the
// bare line, the log and standard error name where (the file and its line).
[[noreturn]] void invalidParameter(std::string_view where = {});

}  // namespace tolvo
