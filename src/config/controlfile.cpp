// The door runtime's pass over the node control file.  Words are split on
// the space character only: a tab belongs to the word it touches, so
// "QUIET<tab>" is no keyword.
#include "config/controlfile.h"

#include <algorithm>

#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "common/text.h"
#include "common/textlines.h"
#include "config/cmdline.h"
#include "config/errors.h"
#include "platform/log.h"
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
  std::string rawRest;  // the rest in its own letter case (for paths), at most 255
};

// What the lines of the file set; invalid once a value was not known.
struct Target {
  std::span<const BbsFormat> formats;
  DoorConfig& cfg;
  CallerRecord& rec;
  bool invalid = false;
};

uint8_t low8(const CtlLine& l) { return static_cast<uint8_t>(textToNumber(l.value)); }
uint16_t low16(const CtlLine& l) { return static_cast<uint16_t>(textToNumber(l.value)); }

void setBbsType(const CtlLine& l, Target& t) {
  const BbsFormat* format = findBbsFormat(t.formats, l.value);
  if (format == nullptr) {
    t.invalid = true;
    return;
  }
  t.cfg.bbsType = format->type;
  if (format->color1) t.cfg.color1 = true;
}

// STATUS, WATCH, TELNET and MULTINODE: ON or OFF.
template <auto field>
void setOnOff(const CtlLine& l, Target& t) {
  if (l.value == "OFF" || l.value == "ON")
    t.cfg.*field = l.value == "ON";
  else
    t.invalid = true;
}

// LOGFILE OFF turns the log off; a LOGFILE with nothing after it leaves the
// log where it was.
void setLogPath(const CtlLine& l, Target& t) {
  if (l.rest == "OFF")
    t.cfg.logPath.clear();
  else if (!l.rawRest.empty())
    t.cfg.logPath = l.rawRest;
}

void setDropPath(const CtlLine& l, Target& t) {
  std::string path = l.rest;
  if (path.size() >= 2 && path.back() != '\\') path += '\\';
  t.cfg.dropPath = cutTo(path, 255);
}

void setBbsName(const CtlLine& l, Target& t) {
  t.cfg.bbsName = cutTo(l.rest, kBbsNameMax);
  t.cfg.bbsNameSet = true;
}

// CHARSET CP437, UTF8 or AUTO.
void setCharset(const CtlLine& l, Target& t) {
  for (CharsetSetting setting : {CharsetSetting::Cp437, CharsetSetting::Utf8, CharsetSetting::Auto}) {
    if (l.value != charsetSettingName(setting)) continue;
    t.cfg.charset = setting;
    return;
  }
  t.invalid = true;
}

// CLEAR FF or ANSI.
void setClear(const CtlLine& l, Target& t) {
  for (ClearSetting setting : {ClearSetting::FormFeed, ClearSetting::Ansi}) {
    if (l.value != clearSettingName(setting)) continue;
    t.cfg.clear = setting;
    return;
  }
  t.invalid = true;
}

// LINE STDIO, LINE FD n or LINE DEVICE path; the path keeps its letter case.
void setLine(const CtlLine& l, Target& t) {
  LineSetting line;
  std::string_view argument = ctlRest(l.rawRest);
  if (l.value == "STDIO" && argument.empty()) {
    line.kind = LineKind::StandardIo;
  } else if (l.value == "FD" && !argument.empty() &&
             argument.find_first_not_of("0123456789") == std::string_view::npos &&
             argument.size() <= 5 && textToNumber(argument) <= 65535) {
    line.kind = LineKind::Descriptor;
    line.fd = textToNumber(argument);
  } else if (l.value == "DEVICE" && !argument.empty()) {
    line.kind = LineKind::Device;
    line.path = std::string(argument);
  } else {
    t.invalid = true;
    return;
  }
  t.cfg.line = line;
}

struct Keyword {
  const char* name;
  void (*apply)(const CtlLine&, Target&);
};

using L = const CtlLine&;

// In the order the reader tests them; the first match decides.
const Keyword kKeywords[] = {
    {"NODIRECT", [](L, Target& t) { t.cfg.noDirect = true; }},
    {"QUIET", [](L, Target& t) { t.cfg.quiet = true; }},
    {"FORCECOM", [](L l, Target& t) { t.rec.comPort = low8(l); }},
    {"COLOR", [](L, Target& t) { t.cfg.color = true; }},
    {"MONO", [](L, Target& t) { t.cfg.color = false; }},
    {"BBSPATH", setDropPath},
    {"SYSOPFIRST", [](L l, Target& t) { t.cfg.sysopFirst = cutTo(l.rest, 30); }},
    {"SYSOPLAST", [](L l, Target& t) { t.cfg.sysopLast = cutTo(l.rest, 30); }},
    {"BBSNAME", setBbsName},
    {"BBSTYPE", setBbsType},
    {"STATUS", setOnOff<&DoorConfig::statusOn>},
    {"MAXTIME", [](L l, Target& t) { t.cfg.maxTime = low16(l); }},
    {"IDLE", [](L l, Target& t) { t.cfg.idleMinutes = low16(l); }},
    {"INTERNAL", [](L, Target& t) { t.cfg.useFossil = false; }},
    {"STATFORE", [](L l, Target& t) { t.cfg.statFore = low8(l); }},
    {"STATBACK", [](L l, Target& t) { t.cfg.statBack = low8(l); }},
    {"COLOR1", [](L, Target& t) { t.cfg.color1 = true; }},
    {"43LINE", [](L, Target& t) { t.cfg.tallScreen = true; }},
    {"COMPORT", [](L l, Target& t) { t.rec.comPort = low8(l); }},
    {"SOUNDBLASTER", [](L, Target& t) { t.cfg.soundBlaster = true; }},
    {"SBINT", [](L l, Target& t) { t.cfg.sbInt = low16(l); }},
    {"SBADDR", [](L l, Target& t) { t.cfg.sbAddr = low16(l); }},
    {"LOCKBAUD", [](L l, Target& t) { t.cfg.lockBaud(textToNumber(l.value)); }},
    {"WATCH", setOnOff<&DoorConfig::watchOn>},
    {"WATCHDIR", [](L l, Target& t) { t.cfg.watchDir = l.rawRest; }},
    {"LINE", setLine},
    {"TELNET", setOnOff<&DoorConfig::telnet>},
    {"CHARSET", setCharset},
    {"CLEAR", setClear},
    {"CONSOLE", [](L l, Target& t) { t.cfg.console = l.value == "NONE" ? "NONE" : l.rawRest; }},
    {"LOGFILE", setLogPath},
    {"MULTINODE", setOnOff<&DoorConfig::multiNode>},
};

// False when the line's keyword has a value the door does not know.
bool applyLine(const std::string& raw, Target& t) {
  if (ctlWordCount(raw) == 0) return true;
  std::string line = upperCase(raw);
  CtlLine l{cutTo(ctlWord(line, 1), kPieceMax), cutTo(ctlWord(line, 2), kPieceMax),
            cutTo(ctlRest(line), kPieceMax), cutTo(ctlRest(raw), kPathMax)};
  for (const auto& k : kKeywords) {
    if (l.keyword != k.name) continue;
    k.apply(l, t);
    break;
  }
  return !t.invalid;
}

// The speed is kept in 16 bits, so 115200 locks at 49664: the sysop is told
// so rather than left to find the port at a speed nobody chose.
void noteLockedSpeed() {
  const DoorConfig& c = doorConfig();
  if (c.lockedBaudGiven == c.lockedBaud) return;
  reportNotice("LOCKBAUD " + std::to_string(c.lockedBaudGiven) +
               " does not fit in 16 bits: the port is locked at " + std::to_string(c.lockedBaud) +
               " (at most 65535)");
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
  logAsConfigured();
}

}  // namespace

bool parseControlFile(std::string_view text, std::span<const BbsFormat> formats,
                      DoorConfig& config, CallerRecord& record, std::string* offending) {
  Target target{formats, config, record};
  TextLines lines(text);
  std::string line;
  while (lines.next(line)) {
    if (applyLine(line, target)) continue;
    if (offending) *offending = line;
    return false;
  }
  return true;
}

void readControlFile(const std::string& ctlFile, std::span<const BbsFormat> formats) {
  setDefaults();
  int error = 0;
  std::optional<std::string> data = fileSystem().tryReadFile(ctlFile, &error, kControlFileMax);
  if (!data) endWithError("Configuration file, " + ctlFile + ", is missing!");
  std::string offending;
  bool valid = parseControlFile(*data, formats, doorConfig(), caller(), &offending);
  logAsConfigured();  // a LOGFILE before the faulty line holds for its error
  if (!valid) invalidParameter(ctlFile + ": " + printable(cutTo(offending, kPieceMax)));
  // The drop-file step replaces the port; the older PCBOARD.SYS layout has
  // none of its own and falls back on this one.
  doorConfig().ctlComPort = caller().comPort;
  applyCommandLine();
  logAsConfigured();
  noteLockedSpeed();
}

void logAsConfigured() { logTo(doorConfig().logPath, caller().node); }

}  // namespace tolvo
