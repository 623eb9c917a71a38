#include "common/text.h"
#include "common/doorconfig.h"
#include "dropfiles/formats.h"
#include "dropfiles/readhelpers.h"

namespace tolvo {

namespace {
// Blanks off both ends; the digits when that leaves nothing else.
std::string bareNumber(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (line.empty() || line.find_first_not_of("0123456789") != std::string_view::npos) return {};
  return std::string(line);
}

// "38400 BAUD,N,8,1": the text before the one character ahead of "BAUD".
// A line with no "BAUD" that is a bare number ("57600", as ENiGMA writes it)
// is the rate itself.
std::string rateText(std::string_view line) {
  std::string upper = upperCase(line);
  size_t baud = upper.find("BAUD");
  if (baud == std::string::npos) return bareNumber(upper);
  if (baud < 2) return {};
  std::string text = upper.substr(0, baud - 1);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}

// One leading blank and every trailing blank are dropped before converting.
int32_t numberLine(std::string_view line) {
  if (!line.empty() && line[0] == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return textToNumber(line);
}
}  // namespace

std::string dorinfoFileName(bool fixedName, uint8_t node) {
  return "DORINFO" + std::to_string(fixedName ? 1 : node) + ".DEF";
}

void parseDorinfo(std::string_view data, bool color1, CallerRecord& rec) {
  DropLines line(data, 12);
  rec.bbsName = cutTo(line[1], kBbsNameMax);
  rec.local = false;
  rec.comPort = fourthCharNumber(line[4]);
  if (rec.comPort == 0) rec.local = true;
  std::string rate = rateText(line[5]);
  rec.baudRate = toRate(rate);
  if (rate == "LOCA" || rate == "LOCAL" || rec.baudRate == 0) rec.local = true;
  storeNames(rec, line[7], line[8]);
  // On 8 bits from the start: the largest code must wrap, not overflow.
  auto code = static_cast<uint8_t>(numberLine(line[10]));
  rec.graphics = static_cast<uint8_t>(code + 1 + (color1 ? 1 : 0));
  rec.securityLevel = static_cast<uint16_t>(numberLine(line[11]));
  rec.timeLeft = static_cast<int16_t>(numberLine(line[12]));
  rec.firstName = upperCase(rec.firstName);
  rec.lastName = upperCase(rec.lastName);
}

void readDorinfo(bool fixedName) {
  std::string name = dorinfoFileName(fixedName, caller().node);
  std::string data = loadDropFile(name, "Can't open " + name);
  parseDorinfo(data, doorConfig().color1, caller());
}

}  // namespace tolvo
