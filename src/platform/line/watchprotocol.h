// The wire between a door and tolvo-watch, the sysop's viewer, over the
// node's Unix socket.
//
// Door to viewer: one line first (CR LF), then, for an attached watcher, the
// local screen as terminal bytes (what the door's renderer draws, UTF-8 with
// colours) until the door closes:
//   TOLVO1 WATCH <node> <minutes left> <caller>   the screen follows
//   TOLVO1 BUSY <node> <minutes left> <caller>    "Node <n> already watched", then closed
//   TOLVO1 DENY <node>                             why, then closed
// Viewer to door: frames of a type byte, a length of two bytes (high first)
// and that many bytes:
//   'K'  one burst of key bytes as the viewer's terminal sent them, ended by
//        a pause; the door decodes each frame as one read of a keyboard, so
//        an ESC at its end is the Escape key
//   'Z'  the viewer's terminal size: columns, rows, two bytes each
// A frame of a type the door does not know is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

enum class WatchAnswer : uint8_t { Watch, Busy, Deny };

struct WatchGreeting {
  WatchAnswer answer = WatchAnswer::Watch;
  int node = 0;
  int minutesLeft = 0;  // not sent with Deny
  std::string caller;   // code page 437; not sent with Deny
  bool operator==(const WatchGreeting&) const = default;
};

// The door's first line, CR LF included; control bytes of the name become
// blanks and the name is cut to kMaxCaller.
std::string greetingLine(const WatchGreeting& greeting);
// A first line, with or without its line end; nothing when it is none.
std::optional<WatchGreeting> parseGreeting(std::string_view line);
// The line a refused viewer gets after the greeting ("Node 2 already
// watched"), CR LF included; empty for Watch.
std::string refusalLine(const WatchGreeting& greeting);

inline constexpr size_t kMaxGreetingLine = 200;
inline constexpr size_t kMaxCaller = 64;
inline constexpr size_t kMaxKeyFrame = 512;  // bytes of one 'K' frame
inline constexpr size_t kMaxFrame = 1024;    // of a frame of any type

// Frames of the viewer's stream; bytes past kMaxKeyFrame belong in the next.
std::string keyFrame(std::string_view keyBytes);
std::string sizeFrame(int columns, int rows);

// What the frames of a viewer carry, as they are taken apart.
class WatchFrameSink {
 public:
  virtual ~WatchFrameSink() = default;
  virtual void keys(std::string_view burst) = 0;
  virtual void size(int columns, int rows) = 0;
};

// The door's reader of the viewer's stream, fed as the bytes arrive.  A
// length past the bounds breaks the stream for good: the door then drops
// the watcher.
class WatchFrameReader {
 public:
  // False once the stream is broken.
  bool feed(std::string_view bytes, WatchFrameSink& sink);
  bool broken() const { return state_ == State::Broken; }

 private:
  enum class State { Type, LengthHigh, LengthLow, Payload, Broken };
  void startPayload(WatchFrameSink& sink);
  void finish(WatchFrameSink& sink);

  State state_ = State::Type;
  uint8_t type_ = 0;
  size_t length_ = 0;
  std::string payload_;  // at most kMaxFrame
};

// The door's answer line, as it arrives in pieces.
class WatchLineReader {
 public:
  // Takes bytes up to and including the line's LF; gives how many it took,
  // so that what follows (the screen) stays with the caller.
  size_t feed(std::string_view bytes);
  bool complete() const { return state_ == State::Complete; }
  // The line ran past kMaxGreetingLine: this is no door.
  bool tooLong() const { return state_ == State::TooLong; }
  // The line without its CR LF.
  const std::string& line() const { return line_; }
  // Ready for the next line.
  void clear();

 private:
  enum class State { Reading, Complete, TooLong };
  State state_ = State::Reading;
  std::string line_;
};

// The viewer's own key, Ctrl-] then q, taken out of what the sysop types.
// Ctrl-] then any other key sends that key; Ctrl-] twice sends one Ctrl-].
class LeaveKeys {
 public:
  static constexpr char kEscape = 0x1D;  // Ctrl-]

  // The bytes for the door; once Ctrl-] q was typed, nothing more.
  std::string feed(std::string_view typed);
  bool left() const { return state_ == State::Left; }

 private:
  enum class State { Typing, Escaped, Left };
  State state_ = State::Typing;
};

}  // namespace tolvo
