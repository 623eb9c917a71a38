/*
 * Rebuilds the number by arithmetic, so the machine's own floating-point layout does not matter.
 */
#include "dropfiles/mbf.h"

#include <cmath>

namespace tolvo {

double mbfToReal(std::span<const uint8_t, 4> bytes) {
  int exponent = bytes[3];
  if (exponent == 0) return 0.0;
  uint32_t fraction = bytes[0] | (bytes[1] << 8) | ((bytes[2] & 0x7Fu) << 16);
  // Bytes 00 00 20 83 (hex) give (1 + 0.25) * 2^2 = 5.
  double value = std::ldexp(1.0 + std::ldexp(fraction, -23), exponent - 129);
  if (bytes[2] & 0x80) value = -value;
  return std::trunc(value);
}

}  // namespace tolvo
