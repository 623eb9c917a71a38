// Sysop-only text: written on the local screen, never sent to the caller.
#pragma once

#include <string_view>

namespace tolvo {

void localWrite(std::string_view text);
void localWriteLn(std::string_view text);
// A start-up trace line of /DEBUG: written, then drawn at once.  The console
// is otherwise drawn only at waits, and start-up clears the screen before
// its first one, so the trace would never be seen.
void localTraceLn(std::string_view line);
// A sysop screen's title in a single-line frame, an empty line above and below.
void localTitleBox(std::string_view title);

}  // namespace tolvo
