// The door runtime's settings from the node control file and the command
// line; filled once at start-up, read afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bbstype.h"
#include "common/linekind.h"

namespace tolvo {

// The caller's line as the control file's LINE names it; no kind without
// a LINE.
struct LineSetting {
  std::optional<LineKind> kind;
  int fd = -1;       // Descriptor
  std::string path;  // Device, in its own letter case

  bool operator==(const LineSetting&) const = default;
};

// CHARSET: what the caller's terminal shows, or AUTO to ask it at start-up.
enum class CharsetSetting : uint8_t { Cp437, Utf8, Auto };

// "CP437", "UTF8" or "AUTO", as the control file writes it.
constexpr std::string_view charsetSettingName(CharsetSetting setting) {
  switch (setting) {
    case CharsetSetting::Cp437: break;
    case CharsetSetting::Utf8: return "UTF8";
    case CharsetSetting::Auto: return "AUTO";
  }
  return "CP437";
}

// CLEAR: how the caller's screen is cleared, a form feed (the ANSI-BBS
// terminals' way) or ESC[2J ESC[H (what every ANSI terminal takes).
enum class ClearSetting : uint8_t { FormFeed, Ansi };

// "FF" or "ANSI", as the control file writes it.
constexpr std::string_view clearSettingName(ClearSetting setting) {
  return setting == ClearSetting::Ansi ? "ANSI" : "FF";
}

struct DoorConfig {
  BbsType bbsType = BbsType::Local;
  bool noDirect = false;
  bool quiet = false;
  bool color = true;
  std::string dropPath;    // at most 255
  std::string sysopFirst;  // at most 30
  std::string sysopLast;   // at most 30
  std::string bbsName;     // at most 70
  bool bbsNameSet = false;  // BBSNAME was given: the drop file's name is not taken
  bool statusOn = true;
  uint16_t maxTime = 999;
  uint16_t idleMinutes = 0;  // IDLE: a caller who types nothing this long is sent back; 0: never
  bool useFossil = true;
  uint8_t statFore = 0;
  uint8_t statBack = 7;
  bool color1 = false;
  bool tallScreen = false;
  bool soundBlaster = false;
  uint16_t sbInt = 7;
  uint16_t sbAddr = 544;
  uint16_t lockedBaud = 0;
  int32_t lockedBaudGiven = 0;  // LOCKBAUD's or /B's number before it is held to 16 bits
  void lockBaud(int32_t given) {
    lockedBaudGiven = given;
    lockedBaud = static_cast<uint16_t>(given);
  }
  // The port COMPORT or FORCECOM named (1 when neither did), kept apart from
  // the caller record's, which the drop-file step clears: the older
  // PCBOARD.SYS layout carries no port of its own.
  uint8_t ctlComPort = 1;
  bool debug = false;
  // The node's watch socket: off with WATCH OFF; in watchDir, as written,
  // or in the door's directory when that is empty.
  bool watchOn = true;
  std::string watchDir;  // at most 255
  LineSetting line;              // LINE
  std::optional<bool> telnet;    // TELNET ON|OFF; unset: on for a TCP socket line
  std::string console;           // CONSOLE: a terminal's path or NONE; empty: unset
  CharsetSetting charset = CharsetSetting::Cp437;  // CHARSET, or /U for UTF8
  // CLEAR; unset: a form feed, unless CHARSET AUTO finds that it does not clear.
  std::optional<ClearSetting> clear;
  // LOGFILE: where the door's log goes, as written (at most 255); empty for
  // none.
  std::string logPath = "tolvo.log";
  // MULTINODE ON: the node plays beside the other nodes instead of one at a
  // time (no in-use flag), its caller's name kept to one node at a time.
  bool multiNode = false;
};

// The one instance, for the whole run.
DoorConfig& doorConfig();

}  // namespace tolvo
