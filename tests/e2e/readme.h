// The README's BBS recipes as the sysop reads them: a recipe is the
// paragraph that names its test ("(`WwivChainStdio`)") and the fenced
// blocks after it, up to the next recipe or section.  The launch tests take
// the control file and the command from here, so what they run is what the
// README prints.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tolvo::e2e {

struct RecipeBlock {
  std::string info;  // the fence's info string: "", "json", "hjson", "ini"
  std::string text;  // its lines, each with its LF
};

struct Recipe {
  std::string prose;  // the recipe's paragraphs, blocks left out
  std::vector<RecipeBlock> blocks;

  // The control file: the block that starts with BBSTYPE.
  std::optional<std::string> controlFile() const {
    for (const RecipeBlock& b : blocks)
      if (b.info.empty() && b.text.rfind("BBSTYPE", 0) == 0) return b.text;
    return std::nullopt;
  }
  // The value of "key" in a block of that kind: a JSON string, an hjson or
  // ini value (the rest of its line).
  std::optional<std::string> value(const std::string& info, const std::string& key) const {
    const std::string k = std::regex_replace(key, std::regex(R"([\[\]])"), R"(\$&)");
    const std::regex pattern(info == "json" ? "\"" + k + "\":\\s*\"([^\"]*)\""
                             : info == "ini" ? "^\\s*" + k + "\\s*=\\s*(.*?)\\s*$"
                                             : "^\\s*" + k + ":\\s*(.*?)\\s*$");
    for (const RecipeBlock& b : blocks) {
      if (b.info != info) continue;
      std::smatch m;
      std::istringstream lines(b.text);
      for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, m, pattern)) return m[1].str();
    }
    return std::nullopt;
  }
  // The first inline code in the prose that runs the door.
  std::optional<std::string> commandInProse(const std::string& program) const {
    std::smatch m;
    std::string rest = prose;
    while (std::regex_search(rest, m, std::regex("`([^`]*)`"))) {
      if (m[1].str().find(program) != std::string::npos) return m[1].str();
      rest = m.suffix();
    }
    return std::nullopt;
  }
};

// From "## Recipes for Linux BBSes" to the next section.
inline std::optional<Recipe> readmeRecipe(const std::string& testName) {
  std::ifstream in(std::filesystem::path(TOLVO_SOURCE_DIR) / "README.md");
  std::string line;
  bool inSection = false, inRecipe = false, inBlock = false;
  Recipe recipe;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      if (inRecipe) break;
      inSection = line == "## Recipes for Linux BBSes";
      continue;
    }
    if (!inSection) continue;
    if (!inBlock && line.rfind("**", 0) == 0) {
      if (inRecipe) break;  // the next recipe
      inRecipe = line.find("`" + testName + "`") != std::string::npos;
    } else if (!inBlock && !inRecipe) {
      continue;
    }
    if (!inRecipe) continue;
    if (line.rfind("```", 0) == 0) {
      if (inBlock) {
        inBlock = false;
      } else {
        inBlock = true;
        recipe.blocks.push_back({line.substr(3), ""});
      }
      continue;
    }
    if (inBlock)
      recipe.blocks.back().text += line + "\n";
    else
      recipe.prose += line + "\n";
  }
  if (!inRecipe) return std::nullopt;
  return recipe;
}

}  // namespace tolvo::e2e
