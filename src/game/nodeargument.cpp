// The game's first step: the node word of the command line, which names
// the node control file.
#include "common/text.h"
#include "door/runtime.h"
#include "game/game.h"
#include "platform/platform.h"

namespace tolvo {

std::optional<std::string> nodeWord(std::string_view firstWord) {
  std::string word = upperCase(firstWord);
  if (word == "/L" || word == "/S") return "1";
  int32_t node = textToNumber(word);
  if (node < 1 || node > 99) return std::nullopt;
  return word;
}

std::string controlFileName(std::string_view node) {
  return runtime().progName + std::string(node) + ".CTL";
}

std::string checkNodeArgument() {
  const auto& args = process().arguments();
  std::optional<std::string> node = nodeWord(args.empty() ? std::string_view() : args.front());
  if (!node) {
    static constexpr std::string_view kLines[] = {
        " Parameters were forgotten, either enter the valid CTL number",
        " or \"/L\" or \"/S\" for local play.  See documentation for more info."};
    localScreen().writeLine("");
    for (std::string_view line : kLines) {
      localScreen().writeLine(line);
      reportError(line);  // no console is up yet
    }
    localScreen().writeLine("");
    endProgram(4);
  }
  return *node;
}

}  // namespace tolvo
