// Code page 437 as the PC draws it, in Unicode: the control range shows its
// glyphs (0x01 a smiling face, 0x1B an arrow) because the text screen prints
// every byte it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvo {

char32_t cp437ToUnicode(uint8_t ch);
// The byte 0x80-0xFF whose glyph is this code point (ASCII maps to itself).
std::optional<uint8_t> unicodeToCp437(char32_t cp);
void appendUtf8(std::string& out, char32_t cp);

}  // namespace tolvo
