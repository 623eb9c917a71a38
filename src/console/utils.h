// Small services of the local console.
#pragma once

#include <string>

namespace tolvo {

void hideCursor();
void showCursor();
// The first 25 rows and the cursor, kept in the one screen copy.
void saveScreen();
void restoreScreen();
bool fileExists(const std::string& name);

}  // namespace tolvo
