/*
 * Checks the three ways into the door that use no drop file: the local logon that asks for a name,
 * the sysop's fast logon and the maintenance run. Most tests set the kind in the configuration,
 * type keys on a fake keyboard, call readDropFile and then look at the caller record and the fake
 * screen. The tests also cover the node taken from the command line, the cap on the time and a
 * stop signal during the wait for a name.
 */
#include <string>
#include <vector>

#include "config/controlfile.h"
#include "dropfiles/dispatch.h"
#include "dropfiles/formats.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

// Gives every test a sysop with a name and adds helpers that read the fake screen by whole rows.
class LogonTest : public DoorTest {
 protected:
  LogonTest() { sysop("Jane", "Roe"); }
  // Sets the names an empty answer falls back on. LocalLogonNames calls it again after each reset,
  // so that the fallback is there in every round.
  void sysop(const char* first, const char* last) {
    doorConfig().sysopFirst = first;
    doorConfig().sysopLast = last;
  }
  // Row r, counted from 1, without the blanks at its end. A blank row gives an empty string,
  // because npos + 1 is 0.
  std::string shown(int r) {
    std::string s = screenRow(fake.screen, r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // Counts the rows equal to the text as a whole. The count, unlike a plain search, also notices a
  // prompt shown twice.
  int rowsShowing(const std::string& text) {
    int n = 0;
    for (int r = 1; r <= fake.screen.rows(); ++r) n += shown(r) == text;
    return n;
  }
};

// One script of keys and the names it must lead to.
struct TypedCase {
  const char* name;
  // A std::string, as an extended key holds a NUL byte; that script is built with its length of 10
  // to keep what follows the NUL.
  std::string keys;
  const char* first;
  const char* last;
  bool asksLastName;
};

// The first word is the first name and the remaining words are joined without blanks, all in
// capitals: "john q public" gives JOHN and QPUBLIC. A second question comes only when a name was
// typed as a single word.
TEST_F(LogonTest, LocalLogonNames) {
  const std::vector<TypedCase> cases = {
      {"an empty answer takes the sysop's names", "\r", "JANE", "ROE", false},
      {"one word asks once for the last name", "john\rsmith\r", "JOHN", "SMITH", true},
      {"an empty last name stays empty", "john\r\r", "JOHN", "", true},
      {"three words need no second question", "john q public\r", "JOHN", "QPUBLIC", false},
      {"backspace takes back a character", "jx\bohn doe\r", "JOHN", "DOE", false},
      {"backspace on an empty line does nothing", "\b\bann lee\r", "ANN", "LEE", false},
      {"an extended key is ignored", std::string("ann\0\x48 lee\r", 10), "ANN", "LEE", false},
      {"other controls are ignored", "a\x01nn\x1b lee\r", "ANN", "LEE", false},
      {"typing stops at 255 characters and the name is cut to 30",
       std::string(300, 'k') + " x\r\r", "KKKKKKKKKKKKKKKKKKKKKKKKKKKKKK", "", true},
  };
  // The script of 304 bytes is split only at 0, 97, 194 and 291 to keep the run short. Of its 300
  // k's 255 are taken, the blank and the x no longer fit, and so it counts as one word and the
  // last name is asked for.
  for (const auto& tc : cases) {
    // Every key script arrives whole, then with a pause at each byte.
    for (size_t split = 0; split <= tc.keys.size(); split += tc.keys.size() > 20 ? 97 : 1) {
      // The keyboard gives an extended key's scan code together with its 0.
      if (split > 0 && tc.keys[split - 1] == '\0') continue;
      resetAllState();
      sysop("Jane", "Roe");
      fake.screen.setRows(25);
      doorConfig().bbsType = BbsType::Local;
      fake.keyboard.type(tc.keys.substr(0, split));
      // The rest of the keys comes five seconds later on the fake clock, so the logon has to wait
      // in the middle of a line without losing what was typed.
      fake.keyboard.type(tc.keys.substr(split), fake.clock.monotonicMs() + 5000);
      readDropFile();
      EXPECT_EQ(caller().firstName, tc.first) << tc.name << " split " << split;
      EXPECT_EQ(caller().lastName, tc.last) << tc.name << " split " << split;
      EXPECT_EQ(rowsShowing("Please enter your last name:"), tc.asksLastName ? 1 : 0) << tc.name;
      // A key left over here would be read by whatever the door asks next.
      EXPECT_TRUE(fake.keyboard.exhausted()) << tc.name;
    }
  }
}

// Calls localLogon directly and pins the whole screen, row by row, with the answers echoed after
// the ">" marks.
TEST_F(LogonTest, LocalLogonScreen) {
  fake.keyboard.type("john\rdoe\r");
  localLogon();
  const std::vector<std::string> expected = {
      "",
      "\xDA" + std::string(31, '\xC4') + "\xBF",
      "\xB3          Local Logon          \xB3",
      "\xC0" + std::string(31, '\xC4') + "\xD9",
      "",
      "Please enter your name below (or leave blank for Jane Roe):",
      ">john",
      "Please enter your last name:",
      ">doe",
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(shown(int(i) + 1), expected[i]) << i;
  // The caller sits at this machine, so nothing may go out through the port.
  EXPECT_EQ(port.takeSent(), "");
  const CallerRecord& c = caller();
  EXPECT_TRUE(c.local);
  EXPECT_EQ(c.graphics, 3);
  EXPECT_EQ(c.timeLeft, 120);
  EXPECT_EQ(c.securityLevel, 255);
}

// The words of the command line are read by readControlFile, and the logon must keep the node they
// set. The control file names DOORSYS, so each case also shows that /L wins over BBSTYPE.
TEST_F(LogonTest, LocalLogonNodeFromTheFirstWord) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    uint8_t node;
  } cases[] = {
      {"a node word sets the node", {"3", "/L"}, 3},
      {"/L alone leaves node 1", {"/L"}, 1},
      {"/L with /N5 keeps 5", {"/L", "/N5"}, 5},
      {"the first word wins over /N", {"3", "/N5", "/L"}, 3},
  };
  for (const auto& tc : cases) {
    resetAllState();
    fake.files.files["Tolvo1.CTL"] = "BBSTYPE DOORSYS\r\n";
    fake.process.args = tc.words;
    // An empty answer to the name prompt, so that the logon can finish.
    fake.keyboard.type("\r");
    // Set before the control file is read, because the words may replace it; "/L" alone has to
    // leave this 1 in place.
    caller().node = 1;
    readControlFile("Tolvo1.CTL", kBbsFormats);
    readDropFile();
    EXPECT_EQ(caller().node, tc.node) << tc.name;
  }
}

TEST_F(LogonTest, SysopFastLogon) {
  // Two blanks inside the first name show that the configured names are only put in capitals, not
  // split or closed up as typed ones are.
  sysop("jane  q", "Roe");
  doorConfig().bbsType = BbsType::Sysop;
  readDropFile();
  const std::vector<std::string> expected = {
      "",
      "\xDA" + std::string(31, '\xC4') + "\xBF",
      "\xB3        Sysop Fast Logon       \xB3",
      "\xC0" + std::string(31, '\xC4') + "\xD9",
      "",
      "Assuming user name of : JANE  Q ROE",
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(shown(int(i) + 1), expected[i]) << i;
  const CallerRecord& c = caller();
  EXPECT_EQ(c.firstName, "JANE  Q");
  EXPECT_EQ(c.lastName, "ROE");
  EXPECT_TRUE(c.local);
  EXPECT_TRUE(c.ansi);
  EXPECT_EQ(c.timeLeft, 120);
  EXPECT_EQ(c.securityLevel, 255);
}

// This run has no user in front of it: no row is written, no key is needed, the names are fixed
// and the security is 0, where the other two logons give 255.
TEST_F(LogonTest, MaintenanceRunWritesNothing) {
  doorConfig().bbsType = BbsType::Maint;
  readDropFile();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(shown(r), "") << r;
  const CallerRecord& c = caller();
  EXPECT_EQ(c.firstName, "SYSTEM");
  EXPECT_EQ(c.lastName, "MAINT");
  EXPECT_EQ(c.securityLevel, 0);
  EXPECT_TRUE(c.local);
  EXPECT_TRUE(c.ansi);
  EXPECT_EQ(c.timeLeft, 120);
}

// Without a limit these runs get 120 minutes; a maxTime of 60 must bring all three down to 60.
TEST_F(LogonTest, MaxTimeCapsEveryLocalRun) {
  for (BbsType type : {BbsType::Maint, BbsType::Local, BbsType::Sysop}) {
    resetAllState();
    doorConfig().bbsType = type;
    doorConfig().maxTime = 60;
    // Only the local logon asks for a name and needs this key.
    fake.keyboard.type("\r");
    readDropFile();
    EXPECT_EQ(caller().timeLeft, 60) << static_cast<int>(type);
  }
}

// No keys are typed, so the signal is the only way out of the wait. The message lands on row 8,
// just below the prompt on row 6 and the input line on row 7.
TEST_F(LogonTest, ASignalEndsTheWaitForAName) {
  doorConfig().bbsType = BbsType::Local;
  fake.process.signal = StopRequest::Terminate;
  EXPECT_EQ(runProgramMain([] { readDropFile(); }), 0);
  EXPECT_EQ(shown(8), "Stopped by signal 15, returning to BBS.");
}

}  // namespace
}  // namespace tolvo
