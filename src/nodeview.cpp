// tolvo-inspect: the sysop's view of what the door would make of a node's
// control file, command line and drop file, without opening a port or
// starting a game.
#include "nodeview.h"

#include <cstdio>
#include <iostream>

#include "config/cmdline.h"
#include "config/controlfile.h"
#include "common/doorconfig.h"
#include "game/game.h"
#include "game/programstate.h"
#include "common/callerrecord.h"
#include "dropfiles/dispatch.h"
#include "dropfiles/formats.h"
#include "door/line.h"
#include "dropfiles/sysinfo.h"
#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "platform/linux/process.h"
#include "platform/pc/cp437.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace tolvo {

namespace {
// The inspector has no one to pause for: waits return at once.
class NoWaiter : public Waiter {
 public:
  bool delay(int) override { return true; }
  void waitForInput(int) override {}
};

// Enter, always: a local logon's question is answered with the sysop's name.
class EnterKeyboard : public Keyboard {
 public:
  bool keyWaiting() override { return true; }
  uint8_t readKey() override { return '\r'; }
};

// The door's command line: the inspector's words after its own option.
// The environment and the descriptors handed over are the inspector's own
// (outer's), so the line is chosen as the run would choose it here.
class DoorCommandLine : public Process {
 public:
  DoorCommandLine(std::vector<std::string> args, Process* outer)
      : args_(std::move(args)), outer_(outer) {}
  const std::vector<std::string>& arguments() override { return args_; }
  std::optional<std::string> environment(const std::string& name) override {
    return outer_ ? outer_->environment(name) : std::nullopt;
  }
  bool inheritedDescriptorOpen(int fd) override {
    return outer_ && outer_->inheritedDescriptorOpen(fd);
  }
  int enterDirectory(const std::string& dir) override {
    return outer_ ? outer_->enterDirectory(dir) : 0;
  }
  bool runProgram(const std::string&) override { return false; }

 private:
  std::vector<std::string> args_;
  Process* outer_;
};

// The inspector's seams, installed for its lifetime; the file system and
// the clock stay as they are.
struct InspectorSeams {
  explicit InspectorSeams(std::vector<std::string> doorArgs)
      : screen(TextScreen::kMaxRows),
        process(std::move(doorArgs), platform().process),
        installed(seams()) {}

  Platform seams() {
    Platform p = platform();
    p.screen = &screen;
    p.keyboard = &keyboard;
    p.waiter = &waiter;
    p.process = &process;
    p.console = nullptr;  // its messages are printed from its own screen
    p.shutdown = &shutdown;
    return p;
  }

  TextScreen screen;
  EnterKeyboard keyboard;
  NoWaiter waiter;
  DoorCommandLine process;
  Shutdown shutdown;
  ScopedPlatform installed;
};

// Code page 437 to UTF-8 for the terminal.  On the screen every byte is a
// glyph; in a JSON text the control bytes stay controls, to be escaped.
std::string toUtf8(std::string_view text, bool controlGlyphs) {
  std::string out;
  for (char c : text) {
    auto b = static_cast<uint8_t>(c);
    if (!controlGlyphs && (b < 0x20 || b == 0x7F))
      out += c;
    else
      appendUtf8(out, cp437ToUnicode(b));
  }
  return out;
}

// Cells never written keep this attribute (black on black, which nothing the
// door shows uses), so a row is known to end where its text ends, and a row
// written up to column 80 to go on in the next one.
constexpr uint8_t kUnwritten = 0x00;

void blankScreen(TextScreen& screen) {
  screen.setTextAttr(kUnwritten);
  screen.clrScr();
  screen.setTextAttr(0x07);
}

// The lines written so far, rows the text wrapped over joined again.
void printScreen(const TextScreen& screen, std::ostream& to) {
  std::string line;
  for (int row = 1; row <= screen.cursorRow(); ++row) {
    int end = 0;
    for (int col = 1; col <= TextScreen::kColumns; ++col)
      if (screen.cell(col, row).attr != kUnwritten) end = col;
    for (int col = 1; col <= end; ++col) line += static_cast<char>(screen.cell(col, row).ch);
    if (end == TextScreen::kColumns) continue;
    // The row the cursor rests on holds nothing yet unless it was written.
    if (row == screen.cursorRow() && end == 0 && line.empty()) break;
    to << toUtf8(line, true) << '\n';
    line.clear();
  }
  if (!line.empty()) to << toUtf8(line, true) << '\n';
}

std::string jsonString(std::string_view cp437) {
  std::string out = "\"";
  for (char c : toUtf8(cp437, false)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned char>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::optional<LineSpec> lineWhenHandedOver();

// The setting: FF, ANSI, or AUTO when CHARSET AUTO is to find it.
std::string clearShown() {
  const DoorConfig& c = doorConfig();
  if (c.clear) return std::string(clearSettingName(*c.clear));
  return c.charset == CharsetSetting::Auto ? "AUTO" : "FF";
}

void printJson(std::ostream& out, const std::optional<LineSpec>& handedOver) {
  const CallerRecord& r = caller();
  const DoorConfig& c = doorConfig();
  auto flag = [](bool b) { return b ? "true" : "false"; };
  out << "{\"firstName\":" << jsonString(r.firstName) << ",\"lastName\":" << jsonString(r.lastName)
      << ",\"securityLevel\":" << r.securityLevel << ",\"timeLeft\":" << r.timeLeft
      << ",\"comPort\":" << int{r.comPort} << ",\"baudRate\":" << r.baudRate
      << ",\"node\":" << int{r.node} << ",\"local\":" << flag(r.local)
      << ",\"graphics\":" << int{r.graphics} << ",\"ansi\":" << flag(r.ansi)
      << ",\"bbsType\":" << static_cast<int>(c.bbsType) << ",\"dropPath\":" << jsonString(dropFolderShown())
      << ",\"bbsName\":" << jsonString(c.bbsName) << ",\"sysopFirst\":" << jsonString(c.sysopFirst)
      << ",\"sysopLast\":" << jsonString(c.sysopLast) << ",\"maxTime\":" << c.maxTime
      << ",\"lockedBaud\":" << c.lockedBaud
      << ",\"charset\":" << jsonString(charsetSettingName(c.charset))
      << ",\"clear\":" << jsonString(clearShown())
      << ",\"multiNode\":" << flag(c.multiNode)
      << ",\"line\":" << (r.local ? "null" : jsonString(lineName(callerLine().line)))
      << ",\"lineWhenHandedOver\":" << (handedOver ? jsonString(lineName(*handedOver)) : "null")
      << "}\n";
}

// A DOOR32.SYS handle above 2 that is not open here: the inspector was not
// started by the BBS, which hands the door that descriptor open.  What the
// door does then, beside what it would do now.
std::optional<LineSpec> lineWhenHandedOver() {
  const CallerRecord& r = caller();
  if (r.local || r.lineHandle <= 2) return std::nullopt;
  std::optional<std::string> variable = process().environment("TOLVO_COM" + std::to_string(r.comPort));
  if (variable && variable->empty()) variable.reset();
  LineSpec handed = chooseLine(doorConfig(), r, variable, true).line;
  if (handed == callerLine().line) return std::nullopt;
  return handed;
}
}  // namespace

int inspectMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = !args.empty() && args[0] == "--json";
  std::vector<std::string> doorArgs(args.begin() + (json ? 1 : 0), args.end());
  auto node = doorArgs.empty() ? std::nullopt : nodeWord(doorArgs[0]);
  if (!node) {
    err << "usage: tolvo-inspect [--json] NODE [switches...]\n"
           "  NODE is 1 to 99, /L or /S, followed by the door's own switches\n";
    return 4;
  }
  InspectorSeams seams(doorArgs);
  setFatalMessageSink([&err](const std::string& line) { err << line << '\n'; });
  resetAllState();
  logState().off = true;  // looking at a node is no event of its own
  caller().node = 1;
  blankScreen(seams.screen);
  bool read = false;
  int code = runProgramMain([&] {
    enterDoorFolder();
    readControlFile(controlFileName(*node), kBbsFormats);
    readDropFile();
    read = true;
  });
  printScreen(seams.screen, err);
  if (!read) return code == 0 ? 1 : code;
  std::optional<LineSpec> handedOver = lineWhenHandedOver();
  if (handedOver)
    err << "DOOR32.SYS names descriptor " << caller().lineHandle << ", which is not open here: "
        << "the door takes it as the caller's line (" << lineName(*handedOver)
        << ") when the BBS hands it over open, and " << lineName(callerLine().line)
        << " when it does not.\n";
  if (json) {
    printJson(out, handedOver);
  } else {
    blankScreen(seams.screen);
    showSystemInfo(charsetSettingName(doorConfig().charset), clearShown());
    printScreen(seams.screen, out);
  }
  return 0;
}

}  // namespace tolvo

#ifndef TOLVO_INSPECT_NO_MAIN
int main(int argc, char** argv) {
  tolvo::LinuxProcess process(argc, argv, nullptr, nullptr);
  tolvo::PosixFileSystem files;
  tolvo::LinuxClock clock;
  tolvo::Platform seams;
  seams.process = &process;
  seams.files = &files;
  seams.clock = &clock;
  tolvo::ScopedPlatform installed(seams);
  return tolvo::inspectMain({argv + 1, argv + argc}, std::cout, std::cerr);
}
#endif
