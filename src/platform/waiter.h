// The event loop: every pause and every wait for input of the program goes
// through the installed waiter, which blocks until something can have
// arrived (a key, the caller's line, a signal) or a deadline passes, so an
// idle door costs no processor time.  Output is flushed before each wait.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace tolvo {

class Waiter {
 public:
  virtual ~Waiter() = default;
  // A pause: output is flushed first, then the full time is waited out.
  virtual void delay(int ms) = 0;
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
  void addFlushHook(std::function<void()> hook) { flushHooks_.push_back(std::move(hook)); }
  void clearFlushHooks() { flushHooks_.clear(); }
  void flushOutput() {
    for (auto& hook : flushHooks_) hook();
  }

 private:
  std::vector<std::function<void()>> flushHooks_;
};

}  // namespace tolvo
