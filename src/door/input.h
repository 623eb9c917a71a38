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

// The waiter's stop check: a signal waiting to be taken, or a remote
// caller's carrier gone once the port is open.  Looks, takes nothing.
bool doorStopPending();
// Ends the visit as a key read does when a signal came or the carrier is
// gone; otherwise returns.
void doorCheckStop();
// A pause of the door's that a stop request ends at once, through
// doorCheckStop.
void doorPause(int ms);

// The visit's last words stay on the caller's screen for up to ms before
// the door ends and the BBS draws over them: any key typed from now ends
// the moment, and so does a hang-up or a signal.  Nothing on a local run,
// before the line is open or once the caller has gone.  Takes no action on
// what it sees: the end goes on.
void doorHoldLastWords(int ms);
// A refusal, the time limit or an error: long enough to read.
inline constexpr int kLastWordsMs = 4000;
// The farewell of any other end.
inline constexpr int kFarewellMs = 1000;

}  // namespace tolvo
