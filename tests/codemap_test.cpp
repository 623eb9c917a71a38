// CODEMAP.md names every file of src/ and of tests/support/, each in the
// section of its folder, and names no file that is not there.
#include <gtest/gtest.h>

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

// The build has to define TOLVO_SOURCE_DIR as a string. Every path is built from it or made
// relative to it, so the tests do not depend on the working directory.
const fs::path kTop = TOLVO_SOURCE_DIR;

// "name.{h,cpp}" as "name.h" and "name.cpp"; any other word as it is.
std::vector<std::string> expand(const std::string& word) {
  size_t open = word.find('{'), close = word.find('}');
  // A word with a brace missing, or with the closing one first, is kept whole rather than cut at a
  // wrong place.
  if (open == std::string::npos || close == std::string::npos || close < open) return {word};
  std::vector<std::string> names;
  std::string head = word.substr(0, open), tail = word.substr(close + 1);
  std::string list = word.substr(open + 1, close - open - 1);
  // For "chat.{h,cpp}" the list is "h,cpp": the first round takes "h" up to the comma at 1, the
  // second starts at 2 and finds none. The count is then huge, and substr stops at the end of the
  // list.
  for (size_t at = 0;;) {
    size_t comma = list.find(',', at);
    names.push_back(head + list.substr(at, comma - at) + tail);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return names;
}

// The files each entry line names: the words in backticks before its dash,
// under the folder of the section ("### src/door — ...") it stands in.
std::set<std::string> namedFiles(std::istream& map) {
  static const std::regex kSection(R"(^### (\S+) — )");
  static const std::regex kWord("`([^`]+)`");
  std::set<std::string> named;
  std::string folder, line;
  while (std::getline(map, line)) {
    std::smatch m;
    if (std::regex_search(line, m, kSection)) {
      folder = m[1];
      continue;
    }
    // A heading that kSection did not match ends the section, so entries below it are not put
    // under the previous folder.
    if (line.rfind("### ", 0) == 0 || line.rfind("## ", 0) == 0) folder.clear();
    if (folder.empty() || line.rfind("- ", 0) != 0) continue;
    // Without a dash, find gives npos and the whole line is searched for names.
    std::string head = line.substr(0, line.find(" — "));
    for (std::sregex_iterator it(head.begin(), head.end(), kWord), end; it != end; ++it)
      for (const std::string& name : expand((*it)[1])) named.insert(folder + "/" + name);
  }
  return named;
}

std::set<std::string> filesUnder(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(kTop / folder)) {
    std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
      files.insert(fs::relative(entry.path(), kTop).generic_string());
  }
  return files;
}

TEST(CodeMap, NamesEveryFileOfTheSourceAndTheTestSupportAndNoOther) {
  std::ifstream map(kTop / "CODEMAP.md");
  ASSERT_TRUE(map) << "CODEMAP.md";
  std::set<std::string> named = namedFiles(map);
  std::set<std::string> files = filesUnder("src");
  files.merge(filesUnder("tests/support"));
  // Guards against a pass on nothing: with hardly any files found, the missing list would be empty
  // too.
  ASSERT_GT(files.size(), 100u);
  std::string missing, stale;
  // Names carry their section's folder, so a file listed under the wrong heading shows up here as
  // missing.
  for (const std::string& f : files)
    if (!named.count(f)) missing += "  " + f + "\n";
  // Looked up on disk rather than in files, which holds only .h and .cpp, so the map may name
  // other kinds of file.
  for (const std::string& n : named)
    if (!fs::exists(kTop / n)) stale += "  " + n + "\n";
  EXPECT_TRUE(missing.empty()) << "not in CODEMAP.md, in the section of its folder:\n" << missing;
  EXPECT_TRUE(stale.empty()) << "named in CODEMAP.md, but no such file:\n" << stale;
}

// Covers what must be left out as well: backticks after the dash, a line not starting with "- ",
// and an entry under a plain "## " heading.
TEST(CodeMap, EntriesAreReadAsTheMapWritesThem) {
  std::istringstream map(
      "## Files\n"
      "### src/door — the door\n"
      "- `output.{h,cpp}` — `doorWrite`, not a file\n"
      "- `chat.{h,cpp}`, `rip.h` — two entries in one line\n"
      "Text that is no entry, `ignored.cpp`.\n"
      "### src — the programs\n"
      "- `tolvo.cpp` — the door\n"
      "## Elsewhere\n"
      "- `nowhere.cpp` — outside any section of files\n");
  EXPECT_EQ(namedFiles(map), (std::set<std::string>{"src/door/output.h", "src/door/output.cpp",
                                                    "src/door/chat.h", "src/door/chat.cpp",
                                                    "src/door/rip.h", "src/tolvo.cpp"}));
}

}  // namespace
}  // namespace tolvo
