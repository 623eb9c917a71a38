#include "dropfiles/sysinfo.h"

#include <string>

#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "common/text.h"
#include "console/localwrite.h"
#include "dropfiles/formats.h"
#include "platform/platform.h"

namespace tolvo {

std::string dropFileShown(const char* name, uint8_t node) {
  std::string out(name);
  for (char& ch : out)
    if (ch == 'x') ch = static_cast<char>('0' + node);
  return out;
}

void showSystemInfo(std::string_view charset) {
  const CallerRecord& c = caller();
  const DoorConfig& cfg = doorConfig();
  const BbsFormat* format = bbsFormat(cfg.bbsType);
  const char* software = format ? format->name : "";
  const char* dropName = format ? format->dropFile : "";
  auto num = [](long n) { return std::to_string(n); };

  localTitleBox(" Current System Information ");
  localWriteLn("   Baud rate: " + num(c.baudRate));
  localWriteLn(std::string("       Local: ") + (c.local ? "TRUE" : "FALSE"));
  localWriteLn("    Graphics: " + num(c.graphics));
  localWriteLn("   Time left: " + num(c.timeLeft));
  localWriteLn("    Com Port: " + num(c.comPort));
  localWriteLn("        User: " + printable(c.firstName + " " + c.lastName));
  localWriteLn("Access level: " + num(c.securityLevel));
  localWriteLn(" Node number: " + num(c.node));
  localWriteLn(" Locked Baud: " + (cfg.lockedBaud ? num(cfg.lockedBaud) : "Not Locked"));
  localWriteLn("");
  localWriteLn(std::string("Software....: ") + software);
  localWriteLn("Drop file...: " + dropFileShown(dropName, c.node));
  localWriteLn("Drop Path...: " + cfg.dropPath);
  localWriteLn("");
  // Added after the screen's own lines, which stay as they always were.
  localWriteLn("Charset.....: " + std::string(charset));
  waiter().delay(250);
}

}  // namespace tolvo
