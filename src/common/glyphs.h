// The code page 437 bytes the screens draw with, by name (the Unicode
// character each one shows is in platform/pc/cp437.cpp).
#pragma once

namespace tolvo::glyph {

inline constexpr char kLightShade = '\xB0';
inline constexpr char kMediumShade = '\xB1';
inline constexpr char kDarkShade = '\xB2';
inline constexpr char kFullBlock = '\xDB';
inline constexpr char kLowerHalf = '\xDC';
inline constexpr char kUpperHalf = '\xDF';
inline constexpr char kLeftHalf = '\xDD';
inline constexpr char kRightHalf = '\xDE';
inline constexpr char kAlmostEqual = '\xF7';

// Single lines.
inline constexpr char kVertical = '\xB3';
inline constexpr char kHorizontal = '\xC4';
inline constexpr char kDownRight = '\xDA';
inline constexpr char kDownLeft = '\xBF';
inline constexpr char kUpRight = '\xC0';
inline constexpr char kUpLeft = '\xD9';

// Double lines, and where they meet single ones.
inline constexpr char kDoubleVertical = '\xBA';
inline constexpr char kDoubleHorizontal = '\xCD';
inline constexpr char kDoubleDownRight = '\xC9';
inline constexpr char kDoubleDownLeft = '\xBB';
inline constexpr char kDoubleUpRight = '\xC8';
inline constexpr char kDoubleUpLeft = '\xBC';
inline constexpr char kDoubleDownHorizontal = '\xCB';
inline constexpr char kUpDoubleHorizontalSingle = '\xD0';
inline constexpr char kVerticalDoubleHorizontalSingle = '\xD7';
inline constexpr char kVerticalDoubleRightSingle = '\xC7';
inline constexpr char kVerticalDoubleLeftSingle = '\xB6';

}  // namespace tolvo::glyph
