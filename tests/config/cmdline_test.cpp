/*
 * Runs the door's command line words through applyCommandLine and enterDoorFolder and checks the
 * settings, the folder entered and the trace they leave. The words come from the fake process, and
 * the results land in the shared door configuration and caller record, so each case resets that
 * state before it sets its own starting values. The folder switch is handled by a separate call,
 * which reads the same words, and applyCommandLine passes over it.
 */
#include "config/cmdline.h"
#include "config/controlfile.h"

#include <string>
#include <vector>

#include "support/doortest.h"

namespace tolvo {
namespace {

class CommandLineTest : public DoorTest {};

// What a command line without switches must leave behind. The type, node and path match the values
// the test sets before each run, so an untouched field compares equal and a case need name only
// what changes.
struct Outcome {
  BbsType bbsType = BbsType::DoorSys;
  uint8_t node = 1;
  std::string dropPath = "OLD\\";
  uint16_t lockedBaud = 0;
  bool debug = false;
  CharsetSetting charset = CharsetSetting::Cp437;
};

struct SwitchCase {
  const char* name;
  std::vector<std::string> words;
  Outcome expected;
};

TEST_F(CommandLineTest, Switches) {
  auto with = [](auto change) {
    Outcome o;
    change(o);
    return o;
  };
  // Most switches go by the first letter after the slash, so /LOCAL is /L, while the trace needs
  // the whole word /DEBUG. Numbers are cut to their field: 258 - 256 gives node 2, and 115200 -
  // 65536 gives 49664. /P upper-cases the path and adds a missing backslash, but stops at 255
  // characters, so the huge path ends in Q. The junk word needs its explicit length of 3, because
  // a zero byte would otherwise end it.
  const std::vector<SwitchCase> cases = {
      {"a bare node word changes nothing", {"1"}, {}},
      {"an empty command line changes nothing", {}, {}},
      {"node, locked speed and path together", {"1", "/N3", "/B38400", "/pc:\\bbs\\node3"},
       with([](Outcome& o) { o.node = 3; o.lockedBaud = 38400; o.dropPath = "C:\\BBS\\NODE3\\"; })},
      {"/L alone starts a local logon", {"/L"}, with([](Outcome& o) { o.bbsType = BbsType::Local; })},
      {"/S after the node starts a sysop logon", {"2", "/S"},
       with([](Outcome& o) { o.bbsType = BbsType::Sysop; })},
      {"the last logon switch wins", {"1", "/S", "/L"},
       with([](Outcome& o) { o.bbsType = BbsType::Local; })},
      {"/M runs maintenance", {"1", "/M"}, with([](Outcome& o) { o.bbsType = BbsType::Maint; })},
      {"only the letter after the slash counts", {"1", "/LOCAL"},
       with([](Outcome& o) { o.bbsType = BbsType::Local; })},
      {"lower-case switches work", {"1", "/s"}, with([](Outcome& o) { o.bbsType = BbsType::Sysop; })},
      {"/D is not /DEBUG", {"1", "/D"}, {}},
      {"/DEBUGGING is not /DEBUG", {"1", "/DEBUGGING"}, {}},
      {"/debug turns on the trace", {"1", "/debug"}, with([](Outcome& o) { o.debug = true; })},
      {"/N alone sets node 0", {"1", "/N"}, with([](Outcome& o) { o.node = 0; })},
      {"/Nx sets node 0", {"1", "/Nx"}, with([](Outcome& o) { o.node = 0; })},
      {"/N keeps the low 8 bits", {"1", "/N258"}, with([](Outcome& o) { o.node = 2; })},
      {"a later /N wins", {"1", "/N3", "/N5"}, with([](Outcome& o) { o.node = 5; })},
      {"/P alone is the root directory", {"1", "/P"}, with([](Outcome& o) { o.dropPath = "\\"; })},
      {"/P ending in a backslash is kept", {"1", "/Pc:\\doors\\"},
       with([](Outcome& o) { o.dropPath = "C:\\DOORS\\"; })},
      {"/B alone means not locked", {"1", "/B"}, {}},
      {"/B57600 locks 57600", {"1", "/B57600"}, with([](Outcome& o) { o.lockedBaud = 57600; })},
      {"/B115200 keeps the low 16 bits", {"1", "/B115200"},
       with([](Outcome& o) { o.lockedBaud = 49664; })},
      {"/u: the caller's terminal is UTF-8", {"1", "/u"},
       with([](Outcome& o) { o.charset = CharsetSetting::Utf8; })},
      {"/UTF8 is /U", {"1", "/UTF8"}, with([](Outcome& o) { o.charset = CharsetSetting::Utf8; })},
      {"a lone slash is no switch", {"1", "/"}, {}},
      {"other letters do nothing", {"1", "/V", "/C", "/X9"}, {}},
      {"words without a slash are ignored", {"1", "N3", "debug"}, {}},
      {"binary junk and a huge path are harmless",
       {std::string("\xff\0/", 3), std::string(100000, '/'), "/P" + std::string(100000, 'q')},
       with([](Outcome& o) { o.dropPath = std::string(255, 'Q'); })},
  };
  for (const auto& tc : cases) {
    resetAllState();
    DoorConfig& cfg = doorConfig();
    cfg.bbsType = BbsType::DoorSys;
    cfg.dropPath = "OLD\\";
    caller().node = 1;
    fake.process.args = tc.words;
    applyCommandLine();
    EXPECT_EQ(cfg.bbsType, tc.expected.bbsType) << tc.name;
    EXPECT_EQ(caller().node, tc.expected.node) << tc.name;
    EXPECT_EQ(cfg.dropPath, tc.expected.dropPath) << tc.name;
    EXPECT_EQ(cfg.lockedBaud, tc.expected.lockedBaud) << tc.name;
    EXPECT_EQ(cfg.debug, tc.expected.debug) << tc.name;
    EXPECT_EQ(cfg.charset, tc.expected.charset) << tc.name;
  }
}

// /F names the door's folder in its own letter case; it changes no setting.
TEST_F(CommandLineTest, TheDoorsFolderIsEnteredAsWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> entered;
  } cases[] = {
      {"none without /F", {"1", "/N2"}, {}},
      {"a Linux folder, case kept", {"1", "/F/home/Bbs/Doors"}, {"/home/Bbs/Doors"}},
      {"lower case /f, DOS form", {"1", "/fC:\\Doors\\Tolvo"}, {"C:\\Doors\\Tolvo"}},
      {"the last /F counts", {"1", "/F/a", "/F/b"}, {"/b"}},
      {"/F alone is none", {"1", "/F"}, {}},
  };
  for (const Case& c : cases) {
    resetAllState();
    // Cleared so that the list holds just this case's folders; an empty list then proves that no
    // folder was entered.
    fake.process.directoriesEntered.clear();
    fake.process.args = c.words;
    enterDoorFolder();
    EXPECT_EQ(fake.process.directoriesEntered, c.entered) << c.name;
    // A copy, not a reference, since applyCommandLine works on the same object. Having /F among
    // the words must leave the drop path and the logon type alone.
    DoorConfig before = doorConfig();
    applyCommandLine();
    EXPECT_EQ(doorConfig().dropPath, before.dropPath) << c.name;
    EXPECT_EQ(doorConfig().bbsType, before.bbsType) << c.name;
  }
  // A folder that cannot be entered is a file error: its code, and the line.
  resetAllState();
  fake.process.noDirectories.insert("/gone");
  fake.process.args = {"1", "/F/gone"};
  // The failed folder change ends the program through runProgramMain, whose result is the system
  // error number itself: ENOENT is 2, the number in the report.
  EXPECT_EQ(runProgramMain(enterDoorFolder), ENOENT);
  EXPECT_EQ(fake.console.reports,
            std::vector<std::string>{
                "I/O error 2 (No such file or directory): /gone (the door's folder, /F)"});
}

TEST_F(CommandLineTest, DebugWritesTraceLineOneLocally) {
  fake.process.args = {"1", "/DEBUG"};
  applyCommandLine();
  EXPECT_EQ(screenRow(fake.screen, 1), "1" + std::string(79, ' '));
  EXPECT_EQ(port.takeSent(), "");

  resetAllState();
  // The blank row expected below can hold only if the first half's trace is gone, so state and
  // screen are set up anew before the run without /DEBUG.
  fake.screen.setRows(25);
  fake.process.args = {"1"};
  applyCommandLine();
  EXPECT_EQ(screenRow(fake.screen, 1), std::string(80, ' '));
}

}  // namespace
}  // namespace tolvo
