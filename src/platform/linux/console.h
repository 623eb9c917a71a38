// The sysop's console on Linux: a terminal (the door's own or one named by
// its path) once the door attaches it, never one that is the caller's line.
// Devices are told apart by their real device number (a terminal's, through
// TIOCGDEV, so /dev/tty counts as the terminal it stands for) or their inode.
//
// Error reports go to standard error, unless the console is drawn there (the
// report is on the screen already) or standard error is the caller's line
// (a BBS may put descriptors 0, 1 and 2 all on the caller's pty).  At most
// kMaxHeld lines wait for the decision; later ones are dropped.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace tolvo {

class LinuxTerminal;
class LinuxKeyboard;
class LinuxSpeaker;

class LinuxConsole : public Console {
 public:
  static constexpr size_t kMaxHeld = 32;

  // onShown runs once a terminal is attached (the next frame draws it whole).
  LinuxConsole(LinuxTerminal& terminal, LinuxKeyboard& keyboard, LinuxSpeaker& speaker,
               std::function<void()> onShown);

  void attach(const ConsoleChoice& choice) override;
  bool attached() const override { return decided_; }
  bool shown() const override;
  void report(std::string_view line) override;
  // Whether a report went to standard error: its reader is to have it
  // before the program exits.
  bool reportedOnStandardError() const { return reportedOnStderr_; }

  // A device's identity, for telling whether two descriptors are one end.
  struct DeviceId {
    bool character = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const DeviceId&) const = default;
  };
  static std::optional<DeviceId> identify(int fd);
  static std::optional<DeviceId> identify(const std::string& path);

 private:
  bool openTerminal(const ConsoleChoice& choice);
  bool sharesLine(int fd) const;
  void deliver(const std::string& line);

  LinuxTerminal& terminal_;
  LinuxKeyboard& keyboard_;
  LinuxSpeaker& speaker_;
  std::function<void()> onShown_;
  bool decided_ = false;
  std::vector<DeviceId> line_;  // the ends of the caller's line
  std::vector<std::string> held_;
  bool reportedOnStderr_ = false;
};

}  // namespace tolvo
