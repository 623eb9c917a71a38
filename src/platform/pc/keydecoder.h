// Turns the bytes a terminal sends for its keys into PC keys: characters as
// typed (UTF-8 back to code page 437), extended keys as 0 and a PC scan code.
//
// Where it differs from reading a terminal plainly: ESC and a letter (or a
// digit) in the same read are Alt plus that key; an ESC alone is 27 only once
// nothing followed it in time (expire()); every other escape sequence becomes
// an extended key (Home, End, function keys...) or is dropped whole, so no
// byte of a sequence ever reaches the door as a character.  DEL (what the
// Backspace key sends) is 8, as on the PC; Ctrl-@ is 0 and scan code 3.
//
// A default xterm sends Alt plus a key as the meta character 0x80 | key: in
// UTF-8 (Alt-h is U+00E8, C3 A8) or, on an 8-bit terminal, as the byte
// itself (0xE8).  A byte that begins no UTF-8 character, or a lead byte that
// nothing followed, is such an 8-bit character (Latin-1).  Unless the sysop
// is typing text (setTextEntry), a meta letter or digit is Alt plus it;
// otherwise, and for any other meta character, it is the character, as its
// code page 437 byte when it has one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvo {

class KeyDecoder {
 public:
  // One read's worth of bytes; the keys decoded are appended to out.
  void feed(std::string_view bytes, std::string& out);
  // Nothing more arrived in time: ends a pending ESC or sequence.
  void expire(std::string& out);
  // A sequence has begun and waits for its rest (or for expire()).
  bool pending() const { return state_ != State::Ground; }
  // While on, a meta character is the letter it shows (è), not Alt-H.
  void setTextEntry(bool on) { textEntry_ = on; }

 private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };

  void ground(uint8_t b, std::string& out);
  void escape(uint8_t b, std::string& out);
  void csi(uint8_t b, std::string& out);
  void ss3(uint8_t b, std::string& out);
  void linuxFunction(uint8_t b, std::string& out);
  void utf8(uint8_t b, std::string& out);
  void finishCsi(uint8_t final, std::string& out);
  void character(char32_t codePoint, std::string& out);

  State state_ = State::Ground;
  // The ESC came in this read (so a following letter is Alt plus it).
  bool escThisRead_ = false;
  // The sequence's ESC came in an earlier read than the byte after it.
  bool escEarlier_ = false;
  std::string params_;  // CSI parameter bytes, at most kMaxParams
  bool paramsOverflow_ = false;
  char32_t codePoint_ = 0;
  int utf8Left_ = 0;
  uint8_t lead_ = 0;          // the UTF-8 lead byte, while no continuation came
  bool continued_ = false;    // a continuation byte followed it
  bool textEntry_ = false;

  static constexpr size_t kMaxParams = 16;
};

}  // namespace tolvo
