// tolvo-watch: the sysop's console of a running door from another terminal.
// The door draws its local screen for the watcher with its own renderer and
// decodes the watcher's keys with its own key decoder, so the viewer only
// carries bytes (platform/linux/watchclient.h); here are the node's socket,
// the list of running nodes and the viewer's words.
#include "tolvo-watch.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "common/doorconfig.h"
#include "common/callerrecord.h"
#include "common/text.h"
#include "config/controlfile.h"
#include "door/watch.h"
#include "dropfiles/formats.h"
#include "game/game.h"
#include "platform/linux/files.h"
#include "platform/linux/watchclient.h"
#include "platform/pc/cp437.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/line/screenfilter.h"
#include "platform/line/watchprotocol.h"

namespace tolvo {

namespace {

namespace fs = std::filesystem;

std::string utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

// A door's line as the terminal may show it.
std::string drawable(std::string_view doorText) {
  std::string shown;
  ScreenFilter().feed(doorText, shown);
  return shown;
}

// Who plays, as the door said.
std::string who(const WatchGreeting& g) {
  std::string name = g.caller.empty() ? std::string("(no caller yet)") : utf8(g.caller);
  return name + ", " + std::to_string(g.minutesLeft) + " minutes left";
}

// The node's control file read as the door reads it; defaults without one.
DoorConfig nodeConfig(const std::string& nodeWord) {
  DoorConfig config;
  CallerRecord record;
  int error = 0;
  if (auto text = fileSystem().tryReadFile(controlFileName(nodeWord), &error, kControlFileMax))
    parseControlFile(*text, kBbsFormats, config, record);
  return config;
}

// The node of a name "tolvo<node><ext>" in any letter case, as the door
// names its sockets and the sysop its control files.
std::optional<int> nodeOfName(const std::string& name, std::string_view ext) {
  const std::string upper = upperCase(name), head = "TOLVO";
  // The length must be greater, not equal, so at least one character is left for the number:
  // "TOLVO.CTL" has 9, just the head and extension, and is refused, while "tolvo7.ctl" has 10 and
  // gives 7.
  if (upper.size() <= head.size() + ext.size() || upper.rfind(head, 0) != 0 || !upper.ends_with(ext))
    return std::nullopt;
  std::string digits = upper.substr(head.size(), upper.size() - head.size() - ext.size());
  // With one or two digits and nothing else, stoi below can neither throw nor overflow; "07" and
  // "7" are the same node.
  if (digits.size() > 2 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoi(digits);
}

// The directory and every WATCHDIR its control files name.
std::set<std::string> watchDirectories() {
  std::set<std::string> dirs{"."};
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(".", ec)) {
    std::optional<int> node = nodeOfName(entry.path().filename().string(), ".CTL");
    if (!node) continue;
    DoorConfig config = nodeConfig(std::to_string(*node));
    if (config.watchOn && !config.watchDir.empty())
      dirs.insert(hostPath(config.watchDir, Spelling::AnyCase));
  }
  return dirs;
}

std::string statusText(const DoorAnswer& a) {
  using Kind = DoorAnswer::Kind;
  switch (a.kind) {
    case Kind::NotAllowed: return "not yours to watch";
    case Kind::Silent: return "not answering (its door may be in a shell)";
    case Kind::NotADoor: return "no door answers there";
    case Kind::Foreign: return "not believed: " + a.foreign;
    case Kind::NoDoor: return "";
    case Kind::Greeted: break;
  }
  const WatchGreeting& g = a.greeting;
  if (g.answer == WatchAnswer::Deny) return "not yours to watch";
  return who(g) + (g.answer == WatchAnswer::Busy ? " (watched)" : "");
}

int listNodes(std::ostream& out, int answerMs) {
  std::multimap<int, std::string> lines;
  std::error_code ec;
  for (const std::string& dir : watchDirectories()) {
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      std::optional<int> node = nodeOfName(entry.path().filename().string(), ".SOCK");
      if (!node || !entry.is_socket(ec)) continue;
      DoorAnswer a = askDoor(entry.path().string(), false, answerMs);
      std::string text = statusText(a);
      if (text.empty()) continue;  // a socket left by a door that was killed
      std::string where = dir == "." ? "" : "  [" + entry.path().string() + "]";
      lines.emplace(*node, "Node " + std::to_string(*node) + ": " + text + where);
    }
  }
  if (lines.empty()) {
    out << "No door is running here.\n";
    return 1;
  }
  for (const auto& [node, line] : lines) out << line << '\n';
  return 0;
}

int watchNode(const std::string& nodeWord, std::ostream& err, int answerMs) {
  int node = std::stoi(nodeWord);
  DoorConfig config = nodeConfig(nodeWord);
  std::string name = "Node " + std::to_string(node);
  if (!config.watchOn) {
    err << name << " is not watched: its control file says WATCH OFF.\n";
    return 1;
  }
  std::string path = hostPath(watchSocketPath(node, config.watchDir), Spelling::AsWritten);
  DoorAnswer a = askDoor(path, true, answerMs);
  using Kind = DoorAnswer::Kind;
  switch (a.kind) {
    case Kind::NoDoor: err << "No door is running on node " << node << " (" << path << ").\n"; return 1;
    case Kind::NotAllowed: err << name << " may be watched only by its own user or root.\n"; return 1;
    case Kind::Silent: err << name << " does not answer: its door may be in a shell.\n"; return 1;
    case Kind::NotADoor: err << "No door answers at " << path << ".\n"; return 1;
    case Kind::Foreign:
      err << name << " is not watched: " << a.foreign
          << "; only a door run by you or root is believed.\n";
      return 1;
    case Kind::Greeted: break;
  }
  if (a.greeting.answer != WatchAnswer::Watch) {
    err << (a.refusal.empty() ? name + " refused" : drawable(a.refusal)) << '\n';
    return 1;
  }
  WatchSession session(a.fd, a.screen);
  if (!session.hasTerminal()) {
    err << "tolvo-watch needs a terminal to show node " << node << " on.\n";
    return 1;
  }
  const std::string where = "node " + std::to_string(node);
  session.run("Watching " + where + ": " + who(a.greeting) + ".  Ctrl-] then q leaves.",
              [&](WatchEnd end) -> std::string {
                switch (end) {
                  case WatchEnd::Left: return "Left " + where + "; the door goes on.";
                  case WatchEnd::DoorEnded: return "The door on " + where + " has ended.";
                  case WatchEnd::Stopped: return "Stopped by a signal; the door on " + where + " goes on.";
                  case WatchEnd::TerminalGone: return "";
                }
                return "";
              });
  return 0;
}

}  // namespace

int watchMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              int answerMs) {
  if (args.empty()) return listNodes(out, answerMs);
  auto node = nodeWord(args[0]);
  if (args.size() > 1 || !node) {
    err << "usage: tolvo-watch [NODE]\n"
           "  from the door's directory: NODE (1 to 99) to watch that node's door,\n"
           "  none to list the nodes with a running door\n";
    return 4;
  }
  return watchNode(*node, err, answerMs);
}

}  // namespace tolvo

#ifndef TOLVO_WATCH_NO_MAIN
// A control file that cannot be used (a link another user owns) ends the
// viewer with its line and the system's code, as it would end the door.
int main(int argc, char** argv) {
  tolvo::PosixFileSystem files;
  tolvo::Shutdown shutdown;
  tolvo::Platform seams;
  seams.files = &files;
  seams.shutdown = &shutdown;
  tolvo::ScopedPlatform installed(seams);
  tolvo::setFatalMessageSink([](const std::string& line) { std::cerr << line << '\n'; });
  int code = 0;
  int ended = tolvo::runProgramMain([&] { code = tolvo::watchMain({argv + 1, argv + argc}, std::cout, std::cerr); });
  return ended != 0 ? ended : code;
}
#endif
