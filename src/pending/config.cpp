// Temporary stand-ins for work that other branches deliver; each goes when
// the real one is on main.
#include <string>

#include "common/text.h"
#include "common/textlines.h"
#include "config/doorconfig.h"
#include "door/output.h"
#include "dropfiles/callerrecord.h"
#include "dropfiles/dispatch.h"
#include "dropfiles/readers.h"
#include "platform/platform.h"

namespace tolvo {

// Enough of DOOR.SYS for a remote start-up: port, node, rate, name,
// security, time and graphics.
void readDoorSys(bool ra200FirstLine) {
  localWriteLn(ra200FirstLine ? "Opening RemoteAccess \"DOOR.SYS\"." : "Opening \"DOOR.SYS\".");
  auto data = fileSystem().tryReadFile(doorConfig().dropPath + "DOOR.SYS", nullptr);
  // dropFileError ends the program, so past this check data holds the file's text.
  if (!data)
    dropFileError("Cannot load DOOR.SYS - use /L or /S if running local or /? for more help.");
  TextLines lines(*data);
  CallerRecord& c = caller();
  // Fields are known only by line number, so unused lines are read too; a file shorter than 20
  // lines goes on with empty strings.
  for (int n = 1; n <= 20; ++n) {
    std::string line = lines.nextOrEmpty();
    if (n == 1) {
      // "COM2:" loses its first three characters here and its last one below, leaving "2".
      line = line.size() > 3 ? line.substr(3) : "";
      if (!ra200FirstLine && !line.empty()) line.pop_back();
      // With the RA200 form only a colon that is present goes, so "COM2" and "COM2:" both give
      // "2".
      if (ra200FirstLine && line.find(':') != std::string::npos) line.erase(line.find(':'), 1);
      c.comPort = static_cast<uint8_t>(textToNumber(line));
      // Port 0 is how the file marks a local logon, so "COM0:" sets local.
      c.local = c.comPort == 0;
    } else if (n == 4) {
      c.node = static_cast<uint8_t>(textToNumber(line));
    } else if (n == 5) {
      c.baudRate = static_cast<uint16_t>(textToNumber(line));
    } else if (n == 10) {
      splitFullName(upperCase(line), c.firstName, c.lastName);
    } else if (n == 15) {
      c.securityLevel = static_cast<uint16_t>(textToNumber(line));
    } else if (n == 19) {
      c.timeLeft = static_cast<int16_t>(textToNumber(line));
    } else if (n == 20) {
      // The match is exact and case-sensitive. Both 3 and 5 make readDropFile turn ansi on; 1
      // leaves it off.
      c.graphics = line == "GR" ? 3 : line == "RIP" ? 5 : 1;
    }
  }
}

void readDorinfo(bool) {}
void readPcboard12() {}
void readPcboard14() {}
void readChainTxt() {}
void readInfoBbs() {}
void readCallinfoBbs() {}
void readSfdoorsDat() {}
void readJumperDat() {}

}  // namespace tolvo
