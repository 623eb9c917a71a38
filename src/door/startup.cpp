// Door start-up and shutdown.  Everything written here is for the sysop:
// the local screen only, never the caller.  The numbered trace lines of
// /DEBUG mark how far start-up got.
#include "door/startup.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "comm/commport.h"
#include "common/bbstype.h"
#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "common/text.h"
#include "config/controlfile.h"
#include "console/ansi.h"
#include "console/localwrite.h"
#include "console/utils.h"
#include "door/callercharset.h"
#include "door/hotkeys.h"
#include "door/input.h"
#include "door/line.h"
#include "door/output.h"
#include "door/runtime.h"
#include "door/status.h"
#include "door/watch.h"
#include "dropfiles/dispatch.h"
#include "dropfiles/formats.h"
#include "dropfiles/sysinfo.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

constexpr int kTallRows = 50;
constexpr int kNoticeMs = 2000;

void trace(std::string_view line) {
  if (doorConfig().debug) localTraceLn(localScreen(), waiter(), line);
}

// Clears the whole screen, then keeps the last row for the status line.
void clearWithStatusRow(int rows) {
  TextScreen& screen = localScreen();
  screen.setWindow(1, screen.rows());
  screen.clrScr();
  screen.setWindow(1, rows - 1);
}

void resetForStart() {
  DoorRuntime& rt = runtime();
  doorConfig().debug = false;
  localEmulator().reset();
  rt.savedVideoMode = static_cast<uint16_t>(localScreen().rows());
  rt.lastFore = 99;
  rt.localAnsi = false;
  rt.screenRows = 25;
  clearWithStatusRow(rt.screenRows);
  caller().node = 1;
  logAsConfigured();
  rt.pendingKey = 0;
  rt.portOpened = false;
}

void takeStartTime() {
  DoorRuntime& rt = runtime();
  rt.startMs = systemClock().monotonicMs();
  rt.lastKeyMs = rt.startMs;
}

// The caller's first bytes are the normal colours, when colour is allowed.
void readyForTheGame() {
  DoorRuntime& rt = runtime();
  rt.curBack = rt.normalBack;
  doorColor(rt.normalFore);
  doorBackground(rt.normalBack);
  rt.pauseEnabled = true;
  rt.lineCount = 1;
  rt.timeAdjust = 0;
  CallerRecord& c = caller();
  c.firstName = upperCase(cutTo(c.firstName, kNameMax));
  c.lastName = upperCase(cutTo(c.lastName, kNameMax));
  if (c.node == 0) c.node = 1;
  logAsConfigured();
}

// A terminal shorter than the screen (43LINE's 50 rows, or the 25 of the
// status line, where most terminal programs open with 24): the rows past
// its last, the status line among them, are simply not shown, so the sysop
// is told once, as soon as the console is there to show it.
void noteShortDisplay() {
  int shown = localScreen().displayRows();
  if (doorConfig().tallScreen && shown < kTallRows) {
    localScreen().writeLine("43LINE: this terminal shows only " + std::to_string(shown) +
                            " of the 50 rows, so rows " + std::to_string(shown + 1) + " to 50");
    localScreen().writeLine("and the status line are hidden: use a terminal of 50 rows or more.");
  } else if (!doorConfig().tallScreen && doorConfig().statusOn && shown < 25) {
    localScreen().writeLine("This terminal shows only " + std::to_string(shown) +
                            " of the 25 rows, so row 25, the status line,");
    localScreen().writeLine("is hidden: use a terminal of 25 rows or more.");
  } else {
    return;
  }
  waiter().delay(kNoticeMs);
}

void prepareScreen() {
  DoorRuntime& rt = runtime();
  rt.screenRows = 25;
  // NODIRECT chooses how a PC writes its screen; here there is one way.
  if (doorConfig().tallScreen) {
    localScreen().setRows(kTallRows);
    rt.screenRows = kTallRows;
  }
  clearWithStatusRow(rt.screenRows);
  setLocalFore(7);
  setLocalBack(0);
  rt.normalFore = 7;
  rt.normalBack = 0;
}

// The local logons read the sysop's keyboard: maintenance, local, sysop.
bool localLogon(BbsType type) {
  return type == BbsType::Maint || type == BbsType::Local || type == BbsType::Sysop;
}

// The console, once the door knows where the caller is; the sysop hears of
// a terminal too short for 43LINE as soon as there is one to show it.
void startConsole(const std::optional<LineChoice>& line) {
  if (platform().console && platform().console->attached()) return;
  attachConsole(line);
  noteShortDisplay();
}

// The start of the visit in the log: who, on which line, from which drop
// file; it and the end carry the process id, which pairs them when two
// visits of one node overlap in the log.
void logStart() {
  const CallerRecord& c = caller();
  const BbsFormat* format = bbsFormat(doorConfig().bbsType);
  std::string line = c.local ? "local" : lineName(callerLine().line);
  std::string dropFile = format ? dropFileShown(format->dropFile, c.node) : "";
  logEvent("start: " + printable(c.firstName + " " + c.lastName) + ", line " + line +
           ", drop file " + dropFile + ", pid " + std::to_string(process().processId()));
}

// A directory every user may change lets another user put links and
// sockets where the door looks (the door follows none of theirs and
// trusts none of their sockets, but it then cannot do its work): the
// sysop is told once at each start, in the log.
void warnOfOpenDirectories() {
  const DoorConfig& config = doorConfig();
  std::vector<std::pair<std::string, std::string>> dirs = {{".", "the door's directory"}};
  if (config.watchOn && !config.watchDir.empty() && config.watchDir != ".")
    dirs.emplace_back(config.watchDir, "WATCHDIR " + config.watchDir);
  for (const auto& [dir, what] : dirs)
    if (fileSystem().openToEveryone(dir))
      logEvent("warning: " + what + " may be written by every user and has no sticky bit: " +
               "another user could put links and sockets in it");
}

// The end in the log: why, the exit code and the process id.
void logEnd() {
  const char* reason = "normal";
  switch (runtime().endReason) {
    case DoorEnd::None: break;
    case DoorEnd::CarrierLost: reason = "carrier lost"; break;
    case DoorEnd::TimeUp: reason = "time up"; break;
    case DoorEnd::Idle: reason = "idle"; break;
    case DoorEnd::Sysop: reason = "ended by the sysop"; break;
    case DoorEnd::Signal: reason = "signal"; break;
  }
  if (errorLogged()) reason = "error";
  logEvent(std::string("end: ") + reason + ", exit code " + std::to_string(endingCode()) + ", pid " +
           std::to_string(process().processId()));
}

void openRemotePort() {
  LineChoice line = callerLine();
  startConsole(line);
  openCallerLine(line);
  if (doorConfig().useFossil)
    commSelectFossil();
  else
    commSelectInternal();
  trace("4");
  doorOpenPort();
  if (doorConfig().useFossil && !openOk()) {
    localScreen().writeLine("");
    localScreen().writeLine("Fossil was not initialized properly! You should change to INTERNAL");
    localScreen().writeLine("communications routines.");
    doorPause(1000);
  }
  settleCallerCharset();
}

}  // namespace

void doorStart(const std::string& ctlFile) {
  // From here every pause ends early when the run is to end.
  waiter().setStopCheck(doorStopPending);
  resetForStart();
  registerShutdownHandler(doorShutdown);
  // An error before the line is known goes to standard error during its
  // pause, where a BBS's pty shows it to the caller, not after it.
  setErrorShownHook(settleConsole);
  runtime().statusRedraw = true;
  bindHotKeys();

  readControlFile(ctlFile, kBbsFormats);
  prepareScreen();
  if (doorConfig().debug) setLocalFore(12);
  trace("2");
  takeStartTime();
  trace("0");
  if (localLogon(doorConfig().bbsType)) startConsole(std::nullopt);
  readDropFile();
  trace("3");
  if (caller().local)
    startConsole(std::nullopt);
  else
    openRemotePort();
  readyForTheGame();
  openWatch();
  logStart();
  warnOfOpenDirectories();
  logCallerCharset();
  trace("5");
  trace("6");
  trace("7");
}

void doorOpenPort() {
  const CallerRecord& c = caller();
  const DoorConfig& cfg = doorConfig();
  trace("comport=" + std::to_string(c.comPort) + ", baudrate=" + std::to_string(c.baudRate) +
        ", Locked Baud=" + std::to_string(cfg.lockedBaud));
  commOpen(c.comPort);
  trace("4.5 hahaha");
  uint32_t rate = cfg.lockedBaud != 0 ? cfg.lockedBaud : c.baudRate;
  // The drivers take 16 bits: a faster rate is held to 65535, not cut, which
  // FOSSIL takes as its default code (19200) and the UART as divisor 2.
  commSetSpeed(static_cast<uint16_t>(std::min<uint32_t>(rate, 65535)));
  runtime().portOpened = true;
}

void doorShutdown() {
  settleConsole();
  DoorRuntime& rt = runtime();
  if (!caller().local && rt.portOpened) {
    commDrainOutput();
    localScreen().writeLine("De-initializing fossil.");
    commClose();
    rt.portOpened = false;
  }
  // The row count stands for the PC's text mode: leaving tall mode.
  if (rt.savedVideoMode != 0 && localScreen().rows() != rt.savedVideoMode)
    localScreen().setRows(rt.savedVideoMode);
  clearStatusLine();
  showCursor(localScreen());
  logEnd();
}

}  // namespace tolvo
