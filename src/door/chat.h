// Chat between sysop and caller (Alt-C): each side types in its own colour
// on both screens until the sysop presses ESC.
#pragma once

namespace tolvo {

void hotChat();

}  // namespace tolvo
