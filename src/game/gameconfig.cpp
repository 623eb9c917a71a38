// The game's own pass over the command line and the node control file.
#include "common/textlines.h"
#include "config/cmdline.h"
#include "config/controlfile.h"
#include "game/game.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

struct GameKey {
  std::string_view key;
  std::string GameConfig::*field;
};
constexpr GameKey kGameKeys[] = {
    {"BBSNAME", &GameConfig::bbsName},
    {"TURNS", &GameConfig::turnsText},
    {"ANSBUL", &GameConfig::ansiBulletinPath},
    {"ASCBUL", &GameConfig::asciiBulletinPath},
    {"HTMLBUL", &GameConfig::htmlBulletinPath},
};

}  // namespace

// Keys are case-sensitive; the one character after a key is skipped,
// whatever it is.
void parseGameConfig(std::string_view controlText, GameConfig& config) {
  TextLines lines(controlText);
  std::string line;
  while (lines.next(line)) {
    for (const GameKey& k : kGameKeys) {
      if (line.compare(0, k.key.size(), k.key) != 0) continue;
      config.*k.field = line.size() > k.key.size() + 1 ? line.substr(k.key.size() + 1) : "";
      break;
    }
  }
  std::string& name = config.bbsName;
  while (!name.empty() && name.back() == ' ') name.pop_back();
}

void readGameConfig() {
  GameState& gs = gameState();
  gs.nodeParam = checkNodeArgument();  // ends with code 4 on a bad node
  enterDoorFolder();
  gs.ctlFile = controlFileName(gs.nodeParam);
  parseGameConfig(fileSystem().readFile(gs.ctlFile, kControlFileMax), gameConfig());
}

}  // namespace tolvo
