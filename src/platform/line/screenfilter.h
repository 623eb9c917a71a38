// What tolvo-watch passes on to the sysop's terminal of the bytes a door
// sends: only what the door's renderer draws (platform/linux/renderer.h),
// each item whole:
//   printable ASCII, and UTF-8 characters from U+00A0 on (no C1 control)
//   BEL
//   ESC [ <digits and ;> m, H, J or K   colours, cursor position, erase
//   ESC [ ? 25 h and ESC [ ? 25 l       cursor shown and hidden
// Everything else is dropped, whole: other control bytes, C1 controls,
// malformed UTF-8, every other escape sequence, and OSC, DCS, SOS, PM and
// APC strings with all they hold up to their end (ST or BEL).  So even a
// door gone wrong, or a socket that is no door's, cannot set a clipboard
// or a title, or leave the terminal in a state that changes what follows:
// after every item the terminal is back where it started.
//
// Explicit states, fed in pieces of any size: pieces give what the whole
// gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvo {

class ScreenFilter {
 public:
  // Appends to out what of bytes may reach the terminal.
  void feed(std::string_view bytes, std::string& out);

  // A control sequence longer than this is no renderer's: dropped.
  static constexpr size_t kMaxSequence = 24;

 private:
  enum class State : uint8_t {
    Ground,
    Utf8,        // a character's lead byte seen, continuation bytes to come
    Escape,      // after ESC
    EscapeSkip,  // after ESC and an intermediate byte: dropped to its final
    Csi,         // after ESC [: held until the final byte tells
    CsiSkip,     // a CSI that cannot pass: dropped to its final byte
    String,      // an OSC, DCS, SOS, PM or APC string: dropped to its end
    StringEscape,  // ESC inside a string: ST if a backslash follows
  };
  void ground(uint8_t b, std::string& out);
  void escape(uint8_t b, std::string& out);
  void utf8(uint8_t b, std::string& out);
  void csi(uint8_t b, std::string& out);
  // The held CSI with its final byte, if the renderer makes such.
  bool allowedCsi(uint8_t final) const;

  State state_ = State::Ground;
  std::string held_;  // the item being checked: at most kMaxSequence bytes
  size_t utf8Left_ = 0;
};

}  // namespace tolvo
