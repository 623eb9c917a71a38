// Key input from both sides.  The wait never spins: each pass checks the
// line, both key sources and the status tick, then blocks in one wait for
// input that ends no later than the next tick.  Both waits, the key read and
// the ball loop's, tick the status line and end the visit when the carrier
// is gone.
#include "door/input.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "comm/commport.h"
#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "door/hotkeys.h"
#include "door/output.h"
#include "door/runtime.h"
#include "door/status.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

// Four ticks a second: the status line's seconds change at most a quarter
// second late and never skip one, even when a wake-up comes a little late;
// the wake-ups themselves cost next to nothing.  With the status line off
// the same period paces the carrier check.
constexpr int kTickPeriodMs = 250;
// Every raw key costs this pause; it is also the window in which the rest of
// a caller's cursor sequence must arrive.
constexpr int kKeyPauseMs = 20;

constexpr uint8_t kEsc = 27, kCtrlA = 1, kCtrlN = 14;
// Keys already waiting that the last words' moment passes over, at most.
constexpr int kTypedAheadMax = 4096;

bool remoteLine() { return !caller().local; }

[[noreturn]] void carrierLost() {
  // Nobody is left to answer a "<Press ENTER>" in the farewell lines.
  runtime().pauseEnabled = false;
  runtime().endReason = DoorEnd::CarrierLost;
  localScreen().writeLine("");
  localScreen().writeLine("Carrier Dropped, returning to BBS.");
  endProgram(0);
}

// A hang-up of the line is a lost carrier; an interrupt or a termination
// request ends the visit with the normal farewell, and the game's exit
// step saves the interrupted game for both alike.
void handleSignal() {
  StopRequest request = process().takeSignal();
  if (request == StopRequest::None) return;
  if (request == StopRequest::HangUp) carrierLost();
  // The end is bounded: no "<Press ENTER>" may hold it.
  runtime().pauseEnabled = false;
  runtime().endReason = DoorEnd::Signal;
  localScreen().writeLine("");
  localScreen().writeLine("Stopped by signal " + std::to_string(static_cast<int>(request)) +
               ", returning to BBS.");
  endProgram(0);
}

// IDLE: the caller has typed nothing for that long, as the node's BBS may
// not pass a hang-up on; the visit ends as at the time limit.
[[noreturn]] void idleEnd() {
  DoorRuntime& rt = runtime();
  rt.pauseEnabled = false;
  rt.endReason = DoorEnd::Idle;
  doorWriteLn("");
  doorWriteLn("(*** No key for " + std::to_string(doorConfig().idleMinutes) + " minutes ***)");
  doorWriteLn("");
  endProgram(0);
}

// How long until the idle limit ends the visit; none while it is off.
std::optional<int64_t> idleMsLeft() {
  const uint16_t minutes = doorConfig().idleMinutes;
  if (minutes == 0 || !remoteLine()) return std::nullopt;
  return runtime().lastKeyMs + int64_t{minutes} * 60'000 - systemClock().monotonicMs();
}

void checkIdle() {
  if (std::optional<int64_t> left = idleMsLeft(); left && *left <= 0) idleEnd();
}

int64_t withinIdle(int64_t ms) {
  std::optional<int64_t> left = idleMsLeft();
  return left ? std::clamp<int64_t>(*left, 0, ms) : ms;
}

// The status line's tick, shared by both waits: due on a wait's first pass
// and every kTickPeriodMs after, so a wait blocks no longer than the next.
struct StatusTicker {
  void tickIfDue() {
    Clock& clock = systemClock();
    if (doorConfig().statusOn && (first || clock.monotonicMs() >= next)) {
      statusTick();
      next = clock.monotonicMs() + kTickPeriodMs;
    }
    first = false;
  }
  // How long a wait may block: until the next tick, or up to longest with
  // the status line off.
  int64_t waitMs(int64_t longest) const {
    if (!doorConfig().statusOn) return longest;
    return std::clamp<int64_t>(next - systemClock().monotonicMs(), 0, longest);
  }

  bool first = true;
  int64_t next = 0;
};

uint8_t arrowFor(uint8_t scanCode) {
  switch (scanCode) {
    case scan::kUp: return doorkey::kUp;
    case scan::kDown: return doorkey::kDown;
    case scan::kLeft: return doorkey::kLeft;
    case scan::kRight: return doorkey::kRight;
    default: return 0;
  }
}

// One key from the local keyboard, or 0.  Extended keys go to the sysop's
// hot keys first; only the arrows come through as keys.
uint8_t localKeyIn() {
  Keyboard& keyboard = localKeyboard();
  if (!keyboard.keyWaiting()) return 0;
  uint8_t key = keyboard.readKey();
  if (key != 0 || !keyboard.keyWaiting()) return key;
  uint8_t scanCode = keyboard.readKey();
  dispatchHotKey(scanCode, keyboard.lastKeySource());
  return arrowFor(scanCode);
}

bool remoteCharIn(uint8_t& c) {
  if (!commCharWaiting()) return false;
  c = commReceiveChar();
  return true;
}

uint8_t readRawKey() {
  DoorRuntime& rt = runtime();
  Waiter& loop = waiter();
  rt.lastKeyRemote = false;
  StatusTicker ticker;
  for (;;) {
    handleSignal();
    if (remoteLine() && !commCarrier()) carrierLost();
    // The sysop's keyboard is looked at first on every pass, so a caller
    // whose bytes never stop cannot shut out the hot keys; a caller's byte
    // waits in the port for the next pass instead of being lost.
    uint8_t key = localKeyIn();
    if (key == 0 && remoteLine() && remoteCharIn(key)) rt.lastKeyRemote = true;
    ticker.tickIfDue();
    if (key != 0) {
      rt.lastKeyMs = systemClock().monotonicMs();
      return key;
    }
    checkIdle();
    loop.waitForInput(static_cast<int>(withinIdle(ticker.waitMs(kTickPeriodMs))));
  }
}

uint8_t rawKeyPaused() {
  uint8_t key = readRawKey();
  doorPause(kKeyPauseMs);
  return key;
}

uint8_t cursorCode(uint8_t final) {
  switch (final) {
    case 'A': case 'H': return doorkey::kUp;
    case 'B': case 'P': return doorkey::kDown;
    case 'C': case 'M': return doorkey::kRight;
    case 'D': case 'K': return doorkey::kLeft;
    default: return 0;
  }
}

// After ESC and "[": the final letter, waited for as long as it takes.  A
// digit followed at once by more (ESC [ 2 ~) is replaced by what follows, so
// such sequences are swallowed whole.
uint8_t cursorSequence() {
  uint8_t final = rawKeyPaused();
  if (final >= '1' && final <= '9' && doorKeyPressed()) final = rawKeyPaused();
  return cursorCode(final);
}

// One step of doorGetKey: a key, or 0 or 1 for nothing to return.
uint8_t nextKey() {
  DoorRuntime& rt = runtime();
  if (rt.pendingKey != 0) return std::exchange(rt.pendingKey, 0);
  uint8_t key = readRawKey();
  if (key == kCtrlN) key = kCtrlA;
  doorPause(kKeyPauseMs);
  if (key != kEsc || !doorKeyPressed()) return key;
  uint8_t second = rawKeyPaused();
  if (second == '[') return cursorSequence();
  rt.pendingKey = second;
  return kEsc;
}

}  // namespace

uint8_t doorGetKey() {
  runtime().lineCount = 1;
  for (;;) {
    uint8_t key = nextKey();
    if (key > kCtrlA) return key;
  }
}

bool doorKeyPressed() {
  // The key held back after an ESC counts: a polling loop would otherwise
  // not see it, and it would answer whatever prompt came next.
  if (runtime().pendingKey != 0) return true;
  if (remoteLine() && commCharWaiting()) return true;
  return localKeyboard().keyWaiting();
}

bool doorAwaitKey(int timeoutMs) {
  Clock& clock = systemClock();
  Waiter& loop = waiter();
  const int64_t deadline = clock.monotonicMs() + std::max(timeoutMs, 0);
  StatusTicker ticker;
  for (;;) {
    handleSignal();
    // Watched here as well as at a key read: a caller who hangs up while
    // balls are drawn must not leave the door playing alone.
    if (remoteLine() && !commCarrier()) carrierLost();
    if (doorKeyPressed()) return true;
    // The time keeps running on the status line between balls too.
    ticker.tickIfDue();
    checkIdle();
    int64_t left = deadline - clock.monotonicMs();
    if (left <= 0) return false;
    loop.waitForInput(static_cast<int>(withinIdle(ticker.waitMs(left))));
  }
}

bool doorStopPending() {
  if (process().peekSignal() != StopRequest::None) return true;
  return remoteLine() && runtime().portOpened && !commCarrier();
}

void doorCheckStop() {
  handleSignal();
  if (remoteLine() && runtime().portOpened && !commCarrier()) carrierLost();
}

void doorPause(int ms) {
  if (!waiter().delay(ms)) doorCheckStop();
}

void doorHoldLastWords(int ms) {
  if (!remoteLine() || !runtime().portOpened || doorStopPending()) return;
  // Keys typed before the words came do not end their moment.
  runtime().pendingKey = 0;
  for (int n = 0; n < kTypedAheadMax && commCharWaiting(); ++n) commReceiveChar();
  for (int n = 0; n < kTypedAheadMax && localKeyboard().keyWaiting(); ++n) localKeyboard().readKey();
  Clock& clock = systemClock();
  const int64_t deadline = clock.monotonicMs() + ms;
  for (;;) {
    if (doorStopPending() || doorKeyPressed()) return;
    int64_t left = deadline - clock.monotonicMs();
    if (left <= 0) return;
    waiter().waitForInput(static_cast<int>(left));
  }
}

void doorPressEnter() {
  doorWrite("<Press ENTER>");
  doorGetKey();
  doorWrite(std::string(13, '\b') + std::string(13, ' ') + std::string(13, '\b'));
}

}  // namespace tolvo
