/*
 * Decides which line the caller is on and where the sysop's console is drawn, then opens the line.
 * chooseLine and chooseConsole work only from their arguments, while the functions around them
 * gather the environment, control file and caller record. The line is chosen first because the
 * console choice depends on its kind and source. Start-up attaches the console next and opens the
 * line last.
 */
#include "door/line.h"

#include "common/text.h"
#include "config/errors.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

// Only what the kind uses is taken: a descriptor's number, a device's path.
LineSpec fromSetting(LineKind kind, const LineSetting& setting) {
  LineSpec line;
  line.kind = kind;
  if (kind == LineKind::Descriptor) line.fd = setting.fd;
  if (kind == LineKind::Device) line.path = setting.path;
  return line;
}

// AUTO opens the line as code page 437: the door asks the terminal once
// it is open.
LineChoice decided(LineSpec line, LineSource source, const DoorConfig& config) {
  line.telnet = config.telnet;
  line.charset = config.charset == CharsetSetting::Utf8 ? Charset::Utf8 : Charset::Cp437;
  return LineChoice{std::move(line), source};
}

// The view points into the argument's string, which must outlive it. In attachConsole the
// temporary lasts until chooseConsole has made its own copy.
std::optional<std::string_view> nonEmpty(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  return *value;
}

// The port is an argument because settleConsole may need one the record does not hold yet. It goes
// into a copy, so the caller's record stays untouched while the variable's name and chooseLine use
// the same port.
LineChoice lineOfPort(int port) {
  const CallerRecord& record = caller();
  std::optional<std::string> variable = process().environment("TOLVO_COM" + std::to_string(port));
  bool handleOpen =
      record.lineHandle > 2 && process().inheritedDescriptorOpen(record.lineHandle);
  CallerRecord forPort = record;
  forPort.comPort = static_cast<uint8_t>(port);
  return chooseLine(doorConfig(), forPort, nonEmpty(variable), handleOpen);
}

}  // namespace

LineChoice chooseLine(const DoorConfig& config, const CallerRecord& record,
                      std::optional<std::string_view> comVariable, bool handleOpen) {
  if (comVariable && !comVariable->empty())
    return decided(lineFromName(*comVariable), LineSource::Environment, config);
  if (config.line.kind)
    return decided(fromSetting(*config.line.kind, config.line), LineSource::ControlFile, config);
  if (config.bbsType == BbsType::Door32) {
    LineSpec line;
    line.kind = LineKind::StandardIo;
    if (record.lineHandle > 2 && handleOpen) {
      line.kind = LineKind::Descriptor;
      line.fd = record.lineHandle;
    }
    // Either kind carries DropFile as its source, so chooseConsole picks Nowhere even for a
    // descriptor unless a console was set.
    return decided(line, LineSource::DropFile, config);
  }
  LineSpec device;
  device.path = "/dev/ttyS" + std::to_string(static_cast<int>(record.comPort) - 1);
  return decided(device, LineSource::Default, config);
}

ConsoleChoice chooseConsole(const DoorConfig& config,
                            std::optional<std::string_view> consoleVariable,
                            const std::optional<LineChoice>& line) {
  using Where = ConsoleChoice::Where;
  // An empty variable falls through to the control file's value, so it cannot cancel a CONSOLE
  // setting; NONE, in any letter case, can.
  std::string setting(consoleVariable && !consoleVariable->empty() ? *consoleVariable
                                                                   : config.console);
  ConsoleChoice choice;
  if (line) choice.line = line->line;
  if (upperCase(setting) == "NONE") {
    choice.where = Where::Nowhere;
  } else if (!setting.empty()) {
    choice.where = Where::Path;
    choice.path = setting;
  } else if (line && (line->line.kind == LineKind::StandardIo ||
                      line->source == LineSource::DropFile)) {
    choice.where = Where::Nowhere;
  } else {
    choice.where = Where::DoorTerminal;
  }
  return choice;
}

LineChoice callerLine() { return lineOfPort(caller().comPort); }

void attachConsole(const std::optional<LineChoice>& line) {
  Console* console = platform().console;
  if (!console || console->attached()) return;
  console->attach(
      chooseConsole(doorConfig(), nonEmpty(process().environment("TOLVO_CONSOLE")), line));
}

// Does nothing once a console is attached, so it can serve both as the error hook and as the first
// step of doorShutdown. TOLVO_CONSOLE and CONSOLE are not consulted here.
void settleConsole() {
  Console* console = platform().console;
  if (!console || console->attached()) return;
  // The drop-file step clears the port before its reader sets it.
  int port = caller().comPort != 0 ? caller().comPort : doorConfig().ctlComPort;
  ConsoleChoice headless;
  headless.line = lineOfPort(port).line;
  console->attach(headless);
}

void openCallerLine(const LineChoice& choice) {
  HostLink* link = hostLink(caller().comPort);
  if (!link) return;  // no such port: the driver's open finds nothing, as ever
  // open() takes no argument, so the line must be named first.
  link->useLine(choice.line);
  if (link->open()) return;
  showConfigError("Cannot open the caller's line, " + lineName(choice.line) + ": " +
                  link->openFailure());
  endProgram(kLineErrorExit);
}

}  // namespace tolvo
