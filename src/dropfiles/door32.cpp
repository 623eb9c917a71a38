// DOOR32.SYS: comm type, handle, rate, BBS name, user record, real name,
// alias, security, minutes left (seconds from WWIV), emulation, node.  Line 1 is not trusted:
// Linux BBSes write 0 with a live socket and 2 with none, so the handle is
// kept for the line layer to test.  Whatever the file says, it stands for a
// caller, never a local run.
#include <cstdint>
#include <limits>

#include "common/text.h"
#include "platform/platform.h"
#include "dropfiles/formats.h"
#include "dropfiles/readhelpers.h"

namespace tolvo {

namespace {
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A whole decimal number within 32 bits, blanks around it allowed; -1 else.
int32_t handleNumber(std::string_view text) {
  text = trimmed(text);
  bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty()) return -1;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) return -1;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 the most the terminal has.
uint8_t emulationGraphics(int32_t code) {
  switch (code) {
    case 1: case 2: case 4: return 3;
    case 3: return 5;
    default: return 1;
  }
}

// WWIV writes seconds here (60 times its minutes), and says so by naming
// itself on line 4; every other BBS writes minutes.
bool writesSeconds(std::string_view software) {
  return upperCase(trimmed(software).substr(0, 4)) == "WWIV";
}

// Held to 16 bits rather than wrapped: a large count must not turn into a
// negative time (MAXTIME then caps it).
int16_t minutesLeft(std::string_view text, bool seconds) {
  int32_t n = textToNumber(text);
  if (seconds) n /= 60;
  if (n > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (n < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(n);
}
}  // namespace

void parseDoor32Sys(std::string_view data, CallerRecord& rec) {
  DropLines line(data, 11);
  rec.local = false;
  rec.comPort = 1;  // the door's own line is its COM1
  rec.lineHandle = handleNumber(line[2]);
  rec.baudRate = toRate(line[3]);
  // The board's name under ENiGMA; the software's under most others.
  rec.bbsName = cutTo(trimmed(line[4]), kBbsNameMax);
  storeFullName(rec, line[6]);
  rec.securityLevel = toWord(line[8]);
  rec.timeLeft = minutesLeft(line[9], writesSeconds(line[4]));
  rec.graphics = emulationGraphics(textToNumber(line[10]));
  int32_t node = textToNumber(line[11]);
  if (node >= 1 && node <= 255) rec.node = static_cast<uint8_t>(node);
}

void readDoor32Sys() {
  localScreen().writeLine("Opening \"DOOR32.SYS\".");
  std::string data = loadDropFile(
      "DOOR32.SYS", "Cannot load DOOR32.SYS - use /L or /S if running local or /? for more help.");
  parseDoor32Sys(data, caller());
}

}  // namespace tolvo
