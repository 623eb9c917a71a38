/*
 * Prints the caller record and the door's settings on the local screen as labelled lines, then
 * waits a moment. Everything is read from the shared record and configuration at the time of the
 * call. The drop file's name comes from the entry for the BBS type, its folder from the path kept
 * in the record.
 */
#include "dropfiles/sysinfo.h"

#include <string>

#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "common/text.h"
#include "console/localwrite.h"
#include "dropfiles/formats.h"
#include "platform/platform.h"

namespace tolvo {

// Only a small "x" is replaced: DORINFOx.DEF on node 3 shows as DORINFO3.DEF.
std::string dropFileShown(const char* name, uint8_t node) {
  std::string out(name);
  for (char& ch : out)
    if (ch == 'x') ch = static_cast<char>('0' + node);
  return out;
}

std::string dropFolderShown() {
  const std::string& file = caller().dropFile;
  // Whichever separator comes last counts, and it stays in the result: "/bbs/node1/door.sys" gives
  // "/bbs/node1/".
  size_t slash = file.find_last_of("/\\");
  // With no drop file recorded the configured path is shown; a bare file name has no folder to
  // show.
  if (slash == std::string::npos) return file.empty() ? doorConfig().dropPath : "";
  return file.substr(0, slash + 1);
}

void showSystemInfo(std::string_view charset, std::string_view clear) {
  const CallerRecord& c = caller();
  const DoorConfig& cfg = doorConfig();
  // Null when there is no format for the type; both names below then show as empty text.
  const BbsFormat* format = bbsFormat(cfg.bbsType);
  const char* software = format ? format->name : "";
  const char* dropName = format ? format->dropFile : "";
  auto num = [](long n) { return std::to_string(n); };

  localTitleBox(localScreen(), " Current System Information ");
  localScreen().writeLine("   Baud rate: " + num(c.baudRate));
  localScreen().writeLine(std::string("       Local: ") + (c.local ? "TRUE" : "FALSE"));
  localScreen().writeLine("    Graphics: " + num(c.graphics));
  localScreen().writeLine("   Time left: " + num(c.timeLeft));
  localScreen().writeLine("    Com Port: " + num(c.comPort));
  localScreen().writeLine("        User: " + printable(c.firstName + " " + c.lastName));
  localScreen().writeLine("Access level: " + num(c.securityLevel));
  localScreen().writeLine(" Node number: " + num(c.node));
  localScreen().writeLine(" Locked Baud: " + (cfg.lockedBaud ? num(cfg.lockedBaud) : "Not Locked"));
  localScreen().writeLine("");
  localScreen().writeLine(std::string("Software....: ") + software);
  localScreen().writeLine("Drop file...: " + dropFileShown(dropName, c.node));
  localScreen().writeLine("Drop Path...: " + dropFolderShown());
  localScreen().writeLine("");
  // Added after the screen's own lines, which stay as they always were.
  localScreen().writeLine("Charset.....: " + std::string(charset));
  if (!clear.empty()) localScreen().writeLine("Clear.......: " + std::string(clear));
  localScreen().writeLine(std::string("Multinode...: ") + (cfg.multiNode ? "ON" : "OFF"));
  waiter().delay(250);
}

}  // namespace tolvo
