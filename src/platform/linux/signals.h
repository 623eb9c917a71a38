// SIGINT, SIGTERM and SIGHUP: the handler only notes the signal and wakes the
// wait through a self-pipe, so the door ends through its normal shutdown.
// More of them while one waits to be taken change nothing: a BBS that sends
// SIGHUP and then SIGTERM (or the kernel's SIGHUP and then the BBS's) must
// not cut the shutdown short, which releases the in-use flag and saves the
// interrupted game.
//
// The end is bounded instead.  It begins at the first of these signals
// (while a program the sysop started runs too: the wait for it passes the
// stop on) or when the program starts to end; from then on every wait for
// a peer to take output gives up by kEndWritesMs, and a last-resort alarm
// at kEndLimitSeconds kills what is left of such a program, puts the terminal
// right and ends the process with kEndLimitExit, should anything else hold
// it.  A crash, abort, SIGQUIT or exceeded limit puts the terminal
// right before it takes its course.  SIGPIPE is ignored: a line that is gone
// is seen by the write that fails.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>

namespace tolvo {

void installSignalHandlers();
// The old actions back, but for SIGINT, SIGTERM and SIGHUP once the end has
// begun: from then on they are ignored up to the exit.
void removeSignalHandlers();
// The signal received since the last call, or 0.
int takePendingSignal();
// The same, left pending.
int pendingSignalNumber();
// Read end of the self-pipe (readable after a signal), -1 when not installed.
int signalWakeFd();
void drainSignalWake();
// SIGWINCH only notes that the terminal's size may have changed, and wakes
// the wait: true once after each (and once at the start).
bool takeWindowResized();

inline constexpr int64_t kEndWritesMs = 7000;
inline constexpr int kEndLimitSeconds = 10;
inline constexpr int kEndLimitExit = 128 + 14;  // as a death by SIGALRM reads
// Async-signal-safe; only the first call counts.  From then on SIGINT,
// SIGTERM and SIGHUP are ignored: the first one has been noted.
void beginBoundedEnd();
// The steady-clock millisecond (CLOCK_MONOTONIC) by which writes give up; 0
// while the program is not ending.
int64_t endDeadlineMs();
// The process group of a program the sysop started, while it runs (0: none).
void setChildGroup(pid_t group);

// What the emergency path restores: a terminal's saved mode (set on modeFd,
// the reset written to outFd) and a console whose tone must stop (fd -1: none).
void setEmergencyTerminal(int modeFd, int outFd, const termios& saved);
void clearEmergencyTerminal();
void setEmergencySpeaker(int fd);
// A socket file to remove on the emergency path (a watch socket); null: none.
void setEmergencyRemoval(const char* path);
// Async-signal-safe: mode, attributes and cursor, tone off, the socket gone.
void emergencyRestore();

// In a freshly forked child: every signal back to its default action.
void defaultSignalsInChild();

}  // namespace tolvo
