// The node control file and the command line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// A control file is read up to here (lines of junk before the settings
// included); anything past it is never seen.
inline constexpr size_t kControlFileMax = 1024 * 1024;

void readControlFile(const std::string& ctlFile);
void applyCommandLine();

// The node word a first command-line word gives: "1" for /L and /S, the
// word itself in upper case for a node from 1 to 99, nothing for any other.
std::optional<std::string> nodeWord(std::string_view firstWord);
// The node control file a node word names, such as Tolvo1.CTL.
std::string controlFileName(std::string_view node);
// The game's first look at the command line: the node word that names the
// control file.  A word that is no node from 1 to 99 ends the program with
// exit code 4 before anything else starts.
std::string checkNodeArgument();

// The configuration stage's error form on the local screen: bells, "ERROR: "
// and the message, bells, a 2-second pause.  The caller ends the program.
void showConfigError(std::string_view message);
// showConfigError, then the end of the program with exit code 0: every
// fatal error of the configuration, the drop file and the game.
[[noreturn]] void endWithError(std::string_view message);
// A BBSTYPE or STATUS value the door does not know.
[[noreturn]] void invalidParameter();

}  // namespace tolvo
