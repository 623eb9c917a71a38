// The caller's time limit and the sysop's status line on the local screen's
// last row.  Nothing here reaches the caller except the time-out message.
#include "door/status.h"

#include <algorithm>
#include <string>

#include "common/glyphs.h"
#include "common/text.h"
#include "common/doorconfig.h"
#include "console/utils.h"
#include "door/hotkeys.h"
#include "door/output.h"
#include "door/runtime.h"
#include "common/callerrecord.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

constexpr int kTimeColumn = 72;
constexpr int kTimeOutThreshold = 1;

// The help form: a title, then "letter=help" for each key, each followed by
// a bar.
std::string helpForm() {
  const std::string bar(1, glyph::kVertical);
  std::string line = " ALT-Keys" + bar;
  for (const HotKey& key : hotKeyTable()) line += std::string(1, key.letter) + "=" + key.help + bar;
  return line;
}

// A field separator of the normal form: a bar between blanks.
const std::string kBar = std::string(" ") + glyph::kVertical + " ";

std::string normalForm() {
  const CallerRecord& c = caller();
  const DoorRuntime& rt = runtime();
  std::string line = " " + printable(cutTo(c.firstName + " " + c.lastName, 23)) + kBar;
  line += cutTo(rt.progName, 6) + " " + cutTo(rt.version, 5);
  line += kBar + "Node" + std::to_string(c.node) + kBar;
  line += c.local ? std::string("Local") : std::to_string(c.baudRate) + "b";
  return line + kBar + "ALT-Help" + kBar.substr(0, 2);
}

Elapsed elapsedNow() { return elapsedOf(systemClock().monotonicMs() - runtime().startMs); }

int minutesLeftAfter(const Elapsed& e) {
  return caller().timeLeft + runtime().timeAdjust - (e.hours * 60 + e.minutes);
}

// Written cell by cell up to the right edge: a character in the screen's
// last cell would otherwise scroll the whole screen.  The rest of the field
// is blanked, so a shorter value leaves no stray digit behind.
void writeTimeField(int row) {
  Elapsed e = elapsedNow();
  int minutes = minutesLeftAfter(e) - 1;
  std::string field = std::to_string(minutes) + ":" + std::to_string(60 - e.seconds) + " ";
  TextScreen& s = localScreen();
  for (int col = kTimeColumn; col <= TextScreen::kColumns; ++col) {
    size_t i = static_cast<size_t>(col - kTimeColumn);
    uint8_t ch = i < field.size() ? static_cast<uint8_t>(field[i]) : ' ';
    s.setCell(col, row, Cell{ch, s.textAttr()});
  }
  int after = kTimeColumn + static_cast<int>(field.size());
  s.gotoXY(after > TextScreen::kColumns ? TextScreen::kColumns : after, row);
}

// The status row is drawn with the whole screen as the window and in the
// status colours; this puts back what the door's output had.
struct StatusFrame {
  StatusFrame() {
    TextScreen& s = localScreen();
    column = s.whereX();
    row = s.whereY();
    hideCursor(localScreen());
    s.setWindow(1, runtime().screenRows);
    attr = s.textAttr();
    setLocalFore(doorConfig().statFore);
    setLocalBack(doorConfig().statBack);
  }
  void restore() const {
    TextScreen& s = localScreen();
    s.setTextAttr(attr);
    s.setWindow(1, runtime().screenRows - 1);
    s.gotoXY(column, row);
    showCursor(localScreen());
  }
  int column, row;
  uint8_t attr;
};

void clearStatusRow() {
  TextScreen& s = localScreen();
  s.gotoXY(1, runtime().screenRows);
  s.clrEol();
}

}  // namespace

Elapsed elapsedOf(int64_t ms) {
  int64_t seconds = std::max<int64_t>(ms, 0) / 1000;
  Elapsed e;
  e.hours = static_cast<int32_t>(seconds / 3600);
  e.minutes = static_cast<int32_t>(seconds / 60 % 60);
  e.seconds = static_cast<int32_t>(seconds % 60);
  return e;
}

int16_t minutesLeft() {
  return static_cast<int16_t>(minutesLeftAfter(elapsedNow()));
}

void statusTick() {
  DoorRuntime& rt = runtime();
  StatusFrame frame;
  if (rt.statusRedraw) {
    clearStatusRow();
    localScreen().write(normalForm());
    rt.statusRedraw = false;
    rt.statusHelpShown = false;
  }
  writeTimeField(rt.screenRows);
  if (minutesLeft() < kTimeOutThreshold) {
    // Written from the status row on, in the status colours, as the
    // status window is still in force.
    showCursor(localScreen());
    // The run is over: a "<Press ENTER>" now would only tick the time out again.
    runtime().pauseEnabled = false;
    runtime().endReason = DoorEnd::TimeUp;
    doorWriteLn("(*** Time limit exceeded ***)");
    doorWriteLn("");
    endProgram(0);
  }
  frame.restore();
}

void clearStatusLine() {
  TextScreen& s = localScreen();
  const int row = runtime().screenRows;
  if (s.windowBottom() >= row || row > s.rows()) return;
  for (int col = 1; col <= TextScreen::kColumns; ++col) s.setCell(col, row, Cell{});
}

void statusToggleHelp() {
  DoorRuntime& rt = runtime();
  StatusFrame frame;
  clearStatusRow();
  localScreen().write(rt.statusHelpShown ? normalForm() : helpForm());
  rt.statusHelpShown = !rt.statusHelpShown;
  frame.restore();
}

}  // namespace tolvo
