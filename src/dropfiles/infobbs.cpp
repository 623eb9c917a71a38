/*
 * Reads two line-based formats, INFO.BBS and CALLINFO.BBS, into the caller record. Each reader
 * loads its file and hands the bytes to its own parser, and the two parsers differ in line numbers
 * and in the words they test.
 */
#include "common/text.h"
#include "platform/platform.h"
#include "dropfiles/formats.h"
#include "dropfiles/readhelpers.h"

namespace tolvo {

void parseInfoBbs(std::string_view data, CallerRecord& rec) {
  DropLines line(data, 9);
  std::string first, last;
  // The whole name is held to 25 characters before the split; storeNames then limits each part.
  splitNameNulIsBlank(cutTo(line[1], 25), first, last);
  storeNames(rec, first, last);
  rec.baudRate = toRate(line[2]);
  rec.comPort = toByte(line[3]);
  rec.securityLevel = toWord(line[4]);
  rec.local = upperCase(line[5]) == "TRUE";
  rec.timeLeft = toSignedWord(line[7]);
  // Unlike line 5, the colour flag is compared with its case.
  rec.ansi = line[8] == "TRUE";
  rec.graphics = rec.ansi ? 3 : 1;
}

void parseCallinfoBbs(std::string_view data, CallerRecord& rec) {
  DropLines line(data, 31);
  storeFullName(rec, line[1]);
  rec.securityLevel = toWord(line[4]);
  rec.timeLeft = toSignedWord(line[5]);
  rec.ansi = upperCase(line[6]) == "COLOR";
  rec.graphics = rec.ansi ? 3 : 1;
  // The reverse of the INFO.BBS test: anything but REMOTE, even an empty line, counts as local,
  // whereas there only TRUE does.
  rec.local = upperCase(line[28]) != "REMOTE";
  // The port is a single digit, so "COM2" gives 2.
  rec.comPort = fourthCharNumber(line[29]);
  rec.baudRate = toRate(line[31]);
}

void readInfoBbs() {
  localScreen().writeLine("Opening file \"info.bbs\"");
  std::string data = loadDropFile(
      "info.bbs", "Error opening \"info.bbs\" - use /L or /S if running local or /? for more help.");
  parseInfoBbs(data, caller());
}

void readCallinfoBbs() {
  localScreen().writeLine("Opening file \"Callinfo.bbs\".");
  std::string data = loadDropFile("callinfo.bbs",
                                  "Error opening \"Callinfo.bbs\" - use /L or /S if running local "
                                  "or /? for more help.");
  parseCallinfoBbs(data, caller());
}

}  // namespace tolvo
