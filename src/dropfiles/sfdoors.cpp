/*
 * Fills the caller record from two text drop files. The read functions name the file on the local
 * screen, load it with loadDropFile, which ends the run on failure, and pass the bytes to a parse
 * function that touches only the record it is given.
 */
#include "common/text.h"
#include "platform/platform.h"
#include "dropfiles/formats.h"
#include "dropfiles/readhelpers.h"

namespace tolvo {

void parseSfdoorsDat(std::string_view data, CallerRecord& rec) {
  DropLines line(data, 11);
  storeFullName(rec, upperCase(line[2]));
  rec.baudRate = toRate(line[5]);
  rec.comPort = toByte(line[6]);
  // The port alone decides: a rate of 0 on a real port is still a remote run.
  rec.local = rec.comPort == 0;
  rec.timeLeft = toSignedWord(line[7]);
  rec.graphics = upperCase(line[10]) == "TRUE" ? 3 : 1;
  rec.securityLevel = toWord(line[11]);
}

void parseJumperDat(std::string_view data, CallerRecord& rec) {
  // Cleared first because the tests below only ever set it: port 0 or rate 0 makes the run local.
  rec.local = false;
  rec.securityLevel = 0;
  DropLines line(data, 16);
  storeNames(rec, line[5], line[6]);
  rec.timeLeft = toSignedWord(line[8]);
  rec.comPort = toByte(line[9]);
  if (rec.comPort == 0) rec.local = true;
  rec.baudRate = toRate(line[10]);
  if (rec.baudRate == 0) rec.local = true;
  rec.graphics = 1;
  if (line[15] == "TRUE" && line[16] == "FALSE") rec.graphics = 2;
  if (line[16] == "TRUE") rec.graphics = 3;
}

void readSfdoorsDat() {
  localScreen().writeLine("Opening \"SFDOORS.DAT\".");
  std::string data = loadDropFile(
      "SFDOORS.DAT", "Cannot load SFDOORS.DAT - use /L or /S if running local or /? for more help.");
  parseSfdoorsDat(data, caller());
}

void readJumperDat() {
  caller().local = false;
  caller().securityLevel = 0;
  localScreen().writeLine("Opening JUMPER.DAT");
  std::string data = loadDropFile(
      "JUMPER.DAT", "Cannot open JUMPER.DAT - use /L or /S if running local or /? for more help.");
  parseJumperDat(data, caller());
}

}  // namespace tolvo
