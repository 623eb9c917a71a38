// A terminal the sysop's console is drawn on: the door's own (the
// controlling terminal when there is one, else standard output when it is a
// terminal) or one named by its path; none until one is opened (then
// nothing is drawn and no key arrives).  Raw mode while the door runs, the
// mode it found at every way out.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tolvo {

class LinuxTerminal {
 public:
  LinuxTerminal() = default;
  ~LinuxTerminal();
  LinuxTerminal(const LinuxTerminal&) = delete;
  LinuxTerminal& operator=(const LinuxTerminal&) = delete;

  // The door's own terminal; false when it has none.
  bool openOwn();
  // false with errno set when the path cannot be opened or is no terminal.
  bool openPath(const std::string& path);
  // Back to none, the mode given back.
  void close();

  bool hasOutput() const { return outFd_ >= 0; }
  int inFd() const { return inFd_; }
  int outFd() const { return outFd_; }

  // Keys byte by byte, no echo, no signals or flow control from the keys.
  void enterRaw();
  // Back to the mode found at start.
  void leaveRaw();
  // All of it, after what an offer held, or the terminal is given up (it
  // hung up or went away, or took nothing until the end's deadline).
  void write(std::string_view bytes);
  // A frame of the screen, never waited for on a terminal the door opened
  // itself: what the terminal takes at once goes, the rest is held and goes
  // first next time.  False, and the frame not sent, while what was held
  // before has still not gone (a terminal that stopped taking): the next
  // frame must then be drawn whole.  So a sysop's terminal that hangs
  // never holds up the caller's game.
  bool offer(std::string_view bytes);
  // Bytes an offer holds for the terminal.
  bool holding() const { return !held_.empty(); }
  // Columns and rows, when the terminal tells.
  std::optional<std::pair<int, int>> size() const;

 private:
  int inFd_ = -1;
  int outFd_ = -1;
  bool ownFd_ = false;
  bool haveMode_ = false;
  bool raw_ = false;
  termios saved_{};
  std::string held_;  // at most one frame

  size_t writeNow(std::string_view bytes);
  void writeAll(std::string_view bytes);
};

}  // namespace tolvo
