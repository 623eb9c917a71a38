// The door runtime's state record, one instance for the run.  The blink flag
// that the output layer and the local ANSI emulator share lives with the
// emulator (AnsiState::blinkOn).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/hostlink.h"

namespace tolvo {

using HotKeyFunction = void (*)();

// Why the door runtime ended the run, for the game's exit step and the log.
enum class DoorEnd : uint8_t { None, CarrierLost, TimeUp, Idle, Sysop, Signal };

struct DoorRuntime {
  // Output and colour.
  uint8_t curBack = 0;
  uint8_t lastFore = 99;  // 99: no colour since start or the last clear screen
  uint8_t normalFore = 7;
  uint8_t normalBack = 0;
  bool localAnsi = false;
  uint16_t lineCount = 1;
  bool pauseEnabled = false;

  // Key input.
  uint8_t pendingKey = 0;
  bool lastKeyRemote = false;
  int64_t lastKeyMs = 0;  // the steady clock at the last key read, for IDLE

  // Time limit and status line.  The visit's time runs on the steady
  // clock, so a step of the wall clock (an NTP step, a sysop's date) neither
  // ends a visit nor gives it time.
  int64_t startMs = 0;  // the steady clock's millisecond at the start
  int16_t timeAdjust = 0;
  bool statusRedraw = true;
  bool statusHelpShown = false;
  std::string progName = "Tolvo";  // at most 6
  std::string version = "v1.5";    // at most 5

  // Sysop keys, indexed by letter A..Z.
  std::array<HotKeyFunction, 26> hotKeys{};

  // Start-up and shutdown.
  uint16_t savedVideoMode = 0;
  bool portOpened = false;
  uint8_t screenRows = 25;
  DoorEnd endReason = DoorEnd::None;

  // The caller's character set and why: "as set", or the terminal's answer.
  Charset charset = Charset::Cp437;
  std::string charsetReason = "as set";
  // The caller's screen is cleared with ESC[2J ESC[H rather than a form
  // feed, and why.
  bool ansiClear = false;
  std::string clearReason = "as set";
};

// The one instance, for the whole run.
DoorRuntime& runtime();

}  // namespace tolvo
