/*
 * Both helpers write whole lines; the trace also forces a draw, the title box does not.
 */
#include "console/localwrite.h"

#include <string>

#include "common/glyphs.h"

namespace tolvo {

void localTraceLn(TextScreen& screen, Waiter& waiter, std::string_view line) {
  screen.writeLine(line);
  waiter.flushOutput();
}

void localTitleBox(TextScreen& screen, std::string_view title) {
  using namespace glyph;
  // One rule character per title byte: a 5-byte title gives three rows 7 wide.
  std::string rule(title.size(), kHorizontal);
  screen.writeLine("");
  screen.writeLine(kDownRight + rule + kDownLeft);
  screen.writeLine(kVertical + std::string(title) + kVertical);
  screen.writeLine(kUpRight + rule + kUpLeft);
  screen.writeLine("");
}

}  // namespace tolvo
