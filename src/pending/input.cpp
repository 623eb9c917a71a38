// Temporary stand-ins for services owned elsewhere, until they land on main.
#include <vector>

#include "console/utils.h"
#include "dropfiles/callerrecord.h"
#include "dropfiles/dispatch.h"
#include "platform/platform.h"

namespace tolvo {

namespace {
struct ScreenCopy {
  std::vector<Cell> cells;
  int column = 1, row = 1;
};
ScreenCopy& screenCopy() {
  static ScreenCopy copy;
  return copy;
}
}  // namespace

void hideCursor() { localScreen().setCursorVisible(false); }
void showCursor() { localScreen().setCursorVisible(true); }

void saveScreen() {
  TextScreen& s = localScreen();
  ScreenCopy& copy = screenCopy();
  copy.cells.clear();
  for (int row = 1; row <= 25 && row <= s.rows(); ++row)
    for (int col = 1; col <= TextScreen::kColumns; ++col) copy.cells.push_back(s.cell(col, row));
  copy.column = s.whereX();
  copy.row = s.whereY();
}

void restoreScreen() {
  TextScreen& s = localScreen();
  const ScreenCopy& copy = screenCopy();
  for (size_t i = 0; i < copy.cells.size(); ++i)
    s.setCell(static_cast<int>(i % TextScreen::kColumns) + 1,
              static_cast<int>(i / TextScreen::kColumns) + 1, copy.cells[i]);
  s.gotoXY(copy.column, copy.row);
}

void showSystemInfo() {
  localScreen().writeLine("Current System Information");
  localScreen().writeLine("User: " + caller().firstName + " " + caller().lastName);
}

}  // namespace tolvo
