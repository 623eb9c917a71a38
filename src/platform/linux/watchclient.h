// The viewer's end of a door's watch socket: asking a door who plays, and
// the terminal as the node's console for as long as the watcher stays.  It
// only carries bytes: the door's to the terminal, the terminal's to the
// door in bursts (see platform/watchprotocol.h), Ctrl-] then q kept back.
// Only a door run by this user or root is believed: whoever listens must
// be one of them (SO_PEERCRED) and own the socket file, or nothing is read
// from it or sent to it.  Of the door's bytes only what its renderer draws
// reaches the terminal (platform/line/screenfilter.h).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/terminal.h"
#include "platform/line/screenfilter.h"
#include "platform/line/watchprotocol.h"

namespace tolvo {

// What a door's socket said on connecting.
struct DoorAnswer {
  enum class Kind {
    NoDoor,        // nothing listens there (or a killed door's socket)
    NotAllowed,    // the socket file's mode keeps this user out
    Silent,        // connected, but no answer in time: the door is busy elsewhere
    NotADoor,      // something answered that is no door
    Foreign,       // another user listens there, or owns the socket or a link on the way
    Greeted,
  } kind = Kind::NoDoor;
  WatchGreeting greeting;
  std::string refusal;  // the door's line after a Busy or Deny
  std::string screen;   // the first screen bytes, come with a Watch
  int fd = -1;          // the open socket after a Watch, when asked to keep it
  std::string foreign;  // for Foreign: who listens, or whose socket or link it is
};

// A door that has not answered by then is taken to be busy (in a shell).
inline constexpr int kDoorAnswerMs = 3000;

DoorAnswer askDoor(const std::string& path, bool keepOpen, int answerMs = kDoorAnswerMs);

enum class WatchEnd { Left, DoorEnded, Stopped, TerminalGone };

class WatchSession {
 public:
  // Keys that come closer together than this go as one burst.
  static constexpr int kBurstPauseMs = 10;
  // How long the banner stays before the door's screen is shown.
  static constexpr int kBannerMs = 1000;

  // Takes over fd (closed at the end); early: screen bytes already read.
  WatchSession(int fd, std::string early);
  ~WatchSession();
  WatchSession(const WatchSession&) = delete;
  WatchSession& operator=(const WatchSession&) = delete;

  bool hasTerminal() const { return terminal_.inFd() >= 0 && terminal_.hasOutput(); }
  // The banner, then the door's screen until the watcher leaves, the door
  // ends or a signal comes; the terminal is then put back as it was, with
  // farewell(end) on its last line.
  WatchEnd run(const std::string& banner, const std::function<std::string(WatchEnd)>& farewell);

 private:
  WatchEnd loop();
  void catchResizes();
  bool sendToDoor(const std::string& bytes);
  void sendSize();
  bool sendBurst();
  std::optional<WatchEnd> takeKeys();
  bool takeScreen();
  // What the door's renderer draws of these bytes, to the terminal.
  void showScreen(std::string_view doorBytes);

  int fd_;
  std::string early_;
  ScreenFilter screenFilter_;
  LinuxTerminal terminal_;
  LeaveKeys leave_;
  std::string burst_;
  int64_t burstDue_ = 0;
  sigset_t normalMask_{}, waitMask_{};
};

}  // namespace tolvo
