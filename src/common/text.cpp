/*
 * Conversions that work byte by byte with plain ASCII comparisons, so no locale affects them and
 * bytes from 0x80 up pass through. The number parser rejects bad input by returning 0, which
 * callers cannot tell from a real zero.
 */
#include "common/text.h"

namespace tolvo {

namespace {
int digitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  // Letters are valued before the base is known to allow them: 'A' gives 10, which passes in base
  // 16 but becomes -1 in base 10.
  return v < base ? v : -1;
}
}  // namespace

int32_t textToNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    int d = digitValue(text[i], base);
    if (d < 0) return 0;
    value = value * base + d;
    // Stops long digit strings early: value is at most 2^32 before each multiplication, so the
    // 64-bit sum cannot overflow.
    if (value > int64_t{1} << 32) return 0;
  }
  if (negative) value = -value;
  // Tested after the sign is applied, so -2147483648 is accepted while 2147483648 and "$FFFFFFFF"
  // give 0.
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperChar(c);
  return out;
}

// The cast matters where char is signed: without it bytes from 0x80 up would compare as negative
// and be blanked.
char printableChar(char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7F ? ' ' : c; }

std::string printable(std::string_view text) {
  std::string out;
  appendPrintable(out, text);
  return out;
}

void appendPrintable(std::string& out, std::string_view text) {
  for (char c : text) out += printableChar(c);
}

std::string repeatChar(int n, char c) { return n > 0 ? std::string(static_cast<size_t>(n), c) : ""; }

std::string repeatText(int n, std::string_view text) {
  std::string out;
  if (n > 0) out.reserve(static_cast<size_t>(n) * text.size());
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

}  // namespace tolvo
