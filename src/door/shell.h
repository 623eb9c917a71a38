// Leaving for a command shell (Alt-D) and coming back.
#pragma once

namespace tolvo {

void hotDropToDos();
// The shell itself, with the caller's line closed meanwhile.
void dosShell();

}  // namespace tolvo
