// Key input from both sides, the carrier watch and the Enter prompt.
#pragma once

#include <cstdint>

namespace tolvo {

// The codes doorGetKey gives for the four cursor keys, whichever side
// pressed them (the sysop's arrows, the caller's cursor sequences).
namespace doorkey {
inline constexpr uint8_t kLeft = 4, kUp = 5, kRight = 19, kDown = 24;
}  // namespace doorkey

uint8_t doorGetKey();
bool doorKeyPressed();
void doorPressEnter();

// For polling loops (the ball loop): blocks until doorKeyPressed() would be
// true or timeoutMs has passed, without burning the processor.  Gives
// doorKeyPressed().  A lost carrier or a signal ends the visit as in a key
// read.
bool doorAwaitKey(int timeoutMs);

}  // namespace tolvo
