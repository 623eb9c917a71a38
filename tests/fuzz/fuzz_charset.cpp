// The UTF-8 filters and the start-up probe on any bytes.  Beyond the
// sanitizers, for each: pieces give what one piece gives.  The encoder's
// output is strict UTF-8 (so never 0xFF, nothing a telnet line would take
// for a command) and never carries a tune's Ctrl-N; the decoder keeps every
// ASCII byte in order and makes no more bytes than it took; a code page 437
// glyph encoded and decoded again is itself; the probe passes on the
// caller's bytes in order, holding back only its replies.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fuzzinput.h"
#include "platform/line/charset.h"

namespace tolvo {
namespace {

using fuzz::check;
using Bytes = std::vector<uint8_t>;

std::span<const uint8_t> spanOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

template <typename Filter>
Bytes run(std::string_view in, const std::vector<std::string_view>& parts) {
  Filter f;
  Bytes out;
  if (parts.empty()) {
    if constexpr (requires { f.encode(spanOf(in), out); })
      f.encode(spanOf(in), out);
    else
      f.decode(spanOf(in), out);
  }
  for (std::string_view p : parts) {
    if constexpr (requires { f.encode(spanOf(p), out); })
      f.encode(spanOf(p), out);
    else
      f.decode(spanOf(p), out);
  }
  return out;
}

// Strict: shortest forms only, no surrogates, nothing past U+10FFFF.
bool strictUtf8(const Bytes& s) {
  for (size_t i = 0; i < s.size();) {
    uint8_t b = s[i];
    size_t n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
               : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
    for (size_t k = 1; k < n; ++k) {
      uint8_t c = s[i + k];
      if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return false;
    }
    i += n;
  }
  return true;
}

void checkEncoder(std::string_view in, const std::vector<std::string_view>& parts) {
  Bytes whole = run<Utf8Encoder>(in, {});
  check(strictUtf8(whole), "the encoder's output is strict UTF-8");
  for (uint8_t b : whole) check(b != 0x0E, "no tune goes to the caller");
  check(run<Utf8Encoder>(in, parts) == whole, "encoding in pieces");
  // Glyphs only (no controls, no ESC, no DEL): there and back again.
  std::string glyphs;
  for (char c : in) {
    auto b = static_cast<uint8_t>(c);
    if ((b >= 0x20 && b < 0x7F) || b >= 0x80) glyphs += c;
  }
  Bytes encoded = run<Utf8Encoder>(glyphs, {});
  Bytes back = run<Utf8Decoder>(
      std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()), {});
  check(back == Bytes(glyphs.begin(), glyphs.end()), "a glyph encoded and decoded is itself");
}

void checkDecoder(std::string_view in, const std::vector<std::string_view>& parts) {
  Bytes whole = run<Utf8Decoder>(in, {});
  check(whole.size() <= in.size(), "the decoder adds no bytes");
  Bytes asciiIn, asciiOut;
  for (char c : in)
    if (static_cast<uint8_t>(c) < 0x80) asciiIn.push_back(static_cast<uint8_t>(c));
  for (uint8_t b : whole)
    if (b < 0x80) asciiOut.push_back(b);
  check(asciiIn == asciiOut, "every ASCII byte comes through in order");
  check(run<Utf8Decoder>(in, parts) == whole, "decoding in pieces");
}

struct Probed {
  Bytes passOn;
  std::optional<Charset> result;
  std::optional<int> row;
  int replies = 0;
  bool operator==(const Probed&) const = default;
};

Probed probe(std::string_view in, const std::vector<std::string_view>& parts) {
  CharsetProbe p;
  Probed out;
  if (parts.empty()) p.feed(spanOf(in), out.passOn);
  for (std::string_view s : parts) p.feed(spanOf(s), out.passOn);
  p.flush(out.passOn);
  out.result = p.result();
  out.row = p.answeredRow();
  out.replies = p.replies();
  return out;
}

void checkProbe(std::string_view in, const std::vector<std::string_view>& parts) {
  Probed whole = probe(in, {});
  check(probe(in, parts) == whole, "the probe in pieces");
  size_t j = 0;
  for (size_t i = 0; i < in.size() && j < whole.passOn.size(); ++i)
    if (static_cast<uint8_t>(in[i]) == whole.passOn[j]) ++j;
  check(j == whole.passOn.size(), "the probe passes on the caller's bytes in order");
  if (whole.passOn.size() < in.size()) check(whole.replies > 0, "only a reply is held back");
  check(whole.result.has_value() == (whole.replies == 2), "the second reply answers the charset");
}

}  // namespace
}  // namespace tolvo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvo;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts = fuzz::pieces(in, fuzz::seedOf(in), 9);
  checkEncoder(in, parts);
  checkDecoder(in, parts);
  checkProbe(in, parts);
  return 0;
}
