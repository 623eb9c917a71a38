// What a descriptor's reader has yet to take of what was written to it, and
// a bounded wait until it has taken it all: the last words of a program
// that is about to exit reach a BBS that stops reading once the door has
// gone (WWIV's pump throws away what it had not copied yet).
//
// A serial port or a terminal: its output queue (TIOCOUTQ), which the UART
// empties at the line's speed.  A socket: what the peer has not yet
// acknowledged, or, for a Unix socket, read (SIOCOUTQ).  A pipe: what is
// still in it (FIONREAD).  A pseudo-terminal shows nothing from the door's
// side: the kernel hands each write straight to the master's buffer, and
// how much of that the BBS has read cannot be seen from the slave.  There
// the wait is a short linger instead, ended at once when the master closes.
#pragma once

#include <cstdint>
#include <optional>

namespace tolvo {

// How long a pseudo-terminal's reader is given after the last write: a
// pump that copies one byte per turn (a few microseconds each) takes
// several kilobytes in it.
inline constexpr int kPtyLingerMs = 300;

enum class OutputQueue : uint8_t {
  Counted,         // its unread bytes can be counted
  PseudoTerminal,  // a pty's slave: they cannot
  None,            // a file, or nothing to wait for
};

OutputQueue outputQueueOf(int fd);
// The bytes written to fd that its reader has not taken; nothing when they
// cannot be counted.
std::optional<int> untakenBytes(int fd);

// Waits until fd's reader has taken what was written, the other side has
// gone or the steady clock reaches deadlineMs; on a pseudo-terminal,
// lingers kPtyLingerMs within the same bounds.
void awaitTaken(int fd, int64_t deadlineMs);

}  // namespace tolvo
