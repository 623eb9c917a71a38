/*
 * Passes text to the local screen; the trace line and the title box are both built on
 * localWriteLn.
 */
#include "console/localwrite.h"

#include <string>

#include "common/glyphs.h"
#include "platform/platform.h"

namespace tolvo {

void localWrite(std::string_view text) { localScreen().write(text); }

void localWriteLn(std::string_view text) { localScreen().writeLine(text); }

void localTraceLn(std::string_view line) {
  localWriteLn(line);
  waiter().flushOutput();
}

void localTitleBox(std::string_view title) {
  using namespace glyph;
  // One rule character per byte of the title: "Abc" gets three, so each framed row is five wide.
  std::string rule(title.size(), kHorizontal);
  localWriteLn("");
  localWriteLn(kDownRight + rule + kDownLeft);
  localWriteLn(kVertical + std::string(title) + kVertical);
  localWriteLn(kUpRight + rule + kUpLeft);
  localWriteLn("");
}

}  // namespace tolvo
