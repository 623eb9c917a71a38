/*
 * Feeds bytes as a terminal sends them to a KeyDecoder and checks the PC keys it gives: one byte
 * for a plain key, a zero byte and a scan code for an extended one. A table holds the reads and
 * the keys expected; one test runs each row through a fresh decoder and then expires what is still
 * held, and repeats the rows marked anySplit with their bytes cut at every place. The other test
 * watches pending() in the middle of a sequence.
 */
#include "platform/pc/keydecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvo {
namespace {

using namespace std::string_literals;

// The s suffix is needed: a plain "\0" is a pointer, and adding a char to it would move the
// pointer instead of joining text. ext(72) is the two bytes 0x00 0x48.
std::string ext(int scanCode) { return "\0"s + static_cast<char>(scanCode); }

std::string decode(const std::vector<std::string>& reads, bool textEntry = false) {
  KeyDecoder decoder;
  decoder.setTextEntry(textEntry);
  std::string keys;
  // One feed() per read, because where a read ends can decide the key: ESC and b together are
  // Alt-B, while ESC and a later x are two keys.
  for (const std::string& r : reads) decoder.feed(r, keys);
  // Settles whatever was held for more bytes: a lone ESC comes out as 27, while ESC [ from a
  // single read is dropped.
  decoder.expire(keys);  // nothing more arrives
  EXPECT_FALSE(decoder.pending());
  return keys;
}

struct Case {
  const char* name;
  std::vector<std::string> reads;
  std::string keys;
  // The same keys whether the bytes come in one read, in two split
  // anywhere, or a byte at a time.
  bool anySplit;
  // The same bytes can mean different keys by this flag: C3 A4 is 0x84 with it and Alt-D, ext(32),
  // without.
  bool textEntry = false;  // the sysop is typing text (chat, a name)
};

// Some literals are in two parts, as "\x1b" "b", because a hex escape takes in every hex digit
// after it. The meta rows work on the decoded character: C3 A8 is U+00E8, which is 0x80 | 'h', so
// Alt-H, ext(35). The huge key number is 2^32 times a million, plus 3; cut to 32 bits it would be
// 3 and come out as Delete, ext(83), instead of nothing.
const Case kCases[] = {
    {"letters as typed", {"abc"}, "abc", true},
    {"Enter is CR and Ctrl-C, Ctrl-S, Ctrl-Z are keys", {"\r\x03\x13\x1a"}, "\r\x03\x13\x1a", true},
    {"the Backspace key's DEL is 8", {"\x7f"}, "\b", true},
    {"Ctrl-@ is 0 and scan code 3", {"\0"s}, ext(3), true},
    {"ESC [ A is up", {"\x1b[A"}, ext(72), true},
    {"ESC [ B is down", {"\x1b[B"}, ext(80), true},
    {"ESC [ C is right", {"\x1b[C"}, ext(77), true},
    {"ESC [ D is left", {"\x1b[D"}, ext(75), true},
    {"ESC O A is up", {"\x1bOA"}, ext(72), true},
    {"ESC O D is left", {"\x1bOD"}, ext(75), true},
    {"Ctrl plus right is still right", {"\x1b[1;5C"}, ext(77), true},
    {"keys around an arrow", {"a\x1b[Bb"}, "a" + ext(80) + "b", true},
    {"a lone ESC is 27 once nothing follows", {"\x1b"}, "\x1b", true},
    {"ESC then a letter in a later read is two keys", {"\x1b", "x"}, "\x1bx", false},
    {"ESC and b in one read is Alt-B", {"\x1b" "b"}, ext(48), false},
    {"Alt with a capital letter is the same key", {"\x1b" "A"}, ext(30), false},
    {"ESC and O alone in one read is Alt-O", {"\x1bO"}, ext(24), false},
    {"ESC then a later O alone is two keys", {"\x1b", "O"}, "\x1bO", false},
    {"ESC then a later [ alone is two keys", {"\x1b", "["}, "\x1b[", false},
    {"Alt-1 is scan code 120", {"\x1b" "1"}, ext(120), false},
    {"Alt-0 is scan code 129", {"\x1b" "0"}, ext(129), false},
    {"Alt with punctuation is dropped", {"\x1b,"}, "", false},
    {"two ESCs in one read are two keys", {"\x1b\x1b"}, "\x1b\x1b", true},
    {"F1 from an xterm", {"\x1bOP"}, ext(59), true},
    {"F1 from the Linux console", {"\x1b[[A"}, ext(59), true},
    {"F5", {"\x1b[15~"}, ext(63), true},
    {"F10", {"\x1b[21~"}, ext(68), true},
    {"F12", {"\x1b[24~"}, ext(134), true},
    {"Home", {"\x1b[H"}, ext(71), true},
    {"Home as VT220 sends it", {"\x1b[1~"}, ext(71), true},
    {"End", {"\x1b[F"}, ext(79), true},
    {"Delete", {"\x1b[3~"}, ext(83), true},
    {"Page Down", {"\x1b[6~"}, ext(81), true},
    {"Shift-Tab", {"\x1b[Z"}, ext(15), true},
    {"an unknown key sequence is dropped whole", {"\x1b[99~x"}, "x", true},
    {"a terminal's report is dropped whole", {"\x1b[?1;2c"}, "", true},
    {"a sequence with intermediates is dropped whole", {"\x1b[1 q"}, "", true},
    {"a key number beyond every key is dropped, however large",
     {"\x1b[4294967296000003~"}, "", true},
    {"overlong parameters are dropped whole", {"\x1b[" + std::string(40, '1') + "A"}, "", true},
    {"ESC [ alone in one read is dropped", {"\x1b["}, "", false},
    {"a control cuts a sequence off and counts", {"\x1b[1\r"}, "\r", true},
    {"an ESC inside a sequence starts a new one", {"\x1b[1\x1b[B"}, ext(80), true},
    {"UTF-8 a-umlaut typed as text is code page 437's 0x84", {"\xC3\xA4"}, "\x84", true, true},
    {"UTF-8 pound sign is 0x9C", {"\xC2\xA3"}, "\x9C", true},
    {"a character code page 437 lacks is dropped", {"\xE2\x82\xAC" "e"}, "e", true},
    {"a four-byte character is dropped", {"\xF0\x9F\x98\x80"}, "", true},
    {"a character broken after its lead is dropped, the next byte kept", {"\xE2\x82x"}, "x", true},
    {"a stray continuation byte is dropped", {"\xA4y"}, "y", true},
    // A default xterm's Alt: the meta character 0x80 | key, in UTF-8 or as
    // an 8-bit terminal's byte.
    {"xterm's Alt-h in UTF-8 (U+00E8) is Alt-H", {"\xC3\xA8"}, ext(35), true},
    {"Alt-Shift-h (U+00C8) is Alt-H too", {"\xC3\x88"}, ext(35), true},
    {"a-umlaut outside text is Alt-D", {"\xC3\xA4"}, ext(32), true},
    {"Alt-1 as a meta character (U+00B1) is scan code 120", {"\xC2\xB1"}, ext(120), true},
    {"an 8-bit terminal's Alt-h (0xE8) once nothing follows", {"\xE8"}, ext(35), true},
    {"an 8-bit Alt-h with a key after it", {"\xE8x"}, ext(35) + "x", true},
    {"two 8-bit Alt keys in one read", {"\xE8\xE1"}, ext(35) + ext(30), true},
    {"an 8-bit Alt-u (0xF5, which begins no UTF-8 character)", {"\xF5"}, ext(22), true},
    {"an 8-bit Alt-1 (0xB1)", {"\xB1"}, ext(120), true},
    {"a lead byte alone is an 8-bit one: 0xC3 is Alt-C", {"\xC3x"}, ext(46) + "x", true},
    {"a meta mark that is no letter is the character (the pound sign)", {"\xC2\xA3"}, "\x9C", true},
    {"while typing text, e-grave is the letter", {"\xC3\xA8"}, "\x8A", true, true},
    {"while typing text, an 8-bit e-acute is the letter", {"\xE9"}, "\x82", true, true},
    {"while typing text, an 8-bit character code page 437 lacks is dropped", {"\xC3x"}, "x", true,
     true},
    {"while typing text, ESC and b is still Alt-B", {"\x1b" "b"}, ext(48), false, true},
};

TEST(KeyDecoder, TerminalBytesToPcKeys) {
  for (const Case& c : kCases) {
    EXPECT_EQ(decode(c.reads, c.textEntry), c.keys) << c.name;
    // Rows that depend on what shared a read with ESC stop here, since another split may rightly
    // give other keys.
    if (!c.anySplit) continue;
    std::string whole;
    std::vector<std::string> bytes;
    for (const std::string& r : c.reads) whole += r;
    // Builds each string from a count and a char, so a zero byte stays a one-byte read.
    for (char b : whole) bytes.emplace_back(1, b);
    // Starts at 1 so that neither part is empty: ESC [ A is cut after one byte and after two, and
    // a one-byte row isn't cut at all.
    for (size_t at = 1; at < whole.size(); ++at)
      EXPECT_EQ(decode({whole.substr(0, at), whole.substr(at)}, c.textEntry), c.keys)
          << c.name << ", split at " << at;
    // ESC, [ and A in three reads must still be up, though ESC and a later [ with nothing after
    // are two keys, so the decoder can't settle the [ as it arrives.
    EXPECT_EQ(decode(bytes, c.textEntry), c.keys) << c.name << ", a byte at a time";
  }
}

// Never calls expire(), so the final byte alone has to complete the key and clear the waiting
// state. The last check also shows that the first feed put nothing into keys.
TEST(KeyDecoder, PendingOnlyWhileASequenceWaits) {
  KeyDecoder decoder;
  std::string keys;
  decoder.feed("\x1b[", keys);
  EXPECT_TRUE(decoder.pending());
  decoder.feed("A", keys);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(keys, ext(72));
}

}  // namespace
}  // namespace tolvo
