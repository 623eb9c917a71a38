// The door runtime's settings from the node control file and the command
// line; filled once at start-up, read afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "dropfiles/bbstype.h"

namespace tolvo {

struct DoorConfig {
  BbsType bbsType = BbsType::Local;
  bool noDirect = false;
  bool quiet = false;
  bool color = true;
  std::string dropPath;    // at most 255
  std::string sysopFirst;  // at most 30
  std::string sysopLast;   // at most 30
  std::string bbsName;     // at most 70
  bool statusOn = true;
  uint16_t maxTime = 999;
  bool useFossil = true;
  uint8_t statFore = 0;
  uint8_t statBack = 7;
  bool color1 = false;
  bool tallScreen = false;
  bool soundBlaster = false;
  uint16_t sbInt = 7;
  uint16_t sbAddr = 544;
  uint16_t lockedBaud = 0;
  // The port COMPORT or FORCECOM named (1 when neither did), kept apart from
  // the caller record's, which the drop-file step clears: the older
  // PCBOARD.SYS layout carries no port of its own.
  uint8_t ctlComPort = 1;
  bool debug = false;
  // LOGFILE: where the door's log goes, as written (at most 255); empty for
  // none.
  std::string logPath = "tolvo.log";
};

DoorConfig& doorConfig();

}  // namespace tolvo
