// The layers run one way: each folder of src/ includes only its own and
// lower ones (common → platform → comm → console → config → dropfiles →
// door → game, the programs above all), only the programs reach into the
// Linux back ends, and only the Linux back ends include system headers.
// The same holds for the link: no layer's library takes a symbol that only
// a library above it defines.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tolvo {
namespace {

namespace fs = std::filesystem;

// Quoted includes are looked up from here, so they are written with their folder, as in
// "door/output.h".
const fs::path kSource = fs::path(TOLVO_SOURCE_DIR) / "src";

// The programs' own files lie at the top of src/ and stand above every layer.
constexpr int kPrograms = 100;

// Only the order of the numbers matters: a file may include from its own number or a lower one. A
// new folder under src/ needs an entry here, or its files are reported.
const std::map<std::string, int> kLayers = {
    {"common", 0}, {"platform", 1}, {"comm", 2},  {"console", 3},
    {"config", 4}, {"dropfiles", 5}, {"door", 6}, {"game", 7},
};

// The C++ standard library's headers, the only ones allowed outside the
// Linux back ends.
const std::set<std::string> kStandard = {
    "algorithm", "array",      "atomic",      "bit",        "cctype",        "cerrno",
    "charconv",  "chrono",     "climits",     "cmath",      "compare",       "concepts",
    "cstddef",   "cstdint",    "cstdio",      "cstdlib",    "cstring",       "ctime",
    "deque",     "exception",  "filesystem",  "fstream",    "functional",    "initializer_list",
    "iomanip",   "ios",        "iosfwd",      "iostream",   "istream",       "iterator",
    "limits",    "list",       "map",         "memory",     "new",           "numeric",
    "optional",  "ostream",    "random",      "ratio",      "set",           "span",
    "sstream",   "stdexcept",  "string",      "string_view", "system_error", "tuple",
    "type_traits", "unordered_map", "unordered_set", "utility", "variant",   "vector",
};

struct Include {
  std::string target;
  bool angled;
};

// Reads the text line by line without preprocessing, so an include inside an #if counts whether or
// not it is compiled. A file that cannot be opened gives an empty list.
std::vector<Include> includesOf(const fs::path& file) {
  static const std::regex kLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> out;
  std::ifstream in(file);
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_search(line, m, kLine)) out.push_back({m[2], m[1] == "<"});
  return out;
}

// The first folder only: "platform/linux/clock.h" gives "platform", and "tolvo.cpp" gives an empty
// string.
std::string folderOf(const std::string& relative) {
  size_t slash = relative.find('/');
  return slash == std::string::npos ? "" : relative.substr(0, slash);
}

// An unknown folder ranks with the programs, which would let it include anything; the test over
// the tree therefore reports such folders itself.
int layerOf(const std::string& relative) {
  auto it = kLayers.find(folderOf(relative));
  return it == kLayers.end() ? kPrograms : it->second;
}

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
bool inLinuxBackEnd(const std::string& relative) { return relative.rfind("platform/linux/", 0) == 0; }

// Every rule an include of this file breaks, as readable lines.
std::vector<std::string> faultsOf(const std::string& file, const Include& inc) {
  std::vector<std::string> faults;
  // Angled includes are judged by the header list alone and have no layer.
  if (inc.angled) {
    if (!kStandard.count(inc.target) && !inLinuxBackEnd(file))
      faults.push_back(file + ": system header <" + inc.target + "> outside platform/linux/");
    return faults;
  }
  // A path that does not exist is reported once and goes no further, since its layer would say
  // nothing.
  if (!fs::exists(kSource / inc.target)) {
    faults.push_back(file + ": \"" + inc.target + "\" is no file of src/");
    return faults;
  }
  if (layerOf(inc.target) > layerOf(file))
    faults.push_back(file + ": includes \"" + inc.target + "\", a higher layer");
  // The back ends share layer 1 with the rest of platform/, so the height test alone would let
  // door/ at 6 include them. One include can break both rules, for example from common/.
  if (inLinuxBackEnd(inc.target) && !inLinuxBackEnd(file) && layerOf(file) != kPrograms)
    faults.push_back(file + ": includes the Linux back end \"" + inc.target + "\"");
  return faults;
}

TEST(Layers, EveryIncludeRunsDownward) {
  std::vector<std::string> faults;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kSource)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    ++files;
    // generic_string gives forward slashes, which folderOf() and inLinuxBackEnd() search for.
    std::string relative = fs::relative(entry.path(), kSource).generic_string();
    // An empty folder name means a program's own file at the top of src/, which rightly has no
    // layer.
    if (folderOf(relative) != "" && layerOf(relative) == kPrograms)
      faults.push_back(relative + ": in a folder that is no layer");
    for (const Include& inc : includesOf(entry.path()))
      for (std::string& f : faultsOf(relative, inc)) faults.push_back(std::move(f));
  }
  // Without files there are no faults either, so the count keeps a wrong or nearly empty directory
  // from passing.
  EXPECT_GT(files, 50) << "the source tree was not found at " << kSource;
  // Joined into one message, so a single failed run lists all the faults found.
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << all;
}

// The including file is judged by its path alone, but a quoted target is looked up on disk, so a
// case that expects no fault must name a header that exists.
TEST(Layers, TheRulesCatchWhatTheyAreFor) {
  struct Case {
    const char* file;
    Include inc;
    bool fault;
  } cases[] = {
      {"door/runtime.h", {"game/state.h", false}, true},
      {"config/cmdline.cpp", {"door/output.h", false}, true},
      {"game/mainflow.cpp", {"door/output.h", false}, false},
      {"comm/uart.cpp", {"platform/pc/pchardware.h", false}, false},
      {"door/input.cpp", {"platform/linux/clock.h", false}, true},
      {"tolvo.cpp", {"platform/linux/linux.h", false}, false},
      {"door/input.cpp", {"unistd.h", true}, true},
      {"platform/linux/clock.cpp", {"poll.h", true}, false},
      {"game/balls.cpp", {"algorithm", true}, false},
      {"game/balls.cpp", {"game/nosuchfile.h", false}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!faultsOf(c.file, c.inc).empty(), c.fault) << c.file << " -> " << c.inc.target;
}

// ---- The link

// One library's external symbols, as nm lists them.
struct LayerSymbols {
  std::string layer;
  std::set<std::string> allowed;  // the layers it may take symbols from
  std::set<std::string> defined, undefined;
};

// "layer: symbol (defined only in ...)" for every symbol a layer takes that
// none of its allowed layers defines but another layer does.
std::vector<std::string> upwardSymbols(const std::vector<LayerSymbols>& layers) {
  std::map<std::string, std::set<std::string>> definedIn;
  for (const LayerSymbols& l : layers)
    for (const std::string& symbol : l.defined) definedIn[symbol].insert(l.layer);
  std::vector<std::string> faults;
  for (const LayerSymbols& l : layers) {
    for (const std::string& symbol : l.undefined) {
      auto it = definedIn.find(symbol);
      if (it == definedIn.end()) continue;  // the standard library's
      bool below = false;
      std::string where;
      for (const std::string& layer : it->second) {
        below = below || l.allowed.count(layer);
        where += (where.empty() ? "" : ",") + layer;
      }
      if (!below) faults.push_back(l.layer + ": " + symbol + " (defined only in " + where + ")");
    }
  }
  return faults;
}

// nm's lines for a library: "U name" for a symbol taken, a letter other
// than U (text, data, weak, ...) for one defined.
void readSymbols(const std::string& library, LayerSymbols& into) {
  std::string command = "nm -g --format=posix " + library + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr) << command;
  char buf[8192];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    // "name type [value size]"; an archive member's header ends with "]:".
    size_t space = line.find(' ');
    if (space == std::string::npos || space + 1 >= line.size()) continue;
    std::string name = line.substr(0, space);
    char type = line[space + 1];
    if (type == 'U')
      into.undefined.insert(name);
    else if (type != 'w' && type != 'v')
      into.defined.insert(name);
  }
  EXPECT_EQ(pclose(p), 0) << command;
}

TEST(Layers, NoLibraryTakesASymbolFromALayerAboveIt) {
  std::ifstream table(fs::path(TOLVO_BUILD_DIR) / "layers.txt");
  ASSERT_TRUE(table) << "the build writes layers.txt";
  std::vector<LayerSymbols> layers;
  std::string name, library, allowed;
  while (table >> name >> library >> allowed) {
    LayerSymbols l{name, {}, {}, {}};
    std::stringstream list(allowed);
    for (std::string layer; std::getline(list, layer, ',');) l.allowed.insert(layer);
    readSymbols(library, l);
    EXPECT_FALSE(l.defined.empty()) << library;
    layers.push_back(std::move(l));
  }
  EXPECT_GE(layers.size(), 8u);
  std::string all;
  for (const std::string& f : upwardSymbols(layers)) all += f + "\n";
  EXPECT_TRUE(all.empty()) << all;
}

TEST(Layers, TheLinkRuleCatchesASymbolFromAbove) {
  LayerSymbols common{"common", {"common"}, {"_Z4textv"}, {"_Z6callerv", "memcpy"}};
  LayerSymbols door{"door", {"door", "common"}, {"_Z7runtimev"}, {"_Z4textv", "_Z9gameStatev"}};
  LayerSymbols game{"game", {"game", "door", "common"}, {"_Z6callerv", "_Z9gameStatev"}, {"_Z7runtimev"}};
  std::vector<std::string> faults = upwardSymbols({common, door, game});
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0], "common: _Z6callerv (defined only in game)");
  EXPECT_EQ(faults[1], "door: _Z9gameStatev (defined only in game)");
  // Defined in the layer itself as well (an inline function's copy) is no fault.
  door.defined.insert("_Z9gameStatev");
  EXPECT_EQ(upwardSymbols({door, game}).size(), 0u);
}

}  // namespace
}  // namespace tolvo
