// The caller's character set, and the filters that let a UTF-8 terminal show
// the door's code page 437 output and type back into it.  They sit in the
// caller's line at the host end; no I/O here.
//
// Where the output filter departs from passing bytes through, it follows the
// door's own reading of its output (the local ANSI emulator), so the caller
// sees what the sysop sees:
// - form feed clears the screen, so it goes out as ESC [2J ESC [H;
// - bytes 0x80 to 0xFF, DEL and every control but NUL, BEL, BS, TAB, LF, CR,
//   form feed and ESC are glyphs, each one UTF-8 character one column wide;
// - ESC [ M ... Ctrl-N is a tune for the speaker: never sent;
// - a sequence is held until its final byte and sent whole: a CR inside
//   drops it, an ESC inside starts a new one, form feed and tab act at once,
//   other controls and bytes from 0x7F up are left out of it, and Ctrl-N
//   ends it as a tune;
// - ESC followed by anything but "[" shows the ESC glyph and swallows that
//   byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/hostlink.h"

namespace tolvo {

// Door output (code page 437 and ANSI) to the caller's UTF-8 terminal.
class Utf8Encoder {
 public:
  // Appends to out what the terminal is sent for in; a sequence cut by the
  // end of in waits for the next call.
  void encode(std::span<const uint8_t> in, std::vector<uint8_t>& out);

  // Bytes after the ESC a sequence may take, final byte included; past it
  // the sequence is dropped and the bytes after it go out as text.
  static constexpr size_t kMaxSequence = 255;

 private:
  enum class State : uint8_t { Ground, Escape, Bracket, Csi, Music };

  size_t ground(std::span<const uint8_t> in, std::vector<uint8_t>& out);
  static size_t wholeSequence(std::span<const uint8_t> in);
  void startEscape();
  void sequenceByte(uint8_t b, std::vector<uint8_t>& out);
  void escapeByte(uint8_t b, std::vector<uint8_t>& out);
  void afterBracket(uint8_t b, std::vector<uint8_t>& out);
  void csiByte(uint8_t b, std::vector<uint8_t>& out);

  State state_ = State::Ground;
  size_t length_ = 0;  // bytes after the ESC so far
  size_t held_ = 0;    // ESC, "[" and the parameters in heldBytes_
  uint8_t heldBytes_[kMaxSequence + 1] = {};
};

// The caller's UTF-8 typing to the code page 437 bytes the door reads.  A
// character with a code page 437 glyph in 0x80-0xFF becomes that byte; any
// other is dropped, the control-range glyphs too (the door would read them
// as keys: the note glyph is CR, the left arrow ESC).  Broken, overlong and
// surrogate sequences are dropped; the byte that broke one is read afresh.
class Utf8Decoder {
 public:
  // A character cut by the end of in waits for its rest.
  void decode(std::span<const uint8_t> in, std::vector<uint8_t>& out);

 private:
  enum class State : uint8_t { Ground, Tail };

  void ground(uint8_t b, std::vector<uint8_t>& out);

  State state_ = State::Ground;
  uint8_t left_ = 0;            // continuation bytes still to come
  uint8_t low_ = 0, high_ = 0;  // range of the next one
  char32_t codePoint_ = 0;
};

// At start-up the door asks the terminal two things.  First a form feed and
// a cursor position request: a terminal on which a form feed clears the
// screen answers row 1; an xterm-class one takes it for a line feed and
// answers another row (a BBS that passes the form feed on unchanged while
// it translates the rest, as ENiGMA½ does, leaves the door to clear with
// ESC[2J ESC[H).  Then a CR, one three-byte UTF-8 character and another
// request: a terminal that draws the character as one glyph answers column
// 2: UTF-8.  One that answers another column drew bytes as glyphs, and one
// that does not answer at all is an ANSI-BBS terminal: code page 437.
// question() and erase() go to the line as they are, past any filter.
class CharsetProbe {
 public:
  static std::string_view question();
  // Blanks over whatever the question drew, the cursor back in column 1.
  static std::string_view erase();
  static constexpr int kReplyWaitMs = 1500;

  // Takes every cursor position reply off the caller's input (the first one
  // answers the form feed, the second the character set) and passes every
  // other byte on, in order.  Bytes that may begin a reply are held until
  // they are known.
  void feed(std::span<const uint8_t> in, std::vector<uint8_t>& passOn);
  // The wait is over: bytes held for a reply that did not complete are
  // passed on.
  void flush(std::vector<uint8_t>& passOn);

  // Both questions answered, or not.
  std::optional<Charset> result() const { return result_; }
  // The column the second reply gave.
  std::optional<int> answeredColumn() const { return answered_; }
  // Code page 437 unless a reply said otherwise.
  Charset decide() const { return result_.value_or(Charset::Cp437); }
  // Whether the form feed cleared the screen, and the row the first reply
  // gave.
  std::optional<bool> formFeedClears() const {
    return row_ ? std::optional<bool>(*row_ == 1) : std::nullopt;
  }
  std::optional<int> answeredRow() const { return row_; }
  // 0, 1 or 2: the replies that answered a question.
  int replies() const { return replies_; }

  // Digits a row or column may have; past it the bytes are not a reply.
  static constexpr size_t kMaxDigits = 5;

 private:
  enum class State : uint8_t { Ground, Escape, Bracket, Row, Column };

  void ground(uint8_t b, std::vector<uint8_t>& passOn);
  void giveBack(uint8_t b, std::vector<uint8_t>& passOn);

  void replied();

  State state_ = State::Ground;
  size_t digits_ = 0;
  int rowRead_ = 0, column_ = 0;
  size_t held_ = 0;
  uint8_t heldBytes_[3 + 2 * kMaxDigits] = {};  // ESC [ row ; column
  int replies_ = 0;
  std::optional<int> row_;
  std::optional<Charset> result_;
  std::optional<int> answered_;
};

}  // namespace tolvo
