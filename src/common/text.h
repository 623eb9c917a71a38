// Texts are byte strings in code page 437; these are the conversions every
// reader of text shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvo {

// Blanks skipped, optional sign, then decimal digits or "$" and hex digits;
// 0 for anything else, trailing blanks included, or outside 32 bits.
int32_t textToNumber(std::string_view text);

// a-z to A-Z; every other byte unchanged.
std::string upperCase(std::string_view text);
inline char upperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// n copies of a character, or of a text; empty when n is 0 or less.
std::string repeatChar(int n, char c);
std::string repeatText(int n, std::string_view text);

// A name (the caller's, the sysop's, a board's) or a score file's text as it
// is shown or sent: every byte below 0x20 and DEL becomes a blank, so such
// text never acts on a terminal.  Where it is kept (the score file, the flag
// file) its bytes stay as they came.
std::string printable(std::string_view text);
// The same, added to out without a string of its own.
void appendPrintable(std::string& out, std::string_view text);
char printableChar(char c);

// The first max bytes of text: a value longer than its field is cut.
inline std::string cutTo(std::string_view text, size_t max) {
  return std::string(text.substr(0, max));
}

}  // namespace tolvo
