// The sysop's key decoder on any bytes.  Beyond the sanitizers: the keys
// come out well formed (every 0 followed by its scan code) and bounded;
// after expire() nothing is pending; reads split where no sequence is open
// give the same keys as one read; plain typing (no ESC, no byte from 0x80
// up) comes through as typed, DEL as Backspace and NUL as Ctrl-@; and while
// the sysop types text no meta character becomes an Alt key.
#include <string>
#include <vector>

#include "fuzzinput.h"
#include "platform/pc/keydecoder.h"

namespace tolvo {
namespace {

using fuzz::check;

std::string decodeWhole(std::string_view bytes, bool textEntry = false) {
  KeyDecoder d;
  d.setTextEntry(textEntry);
  std::string out;
  d.feed(bytes, out);
  d.expire(out);
  check(!d.pending(), "nothing pending after expire");
  return out;
}

void checkWellFormed(const std::string& keys, size_t inputSize) {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == '\0') {
      check(i + 1 < keys.size() && keys[i + 1] != '\0', "an extended key has its scan code");
      ++i;
    }
  check(keys.size() <= 2 * inputSize + 2, "at most one key per byte");
}

// A few places to split, kept where a read of everything before them
// leaves no sequence open.
std::vector<size_t> quietSplits(std::string_view bytes, uint32_t seed) {
  std::vector<size_t> splits;
  uint32_t x = seed | 1;
  for (int n = 0; n < 6 && !bytes.empty(); ++n) {
    x = x * 1103515245u + 12345u;
    size_t at = (x >> 8) % bytes.size();
    KeyDecoder probe;
    std::string ignored;
    probe.feed(bytes.substr(0, at), ignored);
    if (!probe.pending()) splits.push_back(at);
  }
  std::sort(splits.begin(), splits.end());
  splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
  return splits;
}

std::string decodeSplit(std::string_view bytes, const std::vector<size_t>& splits) {
  KeyDecoder d;
  std::string out;
  size_t from = 0;
  for (size_t at : splits) {
    d.feed(bytes.substr(from, at - from), out);
    from = at;
  }
  d.feed(bytes.substr(from), out);
  d.expire(out);
  return out;
}

void checkPlainTyping(std::string_view bytes) {
  std::string typed, expected;
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    if (b == 0x1b || b >= 0x80) continue;
    typed += c;
    if (b == 0x7f)
      expected += '\b';
    else if (b == 0)
      expected += std::string("\0\x03", 2);
    else
      expected += c;
  }
  check(decodeWhole(typed) == expected, "plain typing comes through as typed");
}

}  // namespace
}  // namespace tolvo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvo;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string keys = decodeWhole(bytes);
  checkWellFormed(keys, bytes.size());
  check(decodeSplit(bytes, quietSplits(bytes, fuzz::seedOf(bytes))) == keys,
        "reads split between sequences give the same keys");
  checkPlainTyping(bytes);
  // While the sysop types text, a meta character is a letter: without ESC
  // or NUL no extended key comes out, however the bytes from 0x80 up run.
  std::string typed = decodeWhole(bytes, true);
  checkWellFormed(typed, bytes.size());
  if (bytes.find('\x1b') == std::string_view::npos && bytes.find('\0') == std::string_view::npos)
    check(typed.find('\0') == std::string::npos, "text entry makes no Alt key of a meta character");
  return 0;
}
