// The sysop's "Current System Information" screen: the caller record as the
// door sees it, on the local screen only.
#pragma once

#include <cstdint>
#include <string>

namespace tolvo {

void showSystemInfo();
// A drop file's name as shown: the "x" in it stands for the node, as one
// character (DORINFOx.DEF).
std::string dropFileShown(const char* name, uint8_t node);

}  // namespace tolvo
