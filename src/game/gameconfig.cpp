// The game's own pass over the command line and the node control file.
#include "common/text.h"
#include "common/textlines.h"
#include "door/output.h"
#include "door/runtime.h"
#include "game/game.h"
#include "platform/platform.h"

namespace tolvo {

NodeArgument parseNodeArgument(std::string_view firstArgument) {
  std::string word = upperCase(firstArgument);
  if (word == "/L" || word == "/S") return {"1", 1};
  return {word, textToNumber(word)};
}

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
    std::string& name = config.bbsName;
    while (!name.empty() && name.back() == ' ') name.pop_back();
  }
}

void readGameConfig() {
  GameState& gs = gameState();
  const auto& args = process().arguments();
  NodeArgument node = parseNodeArgument(args.empty() ? std::string_view() : args[0]);
  gs.nodeParam = node.nodeParam;
  gs.ctlFile = runtime().progName + node.nodeParam + ".CTL";
  if (node.node < 1 || node.node > 99) {
    localWriteLn("");
    localWriteLn(" Parameters were forgotten, either enter the valid CTL number");
    localWriteLn(" or \"/L\" or \"/S\" for local play.  See documentation for more info.");
    localWriteLn("");
    endProgram(4);
  }
  gs.nodeNumber = static_cast<int16_t>(node.node);
  parseGameConfig(fileSystem().readFile(gs.ctlFile), gameConfig());
}

}  // namespace tolvo
