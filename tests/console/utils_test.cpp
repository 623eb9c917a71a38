/*
 * Checks the small console helpers against the fake screen and file system: the cursor's
 * visibility, the one-slot save and restore of the screen, and the file test. A restore brings
 * back the top 25 rows and the cursor from the latest save.
 */
#include "console/utils.h"

#include "support/fakes/fakes.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

class ConsoleUtilsTest : public DoorTest {};

TEST_F(ConsoleUtilsTest, CursorHidesAndShows) {
  hideCursor(fake.screen);
  EXPECT_FALSE(fake.screen.cursorVisible());
  showCursor(fake.screen);
  EXPECT_TRUE(fake.screen.cursorVisible());
}

TEST_F(ConsoleUtilsTest, RestoreBringsBackTheTopRowsAndTheCursor) {
  fake.screen.setWindow(1, 24);
  fake.screen.setTextAttr(0x1E);
  fake.screen.write("before");
  fake.screen.gotoXY(80, 24);
  // The write at column 80 of row 24 scrolls, so z ends on row 23 and the first row is blank. The
  // save has to hold this scrolled picture.
  fake.screen.writeGlyphs("z");  // last cell of the window: scrolls once
  fake.screen.gotoXY(7, 12);
  saveScreen(fake.screen);
  fake.screen.setTextAttr(0x07);
  fake.screen.clrScr();
  fake.screen.write("chat");
  restoreScreen(fake.screen);
  EXPECT_EQ(screenRow(fake.screen, 23).substr(79), "z");
  EXPECT_EQ(fake.screen.cell(1, 1).ch, ' ');  // "before" scrolled away
  EXPECT_EQ(fake.screen.cell(80, 23), (Cell{'z', 0x1E}));
  EXPECT_EQ(fake.screen.whereX(), 7);
  EXPECT_EQ(fake.screen.whereY(), 12);
}

// Rows 26 to 50 are left as they are by the restore, but the cursor still returns to row 30,
// outside the restored part.
TEST_F(ConsoleUtilsTest, TallScreenKeepsItsLowerRowsAcrossARestore) {
  fake.screen.setRows(50);
  fake.screen.setWindow(1, 49);
  for (int row = 1; row <= 50; ++row) fake.screen.setCell(1, row, Cell{'a', 0x07});
  fake.screen.gotoXY(3, 30);
  saveScreen(fake.screen);
  for (int row = 1; row <= 50; ++row) fake.screen.setCell(1, row, Cell{'b', 0x4F});
  fake.screen.gotoXY(1, 1);
  restoreScreen(fake.screen);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(fake.screen.cell(1, row), (Cell{'a', 0x07})) << row;
  for (int row = 26; row <= 50; ++row) EXPECT_EQ(fake.screen.cell(1, row), (Cell{'b', 0x4F})) << row;
  EXPECT_EQ(fake.screen.whereX(), 3);
  EXPECT_EQ(fake.screen.whereY(), 30);
}

TEST_F(ConsoleUtilsTest, ASecondSaveOverwritesTheFirst) {
  fake.screen.write("one");
  saveScreen(fake.screen);
  fake.screen.gotoXY(1, 1);
  fake.screen.write("two");
  saveScreen(fake.screen);
  // Clears the screen so that the text can only come from the save.
  fake.screen.clrScr();
  restoreScreen(fake.screen);
  EXPECT_EQ(screenRow(fake.screen, 1).substr(0, 3), "two");
}

TEST_F(ConsoleUtilsTest, FileExistsAsksTheFileSystem) {
  fake.files.files["/bbs/door.sys"] = "x";
  EXPECT_TRUE(fileExists(fake.files, "/bbs/door.sys"));
  // The file is found under backslashes and capitals too.
  EXPECT_TRUE(fileExists(fake.files, "\\BBS\\DOOR.SYS"));
  EXPECT_FALSE(fileExists(fake.files, "/bbs/chain.txt"));
}

}  // namespace
}  // namespace tolvo
