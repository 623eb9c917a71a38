// SIGINT, SIGTERM and SIGHUP: the handler only notes the signal and wakes the
// wait through a self-pipe, so the door ends through its normal shutdown.  A
// second signal before the first was taken means the program is not
// listening: the terminal (and the console's tone) is put right and the
// process ends at once with 128 plus the signal's number.  A crash, abort,
// SIGQUIT or exceeded limit puts the terminal right the same way before it
// takes its course.
#pragma once

#include <termios.h>

namespace tolvo {

void installSignalHandlers();
void removeSignalHandlers();
// The signal received since the last call, or 0.
int takePendingSignal();
// The same, left pending.
int pendingSignalNumber();
// Read end of the self-pipe (readable after a signal), -1 when not installed.
int signalWakeFd();
void drainSignalWake();

// What the emergency path restores: a terminal's saved mode (set on modeFd,
// the reset written to outFd) and a console whose tone must stop (fd -1: none).
void setEmergencyTerminal(int modeFd, int outFd, const termios& saved);
void clearEmergencyTerminal();
void setEmergencySpeaker(int fd);
// Async-signal-safe: mode, attributes and cursor, tone off.
void emergencyRestore();

// While a child program runs, SIGINT and SIGQUIT from its terminal are the
// child's business, as with system().
void ignoreTerminalSignals(bool ignore);
// In a freshly forked child: every signal back to its default action.
void defaultSignalsInChild();

}  // namespace tolvo
