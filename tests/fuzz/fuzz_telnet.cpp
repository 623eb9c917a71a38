// The telnet filter on any bytes.  Beyond the sanitizers: the encoder
// doubles each 0xFF and nothing else; decoding what was encoded gives the
// data back (CR NUL and CR LF being one CR, as telnet sends a line end);
// decoding in pieces gives what one piece gives; and decoding never makes
// more bytes than it was given.
#include <span>
#include <vector>

#include "fuzzinput.h"
#include "platform/line/telnet.h"

namespace tolvo {
namespace {

using fuzz::check;
using Bytes = std::vector<uint8_t>;

Bytes decode(std::span<const uint8_t> in, const std::vector<std::string_view>& parts) {
  TelnetFilter filter;
  Bytes out;
  if (parts.empty()) filter.decode(in, out);
  for (std::string_view p : parts)
    filter.decode({reinterpret_cast<const uint8_t*>(p.data()), p.size()}, out);
  return out;
}

// What the caller's data reads as after the line: each CR takes a NUL or LF
// right after it with it.
Bytes lineEndsAsCr(std::span<const uint8_t> data) {
  Bytes out;
  for (size_t i = 0; i < data.size(); ++i) {
    out.push_back(data[i]);
    if (data[i] == '\r' && i + 1 < data.size() && (data[i + 1] == 0 || data[i + 1] == '\n')) ++i;
  }
  return out;
}

}  // namespace
}  // namespace tolvo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvo;
  std::span<const uint8_t> in(data, size);
  Bytes encoded;
  TelnetFilter::encode(in, encoded);
  size_t iacs = 0;
  for (uint8_t b : in) iacs += b == 0xFF;
  check(encoded.size() == size + iacs, "only 0xFF is doubled");
  check(decode(encoded, {}) == lineEndsAsCr(in), "decode of encode gives the data back");

  Bytes whole = decode(in, {});
  check(whole.size() <= size, "decoding never adds bytes");
  std::string_view view(reinterpret_cast<const char*>(data), size);
  check(decode(in, fuzz::pieces(view, fuzz::seedOf(view), 7)) == whole, "pieces read as one");
  check(decode(in, fuzz::pieces(view, 1, 1)) == whole, "byte by byte reads as one");
  return 0;
}
