/*
 * Decides once whether a sysop's console is drawn, and where lines for the sysop go. attach notes
 * the devices behind the caller's line, then opens the chosen terminal and gives it up if it is
 * one of them. Until attach runs, report keeps lines in held_; afterwards deliver writes them to
 * standard error, unless that is the caller's line or the console itself. Devices are compared by
 * identity, not by path or descriptor number.
 */
#include "platform/linux/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/keyboard.h"
#include "platform/linux/speaker.h"
#include "platform/linux/terminal.h"

namespace tolvo {

namespace {

// The terminal a tty descriptor stands for, in the kernel's own numbering
// as TIOCGDEV gives it.
std::optional<dev_t> realTerminal(int fd) {
  unsigned int encoded = 0;
  if (!isatty(fd) || ioctl(fd, TIOCGDEV, &encoded) != 0) return std::nullopt;
  // The minor number is split around the major: its low 8 bits at the bottom, the rest above bit
  // 19. 0x10882C gives major 136 and minor 0x100 + 0x2C = 300.
  return makedev((encoded >> 8) & 0xFFF, (encoded & 0xFF) | ((encoded >> 12) & 0xFFF00));
}

const dev_t kControllingTerminal = makedev(5, 0);  // /dev/tty

}  // namespace

std::optional<LinuxConsole::DeviceId> LinuxConsole::identify(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return std::nullopt;
  // A file, pipe or socket is known by file system and inode, a character device by its number, so
  // two paths to one tty compare equal.
  if (!S_ISCHR(st.st_mode)) return DeviceId{false, st.st_dev, st.st_ino};
  return DeviceId{true, realTerminal(fd).value_or(st.st_rdev), 0};
}

std::optional<LinuxConsole::DeviceId> LinuxConsole::identify(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISCHR(st.st_mode)) return DeviceId{false, st.st_dev, st.st_ino};
  if (st.st_rdev != kControllingTerminal) return DeviceId{true, st.st_rdev, 0};
  // /dev/tty has one number whichever terminal it stands for, so it is opened to ask for the real
  // one. O_NOCTTY keeps the open from acquiring a controlling terminal. A failed open gives -1,
  // for which identify returns nothing.
  int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  std::optional<DeviceId> id = identify(fd);
  if (fd >= 0) close(fd);
  return id;
}

LinuxConsole::LinuxConsole(LinuxTerminal& terminal, LinuxKeyboard& keyboard,
                           LinuxSpeaker& speaker, std::function<void()> onShown)
    : terminal_(terminal), keyboard_(keyboard), speaker_(speaker), onShown_(std::move(onShown)) {}

bool LinuxConsole::shown() const { return terminal_.hasOutput(); }

bool LinuxConsole::sharesLine(int fd) const {
  std::optional<DeviceId> id = identify(fd);
  return id && std::find(line_.begin(), line_.end(), *id) != line_.end();
}

bool LinuxConsole::openTerminal(const ConsoleChoice& choice) {
  using Where = ConsoleChoice::Where;
  if (choice.where == Where::Nowhere) return false;
  if (choice.where == Where::DoorTerminal) {
    // Quietly headless: a BBS's pty as the door's terminal is the usual case.
    if (!terminal_.openOwn()) return false;
    if (sharesLine(terminal_.inFd()) || sharesLine(terminal_.outFd())) {
      terminal_.close();
      return false;
    }
    return true;
  }
  if (!terminal_.openPath(choice.path)) {
    // Held rather than delivered, so that attach sends it after the earlier lines. It is added
    // even when report has already filled held_ to kMaxHeld.
    held_.push_back("The sysop's console, " + choice.path + ", cannot be opened: " +
                    std::strerror(errno));
    return false;
  }
  if (sharesLine(terminal_.inFd())) {
    terminal_.close();
    held_.push_back("The sysop's console, " + choice.path +
                    ", is the caller's line: no console is drawn.");
    return false;
  }
  return true;
}

void LinuxConsole::attach(const ConsoleChoice& choice) {
  if (decided_) return;
  decided_ = true;
  // line_ must be filled before openTerminal runs, or a terminal that is the caller's line would
  // not be recognised and would be drawn on.
  if (const auto& line = choice.line) {
    auto add = [this](std::optional<DeviceId> id) {
      if (id) line_.push_back(*id);
    };
    switch (line->kind) {
      case LineKind::StandardIo:
        add(identify(STDIN_FILENO));
        add(identify(STDOUT_FILENO));
        break;
      case LineKind::Descriptor: add(identify(line->fd)); break;
      case LineKind::Device: add(identify(line->path)); break;
    }
  }
  if (openTerminal(choice)) {
    terminal_.enterRaw();
    keyboard_.setFd(terminal_.inFd());
    speaker_.use(terminal_.outFd());
    if (onShown_) onShown_();
  }
  std::vector<std::string> held = std::move(held_);
  held_.clear();
  for (const std::string& line : held) deliver(line);
}

void LinuxConsole::report(std::string_view line) {
  if (!decided_) {
    // Past kMaxHeld new lines are dropped, so the earliest ones survive.
    if (held_.size() < kMaxHeld) held_.emplace_back(line);
    return;
  }
  deliver(std::string(line));
}

void LinuxConsole::deliver(const std::string& line) {
  if (sharesLine(STDERR_FILENO)) return;
  if (terminal_.hasOutput()) {
    // Standard error on the console's own terminal would write across the drawn screen, so the
    // line is dropped.
    std::optional<DeviceId> err = identify(STDERR_FILENO), shown = identify(terminal_.outFd());
    if (err && shown && *err == *shown) return;
  }
  std::string text = line + "\n";
  std::string_view rest = text;
  reportedOnStderr_ = true;
  while (!rest.empty()) {
    // write may take only part of the text, so the loop goes on with the rest. An interrupted call
    // is repeated; any other failure gives up the remainder.
    ssize_t n = write(STDERR_FILENO, rest.data(), rest.size());
    if (n > 0)
      rest.remove_prefix(static_cast<size_t>(n));
    else if (!(n < 0 && errno == EINTR))
      break;
  }
}

}  // namespace tolvo
