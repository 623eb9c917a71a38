// The sysop's node viewer as a sysop runs it: the real program, from a node
// directory on disk whose drop file lies in a lower-case subdirectory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace tolvo {
namespace {

namespace fs = std::filesystem;

struct Result {
  int code;
  std::string out;
};

// Standard output, and standard error too when withErrors is set.
Result runIn(const fs::path& dir, const std::string& args, bool withErrors = false) {
  fs::path viewer = fs::path(TOLVO_BINARY).parent_path() / "tolvo-inspect";
  std::string cmd = "cd '" + dir.string() + "' && '" + viewer.string() + "' " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
  Result r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class NodeViewBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-nodeview-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "node3");
    std::ofstream(dir_ / "Tolvo3.CTL") << "BBSTYPE DOORSYS\nBBSPATH " << (dir_ / "node3").string()
                                       << "\nBBSNAME Night Owl\n";
    // LF line ends, as a Linux BBS writes them.
    std::ofstream(dir_ / "node3" / "door.sys")
        << "COM2:\n9600\n8\n3\n9600\nY\nY\nY\nY\nAda Lovelace\nLondon\n1\n2\nPW\n90\n7\n"
           "01/01/94\n3000\n50\nGR\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(NodeViewBinary, PrintsWhatTheDoorWouldSeeAsJson) {
  Result r = runIn(dir_, "--json 3");
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* field :
       {"\"firstName\":\"ADA\"", "\"lastName\":\"LOVELACE\"", "\"securityLevel\":90",
        "\"timeLeft\":50", "\"comPort\":2", "\"baudRate\":9600", "\"node\":3", "\"local\":false",
        "\"graphics\":3", "\"ansi\":true", "\"bbsType\":11", "\"bbsName\":\"NIGHT OWL\""})
    EXPECT_NE(r.out.find(field), std::string::npos) << field << " in " << r.out;
  // The folder the drop file really came from, not BBSPATH upper-cased.
  std::string folder = "\"dropPath\":\"" + (dir_ / "node3").string() + "/\"";
  EXPECT_NE(r.out.find(folder), std::string::npos) << r.out;
  Result text = runIn(dir_, "3");
  EXPECT_NE(text.out.find("Drop Path...: " + (dir_ / "node3").string() + "/\n"), std::string::npos)
      << text.out;
}

// Started from another folder, as WWIV starts a chain, with the door's
// folder on the command line.
TEST_F(NodeViewBinary, TheDoorsFolderOnTheCommandLine) {
  Result r = runIn("/", "--json 3 /F" + dir_.string());
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("\"bbsName\":\"NIGHT OWL\""), std::string::npos) << r.out;
  Result lost = runIn("/", "3", true);
  EXPECT_EQ(lost.code, 1) << "no Tolvo3.CTL in /: " << lost.out;
  EXPECT_NE(lost.out.find("ERROR: Configuration file, Tolvo3.CTL, is missing!"), std::string::npos);
  Result gone = runIn("/", "3 /F" + (dir_ / "nothing").string(), true);
  EXPECT_EQ(gone.code, 2);
  EXPECT_NE(gone.out.find("(the door's folder, /F)"), std::string::npos) << gone.out;
}

TEST_F(NodeViewBinary, AMissingDropFileExitsOneAndABadNodeFour) {
  fs::remove(dir_ / "node3" / "door.sys");
  Result missing = runIn(dir_, "3", true);
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.out.find("ERROR: Cannot load DOOR.SYS"), std::string::npos) << missing.out;
  EXPECT_EQ(runIn(dir_, "100").code, 4);
}

}  // namespace
}  // namespace tolvo
