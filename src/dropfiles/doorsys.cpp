/*
 * Fills the caller record from DOOR.SYS in its plain and RemoteAccess variants, which differ here
 * only in how the port is cut from the first line. readDoorSys passes the flag on to parseDoorSys.
 */
#include "common/text.h"
#include "platform/platform.h"
#include "dropfiles/formats.h"
#include "dropfiles/readhelpers.h"

namespace tolvo {

namespace {
// "COM1:" -> 1.  The plain variant drops the last character whatever it is,
// so "COM1" without the colon gives 0; the RemoteAccess one drops a colon.
uint8_t doorSysPort(std::string line, bool ra200FirstLine) {
  // Takes off "COM": "COM2:" leaves "2:", then "2". A line under three characters just becomes
  // empty.
  line.erase(0, 3);
  if (!ra200FirstLine) {
    if (!line.empty()) line.pop_back();
  } else if (size_t colon = line.find(':'); colon != std::string::npos) {
    line.erase(colon, 1);
  }
  return toByte(line);
}

// Matched with its case. The ansi flag is not set here: readDropFile derives it from graphics
// being 3 or more.
uint8_t doorSysGraphics(const std::string& line) {
  if (line == "GR") return 3;
  if (line == "RIP") return 5;
  return 1;
}
}  // namespace

void parseDoorSys(std::string_view data, bool ra200FirstLine, CallerRecord& rec) {
  DropLines line(data, 20);
  rec.comPort = doorSysPort(line[1], ra200FirstLine);
  // Port 0, as from "COM0:", is what marks a local run.
  rec.local = rec.comPort == 0;
  rec.node = toByte(line[4]);
  rec.baudRate = toRate(line[5]);
  storeFullName(rec, upperCase(line[10]));
  rec.securityLevel = toWord(line[15]);
  rec.timeLeft = toSignedWord(line[19]);
  rec.graphics = doorSysGraphics(line[20]);
}

void readDoorSys(bool ra200FirstLine) {
  localScreen().writeLine(ra200FirstLine ? "Opening RemoteAccess \"DOOR.SYS\"." : "Opening \"DOOR.SYS\".");
  std::string data = loadDropFile(
      "DOOR.SYS", "Cannot load DOOR.SYS - use /L or /S if running local or /? for more help.");
  parseDoorSys(data, ra200FirstLine, caller());
}

}  // namespace tolvo
