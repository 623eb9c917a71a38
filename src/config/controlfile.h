// The node control file and the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

void readControlFile(const std::string& ctlFile);
void applyCommandLine();

// The configuration stage's error form on the local screen: bells, "ERROR: "
// and the message, bells, a 2-second pause.  The caller ends the program.
void showConfigError(std::string_view message);
// showConfigError, then the end of the program with exit code 0: every
// fatal error of the configuration, the drop file and the game.
[[noreturn]] void endWithError(std::string_view message);
// A BBSTYPE or STATUS value the door does not know.
[[noreturn]] void invalidParameter();

}  // namespace tolvo
