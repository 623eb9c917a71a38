// Code page 437, the PC's character set, to UTF-8 for a Linux terminal.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

// Bytes 0x80 to 0xFF become their PC glyphs.  With controlGlyphs the bytes
// 0x01 to 0x1F and 0x7F do too (as a screen cell shows them; NUL shows as a
// blank); without it they stay the ASCII control characters they are.
std::string cp437ToUtf8(std::string_view text, bool controlGlyphs);

}  // namespace tolvo
