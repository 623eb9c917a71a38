/*
 * Fills the caller record from CHAIN.TXT, whose fields are known only by line number. readChainTxt
 * loads the file and passes its bytes to parseChainTxt, which also overwrites the board's and
 * sysop's names in the door's configuration.
 */
#include "common/doorconfig.h"
#include "common/text.h"
#include "platform/platform.h"
#include "dropfiles/dispatch.h"
#include "dropfiles/formats.h"
#include "dropfiles/readhelpers.h"

namespace tolvo {

namespace {
// Seconds as "5400.00", or as "5400" from BBSes that write a whole number:
// the part before the point either way, so no whole number loses digits.
int16_t minutesFromSeconds(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (size_t point = line.find('.'); point != std::string_view::npos) line = line.substr(0, point);
  // "5400.00" is cut to 5400 and gives 90 minutes; a part minute is dropped, so 5459 gives 90 too.
  return static_cast<int16_t>(toWord(line) / 60);
}
}  // namespace

void parseChainTxt(std::string_view data, CallerRecord& rec, DoorConfig& config) {
  DropLines line(data, 23);
  storeFullName(rec, line[2]);
  rec.securityLevel = toWord(line[11]);
  // Only an exact "0" turns colour off; an empty line gives 3. readDropFile later sets ansi again
  // from graphics, so the two must agree.
  rec.graphics = line[14] == "0" ? 1 : 3;
  rec.ansi = rec.graphics == 3;
  rec.local = line[15] == "0";
  rec.timeLeft = minutesFromSeconds(line[16]);
  rec.baudRate = toRate(line[20]);
  rec.comPort = toByte(line[21]);
  config.bbsName = cutTo(line[22], kBbsNameMax);
  splitFullName(line[23], config.sysopFirst, config.sysopLast);
  config.sysopFirst = cutTo(config.sysopFirst, kNameMax);
  config.sysopLast = cutTo(config.sysopLast, kNameMax);
}

void readChainTxt() {
  localScreen().writeLine("Opening file \"Chain.txt\"");
  std::string data = loadDropFile("chain.txt",
                                  "Error opening \"Chain.txt\" - use /L or /S if running local or "
                                  "/? for more help.");
  parseChainTxt(data, caller(), doorConfig());
}

}  // namespace tolvo
