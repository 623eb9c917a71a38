// Small services of the local console.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/pc/screen.h"

namespace tolvo {

// The one copy of the screen kept across chat and the DOS shell: the first
// 25 rows and the window-relative cursor.
struct ScreenCopy {
  static constexpr int kRows = 25;
  std::array<Cell, TextScreen::kColumns * kRows> cells{};
  uint16_t column = 1, row = 1;
};

// The one instance, for the whole run.
ScreenCopy& screenCopy();

void hideCursor(TextScreen& screen);
// Visible again; the local screen's one visible shape is the underline.
void showCursor(TextScreen& screen);
// The first 25 rows and the cursor, kept in the one screen copy; a second
// save overwrites the first.
void saveScreen(const TextScreen& screen);
void restoreScreen(TextScreen& screen);
bool fileExists(FileSystem& files, const std::string& name);

}  // namespace tolvo
