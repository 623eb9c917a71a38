// Sysop-only text: written on the local screen, never sent to the caller.
#pragma once

#include <string_view>

#include "platform/pc/screen.h"
#include "platform/waiter.h"

namespace tolvo {

// A start-up trace line of /DEBUG: written, then drawn at once.  The console
// is otherwise drawn only at waits, and start-up clears the screen before
// its first one, so the trace would never be seen.
void localTraceLn(TextScreen& screen, Waiter& waiter, std::string_view line);
// A sysop screen's title in a single-line frame, an empty line above and below.
void localTitleBox(TextScreen& screen, std::string_view title);

}  // namespace tolvo
