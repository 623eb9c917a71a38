// The command-line switches, applied after the control file so that each of
// them overrides it.
#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "common/text.h"
#include "config/cmdline.h"
#include "console/localwrite.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

// The logon switch seen last; None leaves the control file's type in place.
enum class LogonMode { None, Maint, Local, Sysop };

std::string withBackslash(std::string_view path) {
  std::string out(path);
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

void applySwitch(const std::string& word, LogonMode& mode) {
  DoorConfig& cfg = doorConfig();
  std::string_view argument = std::string_view(word).substr(2);
  switch (word[1]) {
    case 'D':
      if (word == "/DEBUG") cfg.debug = true;
      break;
    case 'M': mode = LogonMode::Maint; break;
    case 'L': mode = LogonMode::Local; break;
    case 'S': mode = LogonMode::Sysop; break;
    case 'N': caller().node = static_cast<uint8_t>(textToNumber(argument)); break;
    case 'P': cfg.dropPath = cutTo(withBackslash(argument), 255); break;
    case 'B': cfg.lockBaud(textToNumber(argument)); break;
    case 'U': cfg.charset = CharsetSetting::Utf8; break;
    case 'F': break;  // the door's folder, entered before the control file was read
    default: break;
  }
}

}  // namespace

void enterDoorFolder() {
  std::string dir;
  // The last /F counts, as with every switch; its folder keeps its case.
  for (const std::string& arg : process().arguments())
    if (arg.size() > 2 && arg[0] == '/' && upperChar(arg[1]) == 'F') dir = arg.substr(2);
  if (dir.empty()) return;
  if (int error = process().enterDirectory(dir)) ioFailure(error, dir + " (the door's folder, /F)");
}

void applyCommandLine() {
  LogonMode mode = LogonMode::None;
  for (const std::string& arg : process().arguments()) {
    std::string word = upperCase(arg);
    if (word.size() >= 2 && word[0] == '/') applySwitch(word, mode);
  }
  DoorConfig& cfg = doorConfig();
  if (cfg.debug) localTraceLn(localScreen(), waiter(), "1");
  switch (mode) {
    case LogonMode::None: break;
    case LogonMode::Maint: cfg.bbsType = BbsType::Maint; break;
    case LogonMode::Local: cfg.bbsType = BbsType::Local; break;
    case LogonMode::Sysop: cfg.bbsType = BbsType::Sysop; break;
  }
}

}  // namespace tolvo
