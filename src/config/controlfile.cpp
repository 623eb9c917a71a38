// The door runtime's pass over the node control file.  Words are split on
// the space character only: a tab belongs to the word it touches, so
// "QUIET<tab>" is no keyword.
#include "config/controlfile.h"

#include <algorithm>

#include "common/text.h"
#include "common/textlines.h"
#include "config/doorconfig.h"
#include "dropfiles/callerrecord.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

constexpr size_t kPieceMax = 80;  // keyword, value and rest are each cut here
constexpr size_t kPathMax = 255;  // a path kept as written is cut here

// The defaults a sysop who sets no names gets.
constexpr const char* kDefaultSysopFirst = "THE";
constexpr const char* kDefaultSysopLast = "SYSOP";
constexpr const char* kDefaultBbsName = "THE BBS";

bool isComment(std::string_view line) {
  return (!line.empty() && line[0] == ';') || (line.size() > 1 && line[1] == ';');
}

// The n-th space-separated word (n from 1), empty when there is none.
std::string_view ctlWord(std::string_view line, int n) {
  size_t pos = 0;
  for (int i = 1;; ++i) {
    pos = line.find_first_not_of(' ', pos);
    if (pos == std::string_view::npos) return {};
    size_t end = std::min(line.find(' ', pos), line.size());
    if (i == n) return line.substr(pos, end - pos);
    pos = end;
  }
}

int ctlWordCount(std::string_view line) {
  if (isComment(line)) return 0;
  int n = 0;
  while (n < 3 && !ctlWord(line, n + 1).empty()) ++n;
  return n;
}

// Everything after the keyword and its following spaces, trailing spaces cut.
std::string_view ctlRest(std::string_view line) {
  size_t pos = line.find_first_not_of(' ');
  if (pos == std::string_view::npos) return {};
  pos = line.find(' ', pos);
  if (pos == std::string_view::npos) return {};
  pos = line.find_first_not_of(' ', pos);
  if (pos == std::string_view::npos) return {};
  size_t last = line.find_last_not_of(' ');
  return line.substr(pos, last + 1 - pos);
}

struct CtlLine {
  std::string keyword, value, rest;
  std::string restAsWritten;  // not upper-cased, at most 255
};

uint8_t low8(const CtlLine& l) { return static_cast<uint8_t>(textToNumber(l.value)); }
uint16_t low16(const CtlLine& l) { return static_cast<uint16_t>(textToNumber(l.value)); }

struct BbsTypeWord {
  const char* word;
  BbsType type;
};

// Tested in this order; QUICK and RBBS, DOORSYS and WC30 share a type.
constexpr BbsTypeWord kBbsTypeWords[] = {
    {"LOCAL", BbsType::Local},      {"SYSOP", BbsType::Sysop},     {"PCB14", BbsType::PcBoard14},
    {"PCB12", BbsType::PcBoard12},  {"WWIV", BbsType::Wwiv},       {"QUICK", BbsType::Rbbs},
    {"RA200", BbsType::Ra200},      {"RA110", BbsType::Ra110},     {"RBBS", BbsType::Rbbs},
    {"PHOENIX", BbsType::Phoenix},  {"WILDCAT", BbsType::Wildcat}, {"DOORSYS", BbsType::DoorSys},
    {"SPITFIRE", BbsType::Spitfire}, {"2AM", BbsType::TwoAm},      {"WC30", BbsType::DoorSys},
};

void setBbsType(const CtlLine& l) {
  for (const auto& entry : kBbsTypeWords) {
    if (l.value != entry.word) continue;
    doorConfig().bbsType = entry.type;
    if (entry.type == BbsType::Ra110) doorConfig().color1 = true;
    return;
  }
  invalidParameter();
}

void setStatus(const CtlLine& l) {
  if (l.value == "OFF")
    doorConfig().statusOn = false;
  else if (l.value == "ON")
    doorConfig().statusOn = true;
  else
    invalidParameter();
}

// A path for Linux keeps its case; LOGFILE OFF turns the log off, and a
// LOGFILE with nothing after it leaves the log where it was.
void setLogPath(const CtlLine& l) {
  if (l.rest == "OFF")
    doorConfig().logPath.clear();
  else if (!l.restAsWritten.empty())
    doorConfig().logPath = l.restAsWritten;
}

void setDropPath(const CtlLine& l) {
  std::string path = l.rest;
  if (path.size() >= 2 && path.back() != '\\') path += '\\';
  doorConfig().dropPath = cutTo(path, 255);
}

struct Keyword {
  const char* name;
  void (*apply)(const CtlLine&);
};

DoorConfig& cfg() { return doorConfig(); }

// In the order the reader tests them; the first match decides.
const Keyword kKeywords[] = {
    {"NODIRECT", [](const CtlLine&) { cfg().noDirect = true; }},
    {"QUIET", [](const CtlLine&) { cfg().quiet = true; }},
    {"FORCECOM", [](const CtlLine& l) { caller().comPort = low8(l); }},
    {"COLOR", [](const CtlLine&) { cfg().color = true; }},
    {"MONO", [](const CtlLine&) { cfg().color = false; }},
    {"BBSPATH", setDropPath},
    {"SYSOPFIRST", [](const CtlLine& l) { cfg().sysopFirst = cutTo(l.rest, 30); }},
    {"SYSOPLAST", [](const CtlLine& l) { cfg().sysopLast = cutTo(l.rest, 30); }},
    {"BBSNAME", [](const CtlLine& l) { cfg().bbsName = cutTo(l.rest, 70); }},
    {"BBSTYPE", setBbsType},
    {"STATUS", setStatus},
    {"MAXTIME", [](const CtlLine& l) { cfg().maxTime = low16(l); }},
    {"INTERNAL", [](const CtlLine&) { cfg().useFossil = false; }},
    {"STATFORE", [](const CtlLine& l) { cfg().statFore = low8(l); }},
    {"STATBACK", [](const CtlLine& l) { cfg().statBack = low8(l); }},
    {"COLOR1", [](const CtlLine&) { cfg().color1 = true; }},
    {"43LINE", [](const CtlLine&) { cfg().tallScreen = true; }},
    {"COMPORT", [](const CtlLine& l) { caller().comPort = low8(l); }},
    {"SOUNDBLASTER", [](const CtlLine&) { cfg().soundBlaster = true; }},
    {"SBINT", [](const CtlLine& l) { cfg().sbInt = low16(l); }},
    {"SBADDR", [](const CtlLine& l) { cfg().sbAddr = low16(l); }},
    {"LOCKBAUD", [](const CtlLine& l) { cfg().lockedBaud = low16(l); }},
    {"LOGFILE", setLogPath},
};

void applyLine(const std::string& raw) {
  if (ctlWordCount(raw) == 0) return;
  std::string line = upperCase(raw);
  CtlLine l{cutTo(ctlWord(line, 1), kPieceMax), cutTo(ctlWord(line, 2), kPieceMax),
            cutTo(ctlRest(line), kPieceMax), cutTo(ctlRest(raw), kPathMax)};
  for (const auto& k : kKeywords) {
    if (l.keyword == k.name) {
      k.apply(l);
      return;
    }
  }
}

void setDefaults() {
  DoorConfig& c = doorConfig();
  bool debug = c.debug;  // set by the start-up, not by the file
  c = DoorConfig{};
  c.debug = debug;
  c.sysopFirst = kDefaultSysopFirst;
  c.sysopLast = kDefaultSysopLast;
  c.bbsName = kDefaultBbsName;
  caller().comPort = 1;
}

}  // namespace

void readControlFile(const std::string& ctlFile) {
  setDefaults();
  int error = 0;
  std::optional<std::string> data = fileSystem().tryReadFile(ctlFile, &error, kControlFileMax);
  if (!data) endWithError("Configuration file, " + ctlFile + ", is missing!");
  TextLines lines(*data);
  std::string line;
  while (lines.next(line)) applyLine(line);
  // The drop-file step replaces the port; the older PCBOARD.SYS layout has
  // none of its own and falls back on this one.
  doorConfig().ctlComPort = caller().comPort;
  applyCommandLine();
}

}  // namespace tolvo
