// The Debian package (make deb): what it holds and where, the libraries it
// depends on, lintian's verdict, and, as root, an install into a scratch
// root and out again; on CI (a machine thrown away after the run) a real
// apt-get install and remove as well.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "door/runtime.h"
#include "e2e/command.h"

namespace tolvo {
namespace {

using e2e::shellWord;
using e2e::runCommand;

namespace fs = std::filesystem;

const fs::path kSource = TOLVO_SOURCE_DIR;

bool have(const char* command) {
  return std::system(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// What the package installs, as dpkg-deb lists it, and every folder on the way.
const std::set<std::string> kPackageFiles = {
    "/usr/games/tolvo",
    "/usr/bin/tolvo-inspect",
    "/usr/bin/tolvo-watch",
    "/usr/share/man/man6/tolvo.6.gz",
    "/usr/share/man/man1/tolvo-inspect.1.gz",
    "/usr/share/man/man1/tolvo-watch.1.gz",
    "/usr/share/doc/tolvo/copyright",
    "/usr/share/doc/tolvo/changelog.gz",
    "/usr/share/lintian/overrides/tolvo",
};

// The package of this build's programs, made with tools/make-deb.sh once
// per run of the test program (ctest runs each test alone: one each), the
// programs taken as they are, never rebuilt while other tests use them.
class DebianPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!have("dpkg-deb") || !have("dpkg-shlibdeps")) {
      why_ = "dpkg-dev is not installed (apt-get install dpkg-dev): no package was made";
      return;
    }
    char tmpl[] = "/tmp/tolvo-deb-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    auto [made, log] = runCommand(shellWord(kSource / "tools/make-deb.sh") + " --prebuilt " +
                                  shellWord(TOLVO_BUILD_DIR) + " " + shellWord(dir_));
    log_ = log;
    if (made && !lines(log).empty()) package_ = lines(log).back();
  }
  static void TearDownTestSuite() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void SetUp() override {
    if (!why_.empty()) GTEST_SKIP() << why_;
    ASSERT_TRUE(fs::is_regular_file(package_)) << log_;
  }

  static std::string field(const std::string& name) {
    return runCommand("dpkg-deb -f " + shellWord(package_) + " " + name, false).second;
  }
  // Every file and link the package holds, as absolute paths.
  static std::set<std::string> contents() {
    std::set<std::string> files;
    for (const std::string& line :
         lines(runCommand("dpkg-deb -c " + shellWord(package_), false).second)) {
      size_t at = line.find(" ./");
      if (line.empty() || line[0] == 'd' || at == std::string::npos) continue;
      files.insert(line.substr(at + 2));
    }
    return files;
  }

  static inline fs::path dir_;
  static inline fs::path package_;
  static inline std::string log_;
  static inline std::string why_;
};

TEST_F(DebianPackage, HoldsTheProgramsAndPagesWhereDebianWantsThem) {
  EXPECT_EQ(contents(), kPackageFiles);
  EXPECT_EQ(field("Package"), "tolvo\n");
  EXPECT_EQ(field("Section"), "games\n");
  // One version: the changelog's, which the door shows as its own.
  std::string version =
      runCommand(
          "dpkg-parsechangelog -l " + shellWord(kSource / "packaging/deb/changelog") + " -S Version",
          false)
          .second;
  while (!version.empty() && version.back() == '\n') version.pop_back();
  EXPECT_EQ(field("Version"), version + "\n");
  EXPECT_EQ("v" + version, DoorRuntime{}.version);
  EXPECT_EQ(package_.filename().string().rfind("tolvo_" + version + "_", 0), 0u) << package_;

  fs::path unpacked = dir_ / "unpacked";
  ASSERT_TRUE(runCommand("dpkg-deb -x " + shellWord(package_) + " " + shellWord(unpacked)).first);
  for (const char* page :
       {"usr/share/man/man6/tolvo.6.gz", "usr/share/man/man1/tolvo-watch.1.gz"}) {
    auto [whole, text] = runCommand("gzip -dc " + shellWord(unpacked / page), false);
    EXPECT_TRUE(whole) << page;
    EXPECT_NE(("\n" + text).find("\n.TH "), std::string::npos) << page;
  }
  std::ifstream copyright(unpacked / "usr/share/doc/tolvo/copyright");
  std::string first;
  std::getline(copyright, first);
  EXPECT_EQ(first, "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  // Stripped, as Debian's programs are.
  for (const char* program : {"usr/games/tolvo", "usr/bin/tolvo-inspect"})
    EXPECT_EQ(
        runCommand("readelf -S " + shellWord(unpacked / program), false).second.find(".debug_info"),
        std::string::npos)
        << program;
}

// Depends names the package of every library the programs load, found by
// asking the system where each one comes from.
TEST_F(DebianPackage, DependsOnThePackagesOfTheLibrariesItLoads) {
  const std::string depends = field("Depends");
  std::set<std::string> named;
  std::istringstream in(depends);
  for (std::string item; std::getline(in, item, ',');) {
    size_t start = item.find_first_not_of(" \n");
    if (start == std::string::npos) continue;
    named.insert(item.substr(start, item.find_first_of(" \n(", start) - start));
  }
  EXPECT_TRUE(named.count("libc6")) << depends;
  EXPECT_TRUE(named.count("libstdc++6")) << depends;
  std::set<std::string> needed;
  for (const char* program : {"tolvo", "tolvo-inspect", "tolvo-watch"}) {
    fs::path binary = fs::path(TOLVO_BUILD_DIR) / program;
    for (const std::string& line : lines(runCommand("ldd " + shellWord(binary), false).second)) {
      size_t arrow = line.find("=> /");
      if (arrow == std::string::npos) continue;
      std::string path = line.substr(arrow + 3, line.find(" (", arrow) - arrow - 3);
      // With /usr merged, dpkg knows a library by the path it was packed under.
      auto [found, owner] = runCommand("dpkg-query -S " + shellWord(path), false);
      if (!found && path.rfind("/usr/", 0) == 0)
        std::tie(found, owner) = runCommand("dpkg-query -S " + shellWord(path.substr(4)), false);
      if (!found && path.rfind("/lib", 0) == 0)
        std::tie(found, owner) = runCommand("dpkg-query -S " + shellWord("/usr" + path), false);
      ASSERT_TRUE(found) << path << " belongs to no package";
      needed.insert(owner.substr(0, owner.find_first_of(":")));
    }
  }
  EXPECT_FALSE(needed.empty());
  for (const std::string& package : needed)
    EXPECT_TRUE(named.count(package)) << package << ": " << depends;
}

TEST_F(DebianPackage, LintianFindsNoError) {
  if (!have("lintian")) GTEST_SKIP() << "lintian is not installed (apt-get install lintian)";
  auto [ran, report] = runCommand("lintian --allow-root " + shellWord(package_));
  for (const std::string& line : lines(report)) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  EXPECT_TRUE(ran) << report;
}

// dpkg into a folder of its own: the programs land where they should, run,
// and purging leaves nothing but dpkg's own records.
TEST_F(DebianPackage, InstallsIntoAScratchRootAndGoesWithoutATrace) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: dpkg installs only as root";
  fs::path root = dir_ / "root";
  fs::path db = root / "var/lib/dpkg";
  fs::create_directories(db / "info");
  fs::create_directories(db / "updates");
  std::ofstream(db / "status");
  std::ofstream(db / "available");
  const std::string dpkg = "dpkg --root=" + shellWord(root) + " --force-script-chrootless ";
  // The libraries are the host's, not in the scratch root's records.
  auto [installed, log] = runCommand(dpkg + "--force-depends -i " + shellWord(package_));
  ASSERT_TRUE(installed) << log;
  for (const std::string& file : kPackageFiles)
    EXPECT_TRUE(fs::exists(root / file.substr(1))) << file;

  fs::path node = dir_ / "node";
  fs::create_directories(node);
  std::ofstream(node / "Tolvo1.CTL") << "BBSTYPE SYSOP\r\nSYSOPFIRST Ada\r\nSYSOPLAST Byron\r\n";
  auto [ran, json] = runCommand(
      "cd " + shellWord(node) + " && " + shellWord(root / "usr/bin/tolvo-inspect") + " --json 1",
      false);
  EXPECT_TRUE(ran) << json;
  EXPECT_NE(json.find("\"firstName\":\"ADA\""), std::string::npos) << json;
  if (have("man")) {
    auto [shown, page] =
        runCommand("MANWIDTH=80 man -l " + shellWord(root / "usr/share/man/man6/tolvo.6.gz"), false);
    EXPECT_TRUE(shown);
    EXPECT_NE(page.find("EXIT STATUS"), std::string::npos) << page;
  }

  auto [purged, purgeLog] = runCommand(dpkg + "--purge tolvo");
  EXPECT_TRUE(purged) << purgeLog;
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    fs::path relative = fs::relative(entry.path(), root);
    if (*relative.begin() != "var") left.push_back(relative.string());
  }
  EXPECT_TRUE(left.empty()) << left.front();
}

// The real thing, where it may be done: CI runs as root on a machine made
// for the run and thrown away after it.
TEST_F(DebianPackage, AptInstallsAndRemovesIt) {
  const char* ci = std::getenv("CI");
  if (geteuid() != 0 || ci == nullptr || std::string(ci) != "true")
    GTEST_SKIP() << "only on CI as root (CI=true): it installs into this machine's /usr";
  if (runCommand("dpkg-query -W -f='${db:Status-Status}' tolvo", false).second == "installed")
    GTEST_SKIP() << "a tolvo package is installed here already: left alone";
  const std::string apt =
      "DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=120 ";
  auto [installed, log] = runCommand(apt + "install " + shellWord(package_));
  ASSERT_TRUE(installed) << log;
  EXPECT_EQ(runCommand("command -v tolvo-inspect", false).second, "/usr/bin/tolvo-inspect\n");
  EXPECT_TRUE(fs::is_regular_file("/usr/games/tolvo"));
  fs::path node = dir_ / "apt-node";
  fs::create_directories(node);
  std::ofstream(node / "Tolvo1.CTL") << "BBSTYPE SYSOP\r\nSYSOPFIRST Ada\r\nSYSOPLAST Byron\r\n";
  auto [ran, json] = runCommand("cd " + shellWord(node) + " && tolvo-inspect --json 1", false);
  EXPECT_TRUE(ran) << json;
  EXPECT_NE(json.find("\"lastName\":\"BYRON\""), std::string::npos) << json;
  if (have("man")) {
    EXPECT_EQ(runCommand("man -w tolvo", false).second, "/usr/share/man/man6/tolvo.6.gz\n");
  }

  auto [removed, removeLog] = runCommand(apt + "remove tolvo");
  EXPECT_TRUE(removed) << removeLog;
  EXPECT_NE(runCommand("dpkg-query -W -f='${db:Status-Status}' tolvo", false).second, "installed");
  for (const std::string& file : kPackageFiles) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_FALSE(fs::exists("/usr/share/doc/tolvo"));
}

}  // namespace
}  // namespace tolvo
