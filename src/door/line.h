// The caller's line and the sysop's console: which Linux end the caller is
// on, and where the local screen may be drawn without reaching the caller.
//
// The line, first that applies: TOLVO_COM<port> (a path, fd:N or stdio);
// the control file's LINE; what DOOR32.SYS says (a handle above 2 that the
// BBS handed over open is the line whatever the comm type says; -1, 0, 1,
// 2 or a handle not open means standard I/O); /dev/ttyS<port-1>.
//
// The console: TOLVO_CONSOLE, else the control file's CONSOLE (a terminal's
// path, or NONE for none); else, for a local run, the door's own terminal;
// for a caller, none when the line is standard I/O or came from DOOR32.SYS
// (the door's terminal is then the BBS's, or a pty it passes to the
// caller), else the door's own terminal.  The platform refuses a terminal
// that is the line's own device whatever was chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "platform/console.h"
#include "platform/hostlink.h"

namespace tolvo {

enum class LineSource : uint8_t { Environment, ControlFile, DropFile, Default };

struct LineChoice {
  LineSpec line;
  LineSource source = LineSource::Default;
};

// Pure.  comVariable: TOLVO_COM<port>'s value (unset or empty: none);
// handleOpen: whether the drop file's handle was handed over open.
LineChoice chooseLine(const DoorConfig& config, const CallerRecord& record,
                      std::optional<std::string_view> comVariable, bool handleOpen);
// Pure.  line: none for a local run.
ConsoleChoice chooseConsole(const DoorConfig& config,
                            std::optional<std::string_view> consoleVariable,
                            const std::optional<LineChoice>& line);

// The same from the installed platform, for the caller record's port.
LineChoice callerLine();
// Decides the console, for a local run (no line) or the caller's line.
void attachConsole(const std::optional<LineChoice>& line);
// At an end before start-up decided it: no console is drawn, and error
// lines are judged against the line as far as it is known.
void settleConsole();
// Names the line to the port's host link and opens it there; a line that
// cannot be opened ends the program with kLineErrorExit.
void openCallerLine(const LineChoice& line);

inline constexpr int kLineErrorExit = 3;

}  // namespace tolvo
