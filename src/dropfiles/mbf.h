// Microsoft Binary Format single precision, as older BASIC-era BBS software
// writes its reals: 3 mantissa bytes low first (sign in the top bit of the
// third), then the exponent byte, biased by 129, 0 meaning the value 0.
#pragma once

#include <cstdint>
#include <span>

namespace tolvo {

// The value cut to a whole number toward zero.
double mbfToReal(std::span<const uint8_t, 4> bytes);

}  // namespace tolvo
