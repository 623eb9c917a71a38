// The viewer's screen filter on any bytes.  Beyond the sanitizers: what
// comes out is only what the door's renderer draws, checked by a reader of
// its own (text, the bell, UTF-8 glyphs of code page 437, the allowed CSI
// forms, each whole); it is never longer than what went in; it passes the
// filter again unchanged; and pieces read as one.
#include <string>
#include <vector>

#include "fuzzinput.h"
#include "platform/line/screenfilter.h"
#include "platform/pc/cp437.h"

namespace tolvo {
namespace {

using fuzz::check;

std::string filtered(const std::vector<std::string_view>& parts) {
  ScreenFilter filter;
  std::string out;
  for (std::string_view p : parts) filter.feed(p, out);
  return out;
}

bool glyph(char32_t cp) {
  for (int b = 0; b < 256; ++b)
    if (cp437ToUnicode(static_cast<uint8_t>(b)) == cp) return true;
  return false;
}

// The length of the item at the front of s that may reach a terminal, 0
// for none.
size_t drawnItem(std::string_view s) {
  auto b = static_cast<uint8_t>(s[0]);
  if ((b >= 0x20 && b < 0x7F) || b == 0x07) return 1;
  if (b == 0x1B) {
    if (s.size() < 3 || s[1] != '[') return 0;
    for (size_t i = 2; i < s.size(); ++i) {
      char c = s[i];
      if ((c >= '0' && c <= '9') || c == ';' || (c == '?' && i == 2)) continue;
      std::string_view params = s.substr(2, i - 2);
      bool isPrivate = !params.empty() && params[0] == '?';
      if (isPrivate) return params == "?25" && (c == 'h' || c == 'l') ? i + 1 : 0;
      return c == 'm' || c == 'H' || c == 'J' || c == 'K' ? i + 1 : 0;
    }
    return 0;
  }
  size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || s.size() < len) return 0;
  char32_t cp = b & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    auto c = static_cast<uint8_t>(s[i]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  std::string again;
  appendUtf8(again, cp);
  return again == s.substr(0, len) && glyph(cp) ? len : 0;
}

bool onlyDrawnItems(std::string_view s) {
  while (!s.empty()) {
    size_t n = drawnItem(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

}  // namespace
}  // namespace tolvo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvo;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string out = filtered({in});
  check(out.size() <= size, "the filter never adds bytes");
  check(onlyDrawnItems(out), "only what the renderer draws comes out");
  check(filtered({out}) == out, "what came out passes again unchanged");
  check(filtered(fuzz::pieces(in, fuzz::seedOf(in), 7)) == out, "pieces read as one");
  check(filtered(fuzz::pieces(in, 1, 1)) == out, "byte by byte reads as one");
  return 0;
}
