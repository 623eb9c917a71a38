// The PC's sixteen colours and the ANSI terminal's: the PC counts black,
// blue, green, cyan, red, magenta, brown, light grey (and the same again
// bright, plus 8), ANSI counts black, red, green, yellow, blue, magenta,
// cyan, white.  The orders differ only in blue/red and cyan/brown, so one
// table turns either into the other.
#pragma once

#include <array>
#include <cstdint>

namespace tolvo {

inline constexpr std::array<uint8_t, 8> kPcAnsiSwap = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI colour (0-7) of a PC colour (its low three bits), and back.
constexpr int ansiColorOf(int pcColor) { return kPcAnsiSwap[pcColor & 7]; }
constexpr int pcColorOf(int ansiColor) { return kPcAnsiSwap[ansiColor & 7]; }

// The SGR parameters of a PC colour: 30-37 foreground, 40-47 background.
constexpr int sgrFore(int pcColor) { return 30 + ansiColorOf(pcColor); }
constexpr int sgrBack(int pcColor) { return 40 + ansiColorOf(pcColor); }

}  // namespace tolvo
