// Every drop-file format's pure parser on any bytes.  The first byte picks
// the format, the rest is the file.  Beyond the sanitizers: a parse is the
// same twice; names stay within their fields; a text format reads the same
// whatever its line ends; PCBOARD.SYS reads only its first 128 bytes; and
// each format's own rules (a port of 0 is a local run, DOOR32.SYS always a
// caller on COM1, the older PCBOARD.SYS's minutes within 0 to 255).
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "dropfiles/mbf.h"
#include "dropfiles/formats.h"
#include "fuzzinput.h"

namespace tolvo {
namespace {

using fuzz::check;

// Feeds fuzz bytes to one drop-file parser at a time, always starting from the same preset record
// so that two results can be compared. The entry point parses the file twice, applies the format's
// rules, then parses a variant that must read the same: extra bytes at the end for the two PCBOARD
// formats, other line ends for the rest. The same bytes also go through the MBF conversion,
// whatever the format. The last enumerator is the count that reduces the first byte to a format,
// so new formats belong before it.
enum Format : uint8_t {
  kDoorSys, kDoorSysRa, kDorinfo, kDorinfoColor1, kPcboard12, kPcboard14, kChainTxt, kInfoBbs,
  kCallinfo, kSfdoors, kJumper, kDoor32, kFormats
};

// Odd values, so that a field a format leaves alone shows it.
CallerRecord before() {
  CallerRecord r;
  r.firstName = "OLD";
  r.lastName = "NAME";
  r.securityLevel = 11;
  r.timeLeft = 22;
  r.node = 7;
  r.local = true;
  r.graphics = 9;
  r.ansi = true;
  return r;
}

struct Parsed {
  CallerRecord rec = before();
  DoorConfig cfg;
  bool haveRecord = true;  // PCBOARD.SYS: the file held a whole record
};

// Fields are compared one by one, so a field added to the records goes unchecked until it is
// listed here.
bool same(const Parsed& a, const Parsed& b) {
  const CallerRecord &x = a.rec, &y = b.rec;
  return a.haveRecord == b.haveRecord && x.firstName == y.firstName && x.lastName == y.lastName &&
         x.securityLevel == y.securityLevel && x.timeLeft == y.timeLeft && x.comPort == y.comPort &&
         x.baudRate == y.baudRate && x.node == y.node && x.local == y.local &&
         x.graphics == y.graphics && x.ansi == y.ansi && x.lineHandle == y.lineHandle &&
         a.cfg.bbsName == b.cfg.bbsName && a.cfg.sysopFirst == b.cfg.sysopFirst &&
         a.cfg.sysopLast == b.cfg.sysopLast;
}

Parsed parse(Format format, std::string_view data) {
  Parsed p;
  CallerRecord& r = p.rec;
  switch (format) {
    case kDoorSys: parseDoorSys(data, false, r); break;
    case kDoorSysRa: parseDoorSys(data, true, r); break;
    case kDorinfo: parseDorinfo(data, false, r); break;
    case kDorinfoColor1: parseDorinfo(data, true, r); break;
    case kPcboard12:
    case kPcboard14:
      if (auto record = pcboardRecord(data)) {
        if (format == kPcboard12)
          parsePcboard12(*record, 3, r);
        else
          parsePcboard14(*record, r);
      } else {
        // The record keeps its preset values here, which is why the PCBOARD rules stop early when
        // there is none.
        p.haveRecord = false;
      }
      break;
    case kChainTxt: parseChainTxt(data, r, p.cfg); break;
    case kInfoBbs: parseInfoBbs(data, r); break;
    case kCallinfo: parseCallinfoBbs(data, r); break;
    case kSfdoors: parseSfdoorsDat(data, r); break;
    case kJumper: parseJumperDat(data, r); break;
    case kDoor32: parseDoor32Sys(data, r); break;
    // Not reached from the entry point, whose remainder is always below kFormats.
    case kFormats: break;
  }
  return p;
}

void checkFormatRules(Format format, const Parsed& p, std::string_view data) {
  const CallerRecord& r = p.rec;
  check(r.firstName.size() <= kNameMax && r.lastName.size() <= kNameMax, "a name within its field");
  switch (format) {
    case kDoorSys:
    case kDoorSysRa:
    // An equality, so it works both ways: a port other than 0 must also clear the preset local
    // flag.
    case kSfdoors: check(r.local == (r.comPort == 0), "port 0 is a local run"); break;
    case kDorinfo:
    case kDorinfoColor1:
    case kJumper:
      if (r.comPort == 0) check(r.local, "port 0 is a local run");
      if (format == kJumper) check(r.graphics >= 1 && r.graphics <= 3, "JUMPER.DAT graphics");
      break;
    case kPcboard12:
    case kPcboard14:
      // Also both ways: 127 bytes must give no record, and 128 must give one.
      check(p.haveRecord == (data.size() >= kPcboardRecordSize), "a record from 128 bytes on");
      if (!p.haveRecord) break;
      if (format == kPcboard12)
        check(r.timeLeft >= 0 && r.timeLeft <= 255, "older PCBOARD.SYS minutes in 0..255");
      else
        check(r.local == (r.baudRate == 0 || r.comPort == 0), "PCBOARD.SYS local run");
      break;
    case kChainTxt:
      check(p.cfg.bbsName.size() <= 70, "CHAIN.TXT board name within 70");
      check(p.cfg.sysopFirst.size() <= kNameMax && p.cfg.sysopLast.size() <= kNameMax,
            "CHAIN.TXT sysop names within 30");
      break;
    // The preset record is local, so this fails if the parser leaves that flag alone.
    case kDoor32: check(!r.local && r.comPort == 1, "DOOR32.SYS is a caller on COM1"); break;
    default: break;
  }
}

void checkMbf(std::string_view data) {
  // Zeros fill what a short file lacks. With 5 bytes, the first number has all four of its own,
  // the second has one and three zeros, and the third is all zeros.
  uint8_t bytes[12] = {};
  std::memcpy(bytes, data.data(), std::min<size_t>(data.size(), sizeof bytes));
  double v[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = mbfToReal(std::span<const uint8_t, 4>(bytes + 4 * i, 4));
    check(std::isfinite(v[i]), "an MBF value is finite");
  }
  int16_t minutes = pcboardTimeLeft(v[0], v[1], v[2]);
  check(minutes >= 0 && minutes <= 255, "minutes in 0..255");
}

}  // namespace
}  // namespace tolvo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvo;
  fuzz::Input in(data, size);
  // There are 12 formats, so a first byte of 15 picks number 3, kDorinfoColor1.
  auto format = static_cast<Format>(in.byte() % kFormats);
  std::string file(in.rest());
  Parsed first = parse(format, file);
  check(same(first, parse(format, file)), "the same file reads the same twice");
  checkFormatRules(format, first, file);
  if (format == kPcboard12 || format == kPcboard14) {
    // Only for a whole record: 100 bytes with 64 added would pass the record size and turn no
    // record into one, a rightful difference.
    if (file.size() >= kPcboardRecordSize)
      check(same(first, parse(format, file + std::string(64, '\x1a'))),
            "bytes after the record change nothing");
  } else {
    // The PCBOARD formats are left out because their records are binary, where a byte that looks
    // like a line end is data.
    check(same(first, parse(format, fuzz::lfLineEnds(file))), "line ends change nothing");
  }
  checkMbf(file);
  return 0;
}
