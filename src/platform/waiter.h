// The event loop: every pause and every wait for input of the program goes
// through the installed waiter, which blocks until something can have
// arrived (a key, the caller's line, a signal) or a deadline passes, so an
// idle door costs no processor time.  Output is flushed before each wait.
//
// A pause asks the stop check (installed by the door) before it starts and
// at least every kStopCheckMs, and wakes for a signal at once where the back
// end can see one; when the check says the run is to end, the pause ends
// early and leaves the request where it was, for the door to act on.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace tolvo {

class Waiter {
 public:
  virtual ~Waiter() = default;
  static constexpr int kStopCheckMs = 250;

  // A pause: output is flushed first, then the time is waited out unless the
  // stop check ends it early.  False when it was cut short.
  virtual bool delay(int ms) = 0;
  // Blocks until input may be waiting on the keyboard or the port, or until
  // timeoutMs has passed; output is flushed first.  May return early.
  virtual void waitForInput(int timeoutMs) = 0;
  // A descriptor whose readiness ends a wait for input (the caller's line),
  // until unwatched; back ends without descriptors ignore it.
  virtual void watchInput(int /*fd*/) {}
  virtual void unwatchInput(int /*fd*/) {}
  // watchInput, and after each wait that watched fd, seen(readable) tells
  // whether that wait found it readable (input, or the other side gone);
  // seen only takes note, it neither watches nor unwatches.  False when the
  // back end cannot tell: then it only watches.
  virtual bool watchReadiness(int fd, std::function<void(bool readable)> /*seen*/) {
    watchInput(fd);
    return false;
  }
  // A descriptor whose room for output ends a wait, while bytes wait for it
  // (a watcher's socket that was full).
  virtual void watchOutput(int /*fd*/) {}
  virtual void unwatchOutput(int /*fd*/) {}

  // Run before every wait, in order, so that the sysop's screen and the
  // caller's line show everything written so far.
  // Whether the run is to end (a signal waiting, the caller gone); without
  // one, pauses run their full time.
  void setStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }
  bool stopRequested() { return stopCheck_ && stopCheck_(); }

  void addFlushHook(std::function<void()> hook) { flushHooks_.push_back(std::move(hook)); }
  void clearFlushHooks() { flushHooks_.clear(); }
  void flushOutput() {
    for (auto& hook : flushHooks_) hook();
  }

 private:
  std::vector<std::function<void()>> flushHooks_;
  std::function<bool()> stopCheck_;
};

}  // namespace tolvo
