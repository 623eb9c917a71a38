// The door's end of the watch socket: a Unix stream socket for the node,
// mode 0600, one watcher at a time, let in only with the door's own uid or
// root (SO_PEERCRED).  A socket of another user's at its name is left
// alone and none is made: it is no door's.  The watcher gets the local screen through a renderer
// of its own and its key bytes go through a key decoder of its own into the
// local keyboard's queue.  Nothing here blocks: a watcher too slow to take
// a frame has the frame dropped and gets a full redraw once it has room.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/renderer.h"
#include "platform/pc/keydecoder.h"
#include "platform/pc/screen.h"
#include "platform/waiter.h"
#include "platform/watch.h"
#include "platform/line/watchprotocol.h"

namespace tolvo {

class WatchServer : public WatchPoint, private WatchFrameSink {
 public:
  // screen: what the watcher sees; keys: where its decoded PC keys go;
  // waiter: the wait that the sockets wake.
  WatchServer(const TextScreen& screen, Waiter& waiter, std::function<void(std::string_view)> keys);
  ~WatchServer() override;
  WatchServer(const WatchServer&) = delete;
  WatchServer& operator=(const WatchServer&) = delete;

  WatchOpen open(const std::string& path, std::function<WatchStatus()> status) override;
  std::string whyForeign() const override { return why_; }
  void close() override;
  // The sysop is typing text: the watcher's meta characters are letters.
  void setTextEntry(bool on);

  // Before a wait: the watcher's terminal brought up to the screen, as far
  // as its socket takes it at once.
  void flush();
  // After a wait: viewers that connected are answered, the watcher's keys
  // taken in, and what it has room for sent.
  void service();

  bool listening() const { return listenFd_ >= 0; }
  bool watched() const { return watcherFd_ >= 0; }
  // Frames the watcher had no room for, each followed by a full redraw.
  unsigned framesDropped() const { return dropped_; }

  // Viewers answered in one wake at most; the rest wait for the next.
  static constexpr int kAcceptsPerWake = 8;

 private:
  void keys(std::string_view burst) override;
  void size(int columns, int rows) override;

  void acceptViewers();
  void answer(int fd);
  void attach(int fd, const std::string& greeting);
  void readWatcher();
  void sendPending();
  void dropWatcher();
  void stopListening();

  // Whether a socket is worth a look after a wait: only when that wait found
  // it readable, or always under a waiter that cannot tell.
  struct Readiness {
    bool reported = false;
    bool seen = true;
    bool take() { return !reported || std::exchange(seen, false); }
  };
  // Watches fd; what each wait sees there is noted in ready.
  void watchReadable(int fd, Readiness& ready);

  const TextScreen& screen_;
  Waiter& waiter_;
  std::function<void(std::string_view)> keys_;
  std::function<WatchStatus()> status_;

  int listenFd_ = -1;
  Readiness listenReady_;
  std::string why_;  // whose socket or link kept the last open from listening
  std::string path_;  // the socket file, as bound
  dev_t dev_ = 0;     // and which file that was, so only ours is removed
  ino_t ino_ = 0;

  int watcherFd_ = -1;
  Readiness watcherReady_;
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  bool textEntry_ = false;
  WatchFrameReader frames_;
  // The rest of one frame (at most the whole screen drawn once, about
  // 100 KB); the next frame is made only once it is gone.
  std::string pending_;
  size_t pendingAt_ = 0;
  bool outputWatched_ = false;
  unsigned dropped_ = 0;
};

}  // namespace tolvo
