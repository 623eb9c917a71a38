/*
 * Wraps the screen's cursor switch and the file lookup, and keeps one screen copy in static
 * storage that saveScreen fills and restoreScreen writes back.
 */
#include "console/utils.h"

#include <algorithm>


namespace tolvo {

void hideCursor(TextScreen& screen) { screen.setCursorVisible(false); }

void showCursor(TextScreen& screen) { screen.setCursorVisible(true); }

namespace {

// A screen of fewer rows than the copy keeps only the rows it has.
int copiedRows(const TextScreen& screen) { return std::min(screen.rows(), ScreenCopy::kRows); }

}  // namespace

void saveScreen(const TextScreen& screen) {
  ScreenCopy& copy = screenCopy();
  // Screen positions count from 1 and the array from 0, so column 1 of row 2 lands at index
  // kColumns.
  for (int row = 1; row <= copiedRows(screen); ++row)
    for (int col = 1; col <= TextScreen::kColumns; ++col)
      copy.cells[(row - 1) * TextScreen::kColumns + (col - 1)] = screen.cell(col, row);
  copy.column = static_cast<uint16_t>(screen.whereX());
  copy.row = static_cast<uint16_t>(screen.whereY());
}

// With nothing saved yet, this writes default cells and homes the cursor to 1, 1.
void restoreScreen(TextScreen& screen) {
  const ScreenCopy& copy = screenCopy();
  // Rows below the 25th keep what was drawn since the save.
  for (int row = 1; row <= copiedRows(screen); ++row)
    for (int col = 1; col <= TextScreen::kColumns; ++col)
      screen.setCell(col, row, copy.cells[(row - 1) * TextScreen::kColumns + (col - 1)]);
  screen.gotoXY(copy.column, copy.row);
}

bool fileExists(FileSystem& files, const std::string& name) { return files.exists(name); }

namespace {
ScreenCopy theScreenCopy;
}  // namespace

ScreenCopy& screenCopy() { return theScreenCopy; }

}  // namespace tolvo
