// The node control file, the game's own keys in it and the command line, on
// any bytes.  Beyond the sanitizers: the same text reads the same whatever
// its line ends; every setting stays within its bound (names 30, the board
// 70, the drop path 255 and ending in a backslash); the command line splits
// into blank-free words that keep every other byte in order.
#include <string>
#include <vector>

#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "common/textlines.h"
#include "config/cmdline.h"
#include "config/controlfile.h"
#include "dropfiles/formats.h"
#include "fuzzinput.h"
#include "game/game.h"
#include "platform/process.h"
#include "support/visitrig.h"

namespace tolvo {
namespace {

using fuzz::check;

struct Read {
  bool ok = false;
  DoorConfig cfg;
  CallerRecord rec;
  GameConfig game;
};

Read readAll(std::string_view text) {
  Read r;
  r.ok = parseControlFile(text, kBbsFormats, r.cfg, r.rec);
  parseGameConfig(text, r.game);
  return r;
}

bool same(const Read& a, const Read& b) {
  const DoorConfig &x = a.cfg, &y = b.cfg;
  return a.ok == b.ok && x.bbsType == y.bbsType && x.noDirect == y.noDirect &&
         x.quiet == y.quiet && x.color == y.color && x.dropPath == y.dropPath &&
         x.sysopFirst == y.sysopFirst && x.sysopLast == y.sysopLast && x.bbsName == y.bbsName &&
         x.statusOn == y.statusOn && x.maxTime == y.maxTime && x.useFossil == y.useFossil &&
         x.statFore == y.statFore && x.statBack == y.statBack && x.color1 == y.color1 &&
         x.tallScreen == y.tallScreen && x.soundBlaster == y.soundBlaster && x.sbInt == y.sbInt &&
         x.sbAddr == y.sbAddr && x.lockedBaud == y.lockedBaud && a.rec.comPort == b.rec.comPort &&
         a.game.bbsName == b.game.bbsName && a.game.turnsText == b.game.turnsText &&
         a.game.ansiBulletinPath == b.game.ansiBulletinPath &&
         a.game.asciiBulletinPath == b.game.asciiBulletinPath;
}

void checkBounds(const Read& r) {
  check(r.cfg.sysopFirst.size() <= 30 && r.cfg.sysopLast.size() <= 30, "sysop names within 30");
  check(r.cfg.bbsName.size() <= 70, "board name within 70");
  check(r.cfg.dropPath.size() <= 255, "drop path within 255");
  check(bbsFormat(r.cfg.bbsType) != nullptr, "a known BBS type");
  for (const std::string* s : {&r.game.bbsName, &r.game.turnsText, &r.game.ansiBulletinPath,
                               &r.game.asciiBulletinPath})
    check(s->size() <= TextLines::kMaxLine, "a game key within a line");
  check(r.game.bbsName.empty() || r.game.bbsName.back() != ' ', "no trailing blank on BBSNAME");
}

// The words of the text's lines as a command line, each line one argument.
void checkCommandLine(std::string_view text) {
  std::vector<std::string> args;
  fuzz::Input in(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  while (!in.empty() && args.size() < 16) args.emplace_back(in.upTo('\n'));
  std::vector<const char*> argv = {"tolvo"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::vector<std::string> words = commandLineWords(static_cast<int>(argv.size()), argv.data());
  std::string joined, kept;
  for (const std::string& w : words) {
    check(!w.empty() && w.find(' ') == std::string::npos, "a word is blank-free and not empty");
    joined += w;
  }
  // Up to a NUL: what a C string of the argument holds.
  for (const char* a : argv)
    if (a != argv[0])
      for (const char* p = a; *p; ++p)
        if (*p != ' ') kept += *p;
  check(joined == kept, "the words keep every other byte in order");

  VisitRig rig;
  rig.fake.process.args = words;
  applyCommandLine();
  check(doorConfig().dropPath.size() <= 255, "a /P path within 255");
  check(doorConfig().dropPath.empty() || doorConfig().dropPath.back() == '\\' ||
            doorConfig().dropPath.size() == 255,
        "a /P path ends in a backslash");
  check(bbsFormat(doorConfig().bbsType) != nullptr, "a known BBS type");
}

}  // namespace
}  // namespace tolvo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvo;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Read first = readAll(text);
  checkBounds(first);
  check(same(first, readAll(fuzz::lfLineEnds(text))), "line ends change nothing");
  checkCommandLine(text);
  return 0;
}
