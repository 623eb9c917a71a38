// PCBOARD.SYS: one binary record of 128 bytes, in an older and a newer
// layout.  Fields are read only from a whole record, so a short file never
// leads to a read past its end.
#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/text.h"
#include "common/doorconfig.h"
#include "dropfiles/mbf.h"
#include "dropfiles/formats.h"
#include "dropfiles/readhelpers.h"
#include "platform/process.h"

namespace tolvo {

namespace {
std::string_view field(const PcboardRecord& r, size_t offset, size_t width) {
  return {reinterpret_cast<const char*>(r.data()) + offset, width};
}

std::span<const uint8_t, 4> mbfAt(const PcboardRecord& r, size_t offset) {
  return std::span<const uint8_t, 4>(r.data() + offset, 4);
}

uint16_t olderRate(uint8_t first, uint8_t second) {
  if (first == '1' && second == '2') return 1200;
  if (first == '1' && second == '9') return 19200;
  switch (first) {
    case '2': return 2400;
    case '4': return 4800;
    case '9': return 9600;
    default: return 300;
  }
}

bool blankOrNul(char c) { return c == ' ' || c == '\0'; }

// Blanks and NULs off both ends, but never below one character.
std::string trimName(std::string_view text) {
  while (text.size() > 1 && blankOrNul(text.front())) text.remove_prefix(1);
  while (text.size() > 1 && blankOrNul(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string rateField(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

[[noreturn]] void shortRecord(const char* name) {
  ioFailure(EIO, std::string(name) + " is shorter than its 128-byte record");
}
}  // namespace

std::optional<PcboardRecord> pcboardRecord(std::string_view data) {
  if (data.size() < kPcboardRecordSize) return std::nullopt;
  PcboardRecord record;
  std::memcpy(record.data(), data.data(), kPcboardRecordSize);
  return record;
}

int16_t pcboardTimeLeft(double a, double b, double c) {
  double minutes = std::round((b - (c - a)) / 60.0);
  if (minutes > 255) return 255;
  // A sum below zero means the time is already used up.
  if (minutes < 0) return 0;
  return static_cast<int16_t>(minutes);
}

void parsePcboard12(const PcboardRecord& r, uint8_t ctlComPort, CallerRecord& rec) {
  rec.securityLevel = 0;
  rec.local = r[10] == 'L';
  rec.baudRate = olderRate(r[10], r[11]);
  std::string first, last;
  splitNameNulIsBlank(field(r, 14, 25), first, last);
  storeNames(rec, upperCase(first), upperCase(last));
  rec.graphics = r[57] == '0' ? 1 : 3;
  rec.timeLeft = pcboardTimeLeft(mbfToReal(mbfAt(r, 72)), mbfToReal(mbfAt(r, 76)),
                                 mbfToReal(mbfAt(r, 80)));
  if (!rec.local) rec.comPort = ctlComPort;
}

void parsePcboard14(const PcboardRecord& r, CallerRecord& rec) {
  std::string_view fullName = field(r, 84, 25);
  size_t blank = fullName.find(' ');
  std::string_view last = blank == std::string_view::npos ? fullName : fullName.substr(blank + 1);
  rec.firstName = upperCase(trimName(field(r, 25, 15)));
  rec.lastName = upperCase(trimName(last));
  rec.comPort = toByte(field(r, 125, 1));
  rec.baudRate = toRate(rateField(field(r, 13, 5)));
  if (rec.baudRate == 0) rec.comPort = 0;
  // A flag other than Y is taken as no colour: ANSI is sent only when asked for.
  rec.graphics = r[11] == 'Y' ? 3 : 1;
  rec.timeLeft = static_cast<int16_t>(r[109] | (r[110] << 8));
  rec.securityLevel = 50;
  rec.local = rec.baudRate == 0 || rec.comPort == 0;
}

void readPcboard12() {
  caller().securityLevel = 0;
  caller().local = false;
  std::string data =
      loadDropFile("PCBOARD.SYS", "Can't read system file PCBOARD.SYS", kPcboardRecordSize);
  auto record = pcboardRecord(data);
  if (!record) shortRecord("PCBOARD.SYS");
  parsePcboard12(*record, doorConfig().ctlComPort, caller());
}

void readPcboard14() {
  std::string data =
      loadDropFile("PCBoard.Sys", "... Unable to open pcboard.sys file...", kPcboardRecordSize);
  auto record = pcboardRecord(data);
  if (!record) shortRecord("PCBoard.Sys");
  parsePcboard14(*record, caller());
}

}  // namespace tolvo
