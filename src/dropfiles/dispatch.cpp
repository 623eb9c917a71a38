// Reading the drop file: one reader per BbsType, then the rules every caller
// record obeys whichever reader filled it.
#include "dropfiles/dispatch.h"

#include "common/text.h"
#include "config/controlfile.h"
#include "config/errors.h"
#include "common/doorconfig.h"
#include "common/bbstype.h"
#include "common/callerrecord.h"
#include "dropfiles/readers.h"

namespace tolvo {

namespace {

using Reader = void (*)();

// Indexed by BbsType; Unassigned reads nothing.
constexpr Reader kReaders[kBbsTypeCount] = {
    maintenanceLogon,
    localLogon,
    sysopFastLogon,
    [] { readDorinfo(false); },  // Qbbs
    readPcboard12,
    readChainTxt,
    nullptr,                     // Unassigned
    [] { readDorinfo(false); },  // Rbbs
    readInfoBbs,
    readCallinfoBbs,
    readPcboard14,
    [] { readDoorSys(false); },  // DoorSys
    readSfdoorsDat,
    readJumperDat,
    [] { readDorinfo(true); },  // Ra110: the fixed DORINFO1.DEF
    [] { readDoorSys(true); },  // Ra200: its own first line
    readDoor32Sys,
};

}  // namespace

void readDropFile() {
  CallerRecord& c = caller();
  const DoorConfig& cfg = doorConfig();
  c.baudRate = 0;
  c.comPort = 0;
  c.lineHandle = -1;
  auto type = static_cast<size_t>(cfg.bbsType);
  if (type < kBbsTypeCount && kReaders[type]) kReaders[type]();
  c.firstName = upperCase(cutTo(c.firstName, kNameMax));
  c.lastName = upperCase(cutTo(c.lastName, kNameMax));
  if (c.node == 0) c.node = 1;
  c.ansi = c.graphics >= 3;
  if (c.timeLeft > static_cast<int>(cfg.maxTime)) c.timeLeft = static_cast<int16_t>(cfg.maxTime);
  logAsConfigured();
}

void splitFullName(std::string_view text, std::string& first, std::string& last) {
  first.clear();
  last.clear();
  bool inLast = false;
  for (char ch : text) {
    if (ch == ' ')
      inLast = true;
    else if (inLast)
      last += ch;
    else
      first += ch;
  }
}

void dropFileError(std::string_view message) { endWithError(message); }

}  // namespace tolvo
