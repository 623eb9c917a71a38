// The node's watch socket from the door's side: where it is, and what a
// viewer that connects is told about the caller.
#pragma once

#include <string>

#include "platform/watch.h"

namespace tolvo {

// "tolvo<node>.sock" in watchDir (the control file's WATCHDIR, DOS or Linux
// form), or in the door's directory when that is empty.
std::string watchSocketPath(int node, const std::string& watchDir);
// Listens for the node's watcher unless the control file says WATCH OFF.
void openWatch();
// The node, the caller's name and the minutes left, as of now.
WatchStatus watchStatus();

}  // namespace tolvo
