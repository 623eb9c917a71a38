// Installing like a Linux program: make install's rules put the door in
// games/, the sysop's tools in bin/ and the manual pages in their sections
// under DESTDIR, the installed inspector runs, uninstalling removes it all;
// and every page renders without a warning and describes what the code knows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dropfiles/formats.h"
#include "e2e/command.h"

namespace tolvo {
namespace {

using e2e::shellWord;
using e2e::runCommand;

namespace fs = std::filesystem;

// The man pages and the scanned sources are read from the source tree, not from the installed
// copies.
const fs::path kSource = TOLVO_SOURCE_DIR;

// A file that cannot be opened gives an empty string and no error, so callers must check that they
// found something in the text.
std::string fileText(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes names that end in a dot and one digit: tolvo.6 is a page, tolvo.6.bak is not.
std::vector<fs::path> manualPages() {
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(kSource / "man"))
    if (std::regex_match(entry.path().filename().string(), std::regex(R"(.+\.[1-9])")))
      pages.push_back(entry.path());
  return pages;
}

// A constructor cannot use ASSERT, so a failed mkdtemp leaves path empty and the test must check
// for that before using it.
struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/tolvo-install-XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    if (!path.empty()) fs::remove_all(path);
  }
  fs::path path;
};

TEST(Install, IntoADestdirAndOutAgain) {
  TempDir dest, node;
  ASSERT_FALSE(dest.path.empty() || node.path.empty());
  // The assignment stands before the command, so the shell sets DESTDIR for that command alone;
  // install and uninstall must both get the same one.
  const std::string env = "DESTDIR=" + shellWord(dest.path) + " ";
  auto [installed, log] = runCommand(env + TOLVO_CMAKE + " --install " + shellWord(TOLVO_BUILD_DIR) +
                                     " --prefix /usr/local");
  ASSERT_TRUE(installed) << log;
  const fs::path prefix = dest.path / "usr/local";
  for (const char* file : {"games/tolvo", "bin/tolvo-inspect", "bin/tolvo-watch",
                           "share/man/man6/tolvo.6", "share/man/man1/tolvo-inspect.1",
                           "share/man/man1/tolvo-watch.1"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file << "\n" << log;
  // Being a regular file is not enough: a door installed without its execute bit would pass the
  // loop above.
  EXPECT_TRUE((fs::status(prefix / "games/tolvo").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);

  // The stream is a temporary, closed at the end of this statement, so the control file is
  // complete before the inspector reads it.
  std::ofstream(node.path / "Tolvo1.CTL") << "BBSTYPE SYSOP\r\nSYSOPFIRST Ada\r\nSYSOPLAST Byron\r\n";
  auto [ran, json] = runCommand("cd " + shellWord(node.path) + " && " +
                                    shellWord(prefix / "bin/tolvo-inspect") + " --json 1",
                                false);
  EXPECT_TRUE(ran) << json;
  EXPECT_NE(json.find("\"firstName\":\"ADA\",\"lastName\":\"BYRON\""), std::string::npos) << json;

  // CMake needs -DPREFIX ahead of -P, or the script runs without the variable.
  auto [removed, removeLog] = runCommand(env + TOLVO_CMAKE + " -DPREFIX=/usr/local -P " +
                                         shellWord(fs::path(TOLVO_BUILD_DIR) / "uninstall.cmake"));
  EXPECT_TRUE(removed) << removeLog;
  int left = 0;
  // Only files count, so empty directories may stay behind.
  for (const auto& entry : fs::recursive_directory_iterator(dest.path))
    left += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(left, 0) << removeLog;
}

TEST(ManualPages, EveryPageRendersWithoutAWarning) {
  if (std::system("command -v man >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "man is not installed (apt-get install man-db): the pages were not rendered";
  std::vector<fs::path> pages = manualPages();
  EXPECT_EQ(pages.size(), 3u);  // tolvo, tolvo-inspect and tolvo-watch
  for (const fs::path& page : pages) {
    // The order of the redirections matters: stderr goes to the captured output first, then stdout
    // is dropped, leaving the warnings alone. Swapped, both would be lost.
    auto [rendered, warnings] =
        runCommand("MANWIDTH=80 man --warnings -l " + shellWord(page) + " 2>&1 >/dev/null", false);
    EXPECT_TRUE(rendered) << page;
    EXPECT_EQ(warnings, "") << page;
    // An empty page gives no warnings either, so a second run looks for a heading in the rendered
    // text.
    auto [shown, text] = runCommand("MANWIDTH=80 man -l " + shellWord(page), false);
    EXPECT_NE(text.find("EXIT STATUS"), std::string::npos) << page;
  }
}

// The words of a table in a source file: each "{"WORD"," from the line that
// opens the table up to its end.
std::set<std::string> tableWords(const fs::path& file, const std::string& opening) {
  std::istringstream in(fileText(file));
  std::set<std::string> words;
  // From {"TURNS", this captures TURNS; a word with a lower-case letter or an underscore does not
  // match.
  static const std::regex kWord(R"re(\{"([A-Z0-9]+)",)re");
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find(opening) != std::string::npos) inside = true;
    if (!inside) continue;
    for (std::sregex_iterator it(line.begin(), line.end(), kWord), end; it != end; ++it)
      words.insert((*it)[1]);
    // Tested after the words are collected, so entries on the closing line count too. An opening
    // that is never found gives an empty set.
    if (line.find("};") != std::string::npos) break;
  }
  return words;
}

// Everything the door reads from a control file or a command line has its
// entry in tolvo(6): a keyword added without one fails here.
TEST(ManualPages, TheDoorsPageDescribesEveryKeywordAndSwitch) {
  const std::string page = fileText(kSource / "man/tolvo.6");
  // An entry: a .TP paragraph whose tag names the word.
  auto documented = [&](const std::string& word) {
    // The word must stand whole on the tag line itself: ".TP" followed by ".B TURNS n" documents
    // TURNS but not TURN, and a mention in the body text does not count.
    std::regex entry("\\.TP[^\\n]*\\n\\.(B|BI|BR) [^\\n]*\\b" + word + "\\b");
    return std::regex_search(page, entry);
  };
  const fs::path src = kSource / "src";
  struct Table {
    fs::path file;
    std::string opening;
    // A floor, not an exact count: new keywords need no change here, but a renamed or reformatted
    // table, which would leave the loop nothing to check, fails.
    size_t atLeast;
  } tables[] = {
      {src / "config/controlfile.cpp", "const Keyword kKeywords[]", 22},
      {src / "game/gameconfig.cpp", "kGameKeys[]", 4},
  };
  for (const Table& t : tables) {
    std::set<std::string> words = tableWords(t.file, t.opening);
    EXPECT_GE(words.size(), t.atLeast) << t.opening << " was not found in " << t.file;
    for (const std::string& word : words)
      EXPECT_TRUE(documented(word)) << word << " has no entry in man/tolvo.6";
  }
  size_t bbsTypeWords = 0;
  for (const BbsFormat& format : kBbsFormats)
    for (const char* word : format.words) {
      // Null slots hold no word, and building a std::string from one would be undefined.
      if (word == nullptr) continue;
      ++bbsTypeWords;
      EXPECT_TRUE(documented(word)) << "BBSTYPE " << word << " has no entry in man/tolvo.6";
    }
  EXPECT_GE(bbsTypeWords, 15u);
  // Kept in a variable because the regex iterators below point into this string.
  std::string cmdline = fileText(src / "config/cmdline.cpp");
  static const std::regex kSwitch(R"(case '([A-Z])':)");
  int switches = 0;
  for (std::sregex_iterator it(cmdline.begin(), cmdline.end(), kSwitch), end; it != end; ++it) {
    ++switches;
    // Nothing is required after the letter, so an argument may follow it directly: case 'N' is met
    // by ".B /N" and by ".BI /Nnode".
    EXPECT_TRUE(std::regex_search(page, std::regex("\\.TP\\n\\.BI? /" + (*it)[1].str())))
        << "/" << (*it)[1] << " has no entry in man/tolvo.6";
  }
  EXPECT_GE(switches, 7);
  // These need only appear somewhere on the page, not head an entry.
  for (const char* word : {"TOLVO_COM", "COMSPEC", "SHELL", "tolvo.dat", "tolvouse.flg",
                           "here.now", "EXIT STATUS"})
    EXPECT_NE(page.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace tolvo
