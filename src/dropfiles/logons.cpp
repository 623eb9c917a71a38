// The logons that need no drop file: local, sysop fast and maintenance.
// They talk to the sysop on the local screen and keyboard only.
#include <string>

#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "common/text.h"
#include "console/localwrite.h"
#include "dropfiles/dispatch.h"
#include "dropfiles/formats.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

constexpr size_t kTypedLineMax = 255;

// One line typed on the local keyboard, echoed; Backspace takes back a
// character, extended keys and other controls are ignored, and typing stops
// counting at 255 characters.  A signal (the sysop's terminal closing) ends
// the run rather than leaving it waiting for a name forever.
std::string readLocalLine() {
  std::string line;
  TextEntry typing(localKeyboard());  // a name: è is a letter, not Alt-H
  for (;;) {
    Keyboard& keys = localKeyboard();
    if (!keys.keyWaiting()) {
      if (StopRequest request = process().takeSignal(); request != StopRequest::None) {
        localScreen().writeLine("");
        localScreen().writeLine("Stopped by signal " + std::to_string(static_cast<int>(request)) +
                     ", returning to BBS.");
        endProgram(0);
      }
      waiter().waitForInput(1000);
      continue;
    }
    uint8_t key = keys.readKey();
    if (key == 0) {
      keys.readKey();  // the scan code of an extended key
    } else if (key == '\r') {
      localScreen().writeLine("");
      return line;
    } else if (key == '\b') {
      if (!line.empty()) {
        line.pop_back();
        localScreen().write("\b \b");
      }
    } else if (key >= ' ' && line.size() < kTypedLineMax) {
      line += static_cast<char>(key);
      localScreen().write(std::string(1, static_cast<char>(key)));
    }
  }
}

std::string askLine() {
  localScreen().write(">");
  return readLocalLine();
}

void useSysopNames(CallerRecord& c, const DoorConfig& cfg) {
  c.firstName = upperCase(cutTo(cfg.sysopFirst, kNameMax));
  c.lastName = upperCase(cutTo(cfg.sysopLast, kNameMax));
}

// Every local run is an ANSI caller with two hours.
void localCaller(CallerRecord& c) {
  c.graphics = 3;
  c.timeLeft = 120;
}

}  // namespace

void maintenanceLogon() {
  CallerRecord& c = caller();
  c.local = true;
  c.firstName = "SYSTEM";
  c.lastName = "MAINT";
  localCaller(c);
}

void localLogon() {
  CallerRecord& c = caller();
  const DoorConfig& cfg = doorConfig();
  const auto& args = process().arguments();
  auto node = static_cast<int16_t>(textToNumber(args.empty() ? "" : args.front()));
  if (node > 0) c.node = static_cast<uint8_t>(node);
  c.local = true;
  localTitleBox(localScreen(), "          Local Logon          ");
  localScreen().writeLine("Please enter your name below (or leave blank for " +
               printable(cfg.sysopFirst + " " + cfg.sysopLast) + "):");
  std::string typed = askLine();
  if (typed.empty()) {
    useSysopNames(c, cfg);
  } else {
    std::string first, last;
    splitFullName(typed, first, last);
    c.firstName = upperCase(cutTo(first, kNameMax));
    c.lastName = upperCase(cutTo(last, kNameMax));
    if (c.lastName.empty()) {
      localScreen().writeLine("Please enter your last name:");
      c.lastName = upperCase(cutTo(askLine(), kNameMax));
    }
  }
  localCaller(c);
  c.securityLevel = 255;
}

void sysopFastLogon() {
  CallerRecord& c = caller();
  c.local = true;
  useSysopNames(c, doorConfig());
  localTitleBox(localScreen(), "        Sysop Fast Logon       ");
  localScreen().writeLine("Assuming user name of : " + printable(c.firstName + " " + c.lastName));
  localCaller(c);
  c.securityLevel = 255;
}

}  // namespace tolvo
