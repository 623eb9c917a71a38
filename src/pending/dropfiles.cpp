// Temporary stand-ins until the configuration and platform work lands:
// dropFileError, splitFullName, readDropFile, showSystemInfo,
// readControlFile and applyCommandLine.
// Delete each one when the real one is on main.
#include <sstream>

#include "common/text.h"
#include "common/textlines.h"
#include "config/controlfile.h"
#include "config/doorconfig.h"
#include "door/output.h"
#include "dropfiles/callerrecord.h"
#include "dropfiles/dispatch.h"
#include "dropfiles/readers.h"
#include "platform/platform.h"

namespace tolvo {

// Shows the message on the local screen, waits two seconds so it can be read, then ends the
// program with code 0. Callers such as readDoorSys go on to use their data without a further
// check, so this must not return.
void dropFileError(std::string_view message) {
  localWrite("\a\a");
  localWriteLn("ERROR: " + std::string(message));
  localWrite("\a\a");
  systemClock().delay(2000);
  endProgram(0);
}

// The first word becomes first, and the remaining words are joined without their blanks: "ONE TWO
// THREE" gives "ONE" and "TWOTHREE". With no blank, the whole text is first and last stays empty.
// Both outputs are cleared before text is read, so text must not be a view into either of them.
void splitFullName(std::string_view text, std::string& first, std::string& last) {
  first.clear();
  last.clear();
  size_t blank = text.find(' ');
  first = std::string(text.substr(0, blank));
  if (blank == std::string_view::npos) return;
  for (char c : text.substr(blank + 1))
    if (c != ' ') last += c;
}

// Picks the reader by bbsType, then puts the record into the form the door expects.
// readControlFile has to run first, as it sets the type, the drop path and the time limit used
// here.
void readDropFile() {
  DoorConfig& cfg = doorConfig();
  CallerRecord& rec = caller();
  // The control file's port is still in the record; clearing it lets only the drop file set it.
  // ctlComPort keeps the control file's value.
  rec.baudRate = 0;
  rec.comPort = 0;
  switch (cfg.bbsType) {
    case BbsType::Qbbs:
    case BbsType::Rbbs: readDorinfo(false); break;
    case BbsType::Ra110: readDorinfo(true); break;
    case BbsType::PcBoard12: readPcboard12(); break;
    case BbsType::PcBoard14: readPcboard14(); break;
    case BbsType::Wwiv: readChainTxt(); break;
    case BbsType::Phoenix: readInfoBbs(); break;
    case BbsType::Wildcat: readCallinfoBbs(); break;
    case BbsType::DoorSys: readDoorSys(false); break;
    case BbsType::Ra200: readDoorSys(true); break;
    case BbsType::Spitfire: readSfdoorsDat(); break;
    case BbsType::TwoAm: readJumperDat(); break;
    default: break;  // local logons are not built yet
  }
  // These steps follow the switch because they correct whatever the reader stored, whichever one
  // ran.
  rec.firstName = upperCase(rec.firstName);
  rec.lastName = upperCase(rec.lastName);
  if (rec.node == 0) rec.node = 1;
  // Derived from graphics alone, so an ansi value set earlier is overwritten.
  rec.ansi = rec.graphics >= 3;
  // With the default limit of 999, a timeLeft of 1200 becomes 999, while a negative one stays. The
  // cast cannot overflow, since the limit is below an int16_t value here.
  if (rec.timeLeft > static_cast<int>(cfg.maxTime)) rec.timeLeft = static_cast<int16_t>(cfg.maxTime);
}

void showSystemInfo() {
  const DoorConfig& cfg = doorConfig();
  const CallerRecord& rec = caller();
  auto n = [](auto v) { return std::to_string(v); };
  // 28 line characters match the width of the title text between its side bars.
  std::string bar(28, '\xC4');
  std::string drop = BbsDropFileNames[static_cast<int>(cfg.bbsType)];
  // Each x in the name gives way to the node's digit, so node 3 puts a '3' there. drop is a copy,
  // which leaves the name table unchanged.
  for (char& c : drop)
    if (c == 'x') c = static_cast<char>('0' + rec.node);
  localWriteLn("");
  localWriteLn("\xDA" + bar + "\xBF");
  localWriteLn("\xB3 Current System Information \xB3");
  localWriteLn("\xC0" + bar + "\xD9");
  localWriteLn("");
  localWriteLn("   Baud rate: " + n(rec.baudRate));
  localWriteLn(std::string("       Local: ") + (rec.local ? "TRUE" : "FALSE"));
  localWriteLn("    Graphics: " + n(rec.graphics));
  localWriteLn("   Time left: " + n(rec.timeLeft));
  localWriteLn("    Com Port: " + n(rec.comPort));
  localWriteLn("        User: " + rec.firstName + " " + rec.lastName);
  localWriteLn("Access level: " + n(rec.securityLevel));
  localWriteLn(" Node number: " + n(rec.node));
  localWriteLn(" Locked Baud: " + (cfg.lockedBaud ? n(cfg.lockedBaud) : std::string("Not Locked")));
  localWriteLn("");
  localWriteLn(std::string("Software....: ") + BbsTypeNames[static_cast<int>(cfg.bbsType)]);
  localWriteLn("Drop file...: " + drop);
  localWriteLn("Drop Path...: " + cfg.dropPath);
  localWriteLn("");
  systemClock().delay(250);
}

namespace {
// Being noreturn lets bbsTypeNamed end without a return value and readControlFile dereference its
// data after the check.
[[noreturn]] void configError(const std::string& message) {
  localWrite("\a\a");
  localWriteLn("ERROR: " + message);
  localWrite("\a\a");
  systemClock().delay(2000);
  endProgram(0);
}

// Takes a word already in upper case and compares it whole. Several words share a type: QUICK and
// RBBS, or DOORSYS and WC30. An unknown or empty word ends the program.
BbsType bbsTypeNamed(const std::string& word) {
  static const std::pair<const char*, BbsType> kTypes[] = {
      {"LOCAL", BbsType::Local},     {"SYSOP", BbsType::Sysop},     {"PCB14", BbsType::PcBoard14},
      {"PCB12", BbsType::PcBoard12}, {"WWIV", BbsType::Wwiv},       {"QUICK", BbsType::Rbbs},
      {"RA200", BbsType::Ra200},     {"RA110", BbsType::Ra110},     {"RBBS", BbsType::Rbbs},
      {"PHOENIX", BbsType::Phoenix}, {"WILDCAT", BbsType::Wildcat}, {"DOORSYS", BbsType::DoorSys},
      {"SPITFIRE", BbsType::Spitfire}, {"2AM", BbsType::TwoAm},     {"WC30", BbsType::DoorSys}};
  for (const auto& [name, type] : kTypes)
    if (word == name) return type;
  configError("Invalid parameter");
}

void applyControlLine(const std::string& raw) {
  // A semicolon in either of the first two columns makes the line a comment.
  if (raw.empty() || raw[0] == ';' || (raw.size() > 1 && raw[1] == ';')) return;
  std::string line = upperCase(raw);
  std::istringstream words(line);
  std::string key, value;
  if (!(words >> key)) return;
  words >> value;
  // value is only the next word, while rest keeps inner blanks for names and paths: "BBSNAME MY
  // BOARD" gives value "MY" and rest "MY BOARD". A key with nothing after it gives an empty rest.
  size_t restStart = line.find_first_not_of(' ', line.find(key) + key.size());
  std::string rest = restStart == std::string::npos ? "" : line.substr(restStart);
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  DoorConfig& cfg = doorConfig();
  if (key == "FORCECOM" || key == "COMPORT") caller().comPort = static_cast<uint8_t>(textToNumber(value));
  else if (key == "BBSPATH") cfg.dropPath = rest.size() >= 2 && rest.back() != '\\' ? rest + "\\" : rest;
  else if (key == "SYSOPFIRST") cfg.sysopFirst = cutTo(rest, 30);
  else if (key == "SYSOPLAST") cfg.sysopLast = cutTo(rest, 30);
  else if (key == "BBSNAME") cfg.bbsName = cutTo(rest, 70);
  else if (key == "BBSTYPE") {
    cfg.bbsType = bbsTypeNamed(value);
    if (value == "RA110") cfg.color1 = true;
  } else if (key == "MAXTIME") cfg.maxTime = static_cast<uint16_t>(textToNumber(value));
  else if (key == "COLOR1") cfg.color1 = true;
  else if (key == "LOCKBAUD") cfg.lockedBaud = static_cast<uint16_t>(textToNumber(value));
}
}  // namespace

// Settings come in three layers: the defaults, the control file's lines, then the command line.
// Later layers win, so the order matters, and a key absent from the file keeps its default.
void readControlFile(const std::string& ctlFile) {
  DoorConfig& cfg = doorConfig();
  cfg.maxTime = 999;
  cfg.sysopFirst = "THE";
  cfg.sysopLast = "SYSOP";
  cfg.bbsName = "A BBS";
  cfg.dropPath.clear();
  cfg.bbsType = BbsType::Local;
  caller().comPort = 1;
  int err = 0;
  auto data = fileSystem().tryReadFile(ctlFile, &err);
  if (!data) configError("Configuration file, " + ctlFile + ", is missing!");
  TextLines lines(*data);
  std::string line;
  while (lines.next(line)) applyControlLine(line);
  // Saved now because readDropFile sets the caller's port to 0.
  cfg.ctlComPort = caller().comPort;
  applyCommandLine();
}

void applyCommandLine() {
  // -1 means no mode switch was given, which keeps the control file's bbsType.
  int mode = -1;
  for (const std::string& raw : process().arguments()) {
    std::string word = upperCase(raw);
    // Words without a slash, such as a node number, are passed over.
    if (word.size() < 2 || word[0] != '/') continue;
    std::string arg = word.substr(2);
    switch (word[1]) {
      case 'D': if (word == "/DEBUG") doorConfig().debug = true; break;
      // Only the letter after the slash counts, so "/LOCAL" acts as "/L"; among M, L and S the
      // last one given wins.
      case 'M': mode = 0; break;
      case 'L': mode = 1; break;
      case 'S': mode = 2; break;
      case 'N': caller().node = static_cast<uint8_t>(textToNumber(arg)); break;
      // The readers append the file name directly, so the path must end in a backslash: "/PC:\BBS"
      // gives "C:\BBS\".
      case 'P': doorConfig().dropPath = !arg.empty() && arg.back() == '\\' ? arg : arg + "\\"; break;
      case 'B': doorConfig().lockedBaud = static_cast<uint16_t>(textToNumber(arg)); break;
      default: break;
    }
  }
  if (doorConfig().debug) localWriteLn("1");
  // The mode is cast by number, so 0, 1 and 2 depend on the order of BbsType's values.
  if (mode >= 0) doorConfig().bbsType = static_cast<BbsType>(mode);
}

}  // namespace tolvo
