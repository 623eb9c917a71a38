#include "platform/keyboard.h"

#include "common/text.h"

namespace tolvo::scan {

uint8_t altLetter(char letter) {
  // The PC keyboard's letter rows: Q..P, A..L, Z..M.
  static constexpr uint8_t kCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  letter = upperChar(letter);
  if (letter < 'A' || letter > 'Z') return 0;
  return kCodes[letter - 'A'];
}

}  // namespace tolvo::scan
