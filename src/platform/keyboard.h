// The sysop's local keyboard as PC keys: characters as typed; an extended key
// (arrows, Alt-letters) as a 0 followed by its PC scan code, the scan code
// being waiting as soon as the 0 has been read.
#pragma once

#include <cstdint>

namespace tolvo {

// Where a key was typed: at the door's own console, or at a watcher's
// (tolvo-watch), whose keys join the same queue.
enum class KeySource : uint8_t { Console, Watcher };

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool keyWaiting() = 0;
  // Only after keyWaiting(); gives 0 when nothing waits.
  virtual uint8_t readKey() = 0;
  // Where the key read last came from.
  virtual KeySource lastKeySource() const { return KeySource::Console; }
  // The sysop is typing text (chat, a name): a meta character a terminal
  // sends for Alt plus a key is then the letter it shows.
  virtual void setTextEntry(bool /*on*/) {}
};

// Text entry for as long as it lives.
class TextEntry {
 public:
  explicit TextEntry(Keyboard& keyboard) : keyboard_(keyboard) { keyboard_.setTextEntry(true); }
  ~TextEntry() { keyboard_.setTextEntry(false); }
  TextEntry(const TextEntry&) = delete;
  TextEntry& operator=(const TextEntry&) = delete;

 private:
  Keyboard& keyboard_;
};

// PC scan codes of the keys the door cares about.
namespace scan {
inline constexpr uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
// Scan code of Alt plus a letter (either case); 0 for anything else.
uint8_t altLetter(char letter);
}  // namespace scan

}  // namespace tolvo
