// A whole remote visit on the fakes: the caller's bytes, the sysop's keys
// and a signal come from the input at times it gives, the caller's name
// (in DOOR.SYS and in the score file) too.  The carrier drops after ten
// minutes of fake time, so every visit ends.
//
// Input: flags (one byte), the name up to a LF, then events of a control
// byte (top two bits: 0 or 1 the caller's bytes, 2 the sysop's keys, 3 a
// signal; the low six: 50 ms steps after the last event), a length byte
// (0 to 7) and that many bytes.
//
// Beyond the sanitizers: the run ends with code 0 in bounded time; it
// leaves no flag and a score file that decodes; no tune ever goes to the
// caller; outside chat every ESC the caller gets begins one of the door's
// own sequences; and the caller's bytes never work a sysop key (no shell,
// no time given or taken unless the sysop typed it).
#include <string>

#include "door/runtime.h"
#include "fuzzinput.h"
#include "game/game.h"
#include "game/programstate.h"
#include "platform/keyboard.h"
#include "support/visitrig.h"

namespace tolvo {
namespace {

using fuzz::check;

constexpr int64_t kCarrierMs = 10 * 60'000;

std::string recordBytes(std::string_view name, std::string_view date, int turns, int score) {
  std::string r(1, static_cast<char>(std::min<size_t>(name.size(), 35)));
  r += std::string(name.substr(0, 35)) + std::string(35 - std::min<size_t>(name.size(), 35), '\0');
  r += static_cast<char>(date.size());
  r += std::string(date) + std::string(10 - date.size(), '\0');
  for (int v : {turns, score}) {
    r += static_cast<char>(v & 0xFF);
    r += static_cast<char>((v >> 8) & 0xFF);
  }
  return r;
}

// ESC [, digits and semicolons, then m, f, C or K: colours, cursor moves
// and the clear to the end of a line.
bool doorSequencesOnly(const std::string& sent) {
  for (size_t i = sent.find('\x1b'); i != std::string::npos; i = sent.find('\x1b', i + 1)) {
    size_t j = i + 1;
    if (j >= sent.size() || sent[j] != '[') return false;
    for (++j; j < sent.size() && ((sent[j] >= '0' && sent[j] <= '9') || sent[j] == ';'); ++j) {
    }
    if (j >= sent.size() || std::string_view("mfCK").find(sent[j]) == std::string_view::npos) {
      std::fprintf(stderr, "sequence at byte %zu of the stream is not the door's own\n", i);
      return false;
    }
  }
  return true;
}

bool typedAlt(const std::string& keys, char letter) {
  std::string key("\0", 1);
  key += static_cast<char>(scan::altLetter(letter));
  return keys.find(key) != std::string::npos;
}

void visit(fuzz::Input& in) {
  VisitRig rig;
  FakePlatform& fake = rig.fake;
  uint8_t flags = in.byte();
  std::string name(in.upTo('\n').substr(0, 40));

  std::string ctl = "BBSTYPE DOORSYS\r\nBBSNAME Fuzz BBS\r\nANSBUL tolvo.ans\r\nASCBUL tolvo.asc\r\n";
  ctl += "TURNS " + std::to_string(1 + (flags & 3)) + "\r\n";
  if (flags & 4) ctl += "43LINE\r\n";
  if (flags & 8) ctl += "STATUS OFF\r\n";
  fake.files.files["Tolvo1.CTL"] = ctl;
  const char* lines[] = {"COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", nullptr,
                         "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "45"};
  std::string doorSys;
  for (const char* l : lines) doorSys += (l ? std::string(l) : name + " SMITH") + "\r\n";
  fake.files.files["DOOR.SYS"] = doorSys + (flags & 16 ? "NG" : "GR") + "\r\n";
  fake.files.files["tolvo.dat"] = recordBytes(name, "12-22-2026", 0, 500) +
                                  recordBytes("NoOneYet", "12-22-2026", 0, 0) +
                                  recordBytes(name, "12-22-2026", 1, 50);
  fake.process.args = {"1"};

  std::string sysopKeys;
  int64_t at = 0;
  while (!in.empty()) {
    uint8_t control = in.byte();
    std::string_view bytes = in.take(in.byte() % 8);
    at += (control & 0x3F) * 50;
    switch (control >> 6) {
      case 2:
        fake.keyboard.type(bytes, at);
        sysopKeys += bytes;
        break;
      case 3: {
        const StopRequest kinds[] = {StopRequest::HangUp, StopRequest::Interrupt,
                                     StopRequest::Terminate};
        fake.process.signalAt(kinds[bytes.empty() ? 2 : static_cast<uint8_t>(bytes[0]) % 3], at);
        break;
      }
      default: rig.port.receive(bytes, at);
    }
  }
  rig.port.dropCarrierAt(kCarrierMs);

  check(runProgramMain(gameMain) == 0, "the visit ends with code 0");
  check(fake.clock.monotonicMs() <= kCarrierMs + 5'000, "the visit ends soon after the carrier");
  check(!fake.files.exists("tolvouse.flg"), "no flag is left");
  std::vector<ScoreRecord> records;
  check(decodeScores(fake.files.files["tolvo.dat"], records), "the score file decodes");
  const std::string& sent = rig.port.sent;
  check(sent.find('\x0e') == std::string::npos, "no tune goes to the caller");
  if (!typedAlt(sysopKeys, 'C'))
    check(doorSequencesOnly(sent), "outside chat the caller gets the door's sequences only");
  if (!typedAlt(sysopKeys, 'D')) check(fake.process.programsRun.empty(), "no shell unasked");
  if (!typedAlt(sysopKeys, 'A') && !typedAlt(sysopKeys, 'S'))
    check(runtime().timeAdjust == 0, "no time given or taken unasked");
}

}  // namespace
}  // namespace tolvo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tolvo::fuzz::Input in(data, size);
  tolvo::visit(in);
  return 0;
}
