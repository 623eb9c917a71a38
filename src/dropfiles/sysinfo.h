// The sysop's "Current System Information" screen: the caller record as the
// door sees it, on the local screen only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvo {

// charset: the caller's character set as the line after the screen's own
// shows it ("UTF8 (as set)", or the setting alone where nothing is open);
// clear: how the caller's screen is cleared, a line of its own when given;
// the line after them says whether the node plays beside others (MULTINODE).
void showSystemInfo(std::string_view charset, std::string_view clear = {});
// A drop file's name as shown: the "x" in it stands for the node, as one
// character (DORINFOx.DEF).
std::string dropFileShown(const char* name, uint8_t node);
// The folder the drop file was read from, as the system found it (its
// letter case, "/" ends); the control file's path as written before one is
// read.
std::string dropFolderShown();

}  // namespace tolvo
