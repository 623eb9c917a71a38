// What the fuzz targets share: the input read as a few choices and the
// rest, pieces for feeding data in reads, and a broken invariant that stops
// the run loudly (libFuzzer keeps the input that did it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::fuzz {

inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  bool empty() const { return rest_.empty(); }
  // 0 once the input is used up.
  uint8_t byte() {
    if (rest_.empty()) return 0;
    auto b = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  std::string_view take(size_t n) {
    std::string_view s = rest_.substr(0, std::min(n, rest_.size()));
    rest_.remove_prefix(s.size());
    return s;
  }
  // The bytes before the next `end` (which is dropped), or all that is left.
  std::string_view upTo(char end) {
    size_t at = rest_.find(end);
    std::string_view s = rest_.substr(0, at);
    rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
    return s;
  }
  std::string_view rest() { return take(rest_.size()); }

 private:
  std::string_view rest_;
};

// The data cut into pieces of 1 to maxPiece bytes, lengths from a small
// generator seeded by the caller, so that a run repeats exactly.
inline std::vector<std::string_view> pieces(std::string_view data, uint32_t seed, size_t maxPiece) {
  std::vector<std::string_view> out;
  uint32_t x = seed | 1;
  for (size_t at = 0; at < data.size();) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    size_t n = std::min<size_t>(1 + x % maxPiece, data.size() - at);
    out.push_back(data.substr(at, n));
    at += n;
  }
  return out;
}

inline uint32_t seedOf(std::string_view data) {
  uint32_t h = 2166136261u;
  for (char c : data) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

// Every line end of a text file (CR LF, CR, LF) as LF: the same lines.
inline std::string lfLineEnds(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tolvo::fuzz
