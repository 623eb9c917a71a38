// The sysop's view of a node from elsewhere: the door listens for one
// watcher at a time (tolvo-watch, run by the door's own user or root), who
// sees the local screen and types at the local keyboard for as long as it
// is attached.  The door decides where and whether to listen; the back end
// never waits on a watcher.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tolvo {

// Who is on the node, for a viewer that connects.
struct WatchStatus {
  int node = 0;
  std::string caller;  // code page 437
  int minutesLeft = 0;
};

enum class WatchOpen : uint8_t {
  Listening,
  HeldByLiveDoor,  // another running door answers at the path: it is left alone
  Foreign,         // another user's socket or link is there: nothing is made
  Failed,
};

class WatchPoint {
 public:
  virtual ~WatchPoint() = default;
  // Listens at path (DOS or Linux form; its last part is the door's own
  // name, taken as written), replacing a socket left by a door of this
  // user's that was killed; status answers each viewer that connects.  A
  // socket of another user's at the path is never taken for a door's, nor a
  // link of another user's on the way followed.
  virtual WatchOpen open(const std::string& path, std::function<WatchStatus()> status) = 0;
  // Why the last open gave Foreign: whose socket or link is in the way.
  virtual std::string whyForeign() const { return ""; }
  // The watcher's last frame, then the socket is gone.  Also done at every
  // end of the program.
  virtual void close() = 0;
};

}  // namespace tolvo
