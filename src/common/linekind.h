// Which kind of Linux end the caller's line is: the control file's LINE
// names one, and the line the door opens is one.
#pragma once

#include <cstdint>

namespace tolvo {

enum class LineKind : uint8_t {
  StandardIo,  // read from descriptor 0, written to 1
  Descriptor,  // one inherited descriptor: a tty, pty, TCP or Unix socket
  Device,      // a path to open: a serial port, a pty's slave
};

}  // namespace tolvo
