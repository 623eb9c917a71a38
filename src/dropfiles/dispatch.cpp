// Reading the drop file: the reader of the BbsType's row, then the rules
// every caller record obeys whichever reader filled it.
#include "dropfiles/dispatch.h"

#include "common/text.h"
#include "config/controlfile.h"
#include "config/errors.h"
#include "common/doorconfig.h"
#include "common/callerrecord.h"
#include "dropfiles/formats.h"

namespace tolvo {

void readDropFile() {
  CallerRecord& c = caller();
  DoorConfig& cfg = doorConfig();
  c.baudRate = 0;
  c.comPort = 0;
  c.lineHandle = -1;
  c.bbsName.clear();
  c.dropFile.clear();
  if (const BbsFormat* format = bbsFormat(cfg.bbsType)) format->read();
  // A control file without BBSNAME: the board's name from the drop file
  // rather than the default, for the farewell and the game's own lines.
  if (!cfg.bbsNameSet && !c.bbsName.empty()) cfg.bbsName = c.bbsName;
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
