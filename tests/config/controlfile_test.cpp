/*
 * Checks how a control file becomes door settings, from single lines up to the whole start-up
 * read. parseControlFile fills the records it is handed and returns false at a value it does not
 * know. readControlFile starts from defaults, reads the file into the shared configuration and
 * caller record, and then lets the command line override it. A missing file or a bad value ends
 * the run with exit code 0, after a message, four bells and a two-second delay. The fixture
 * supplies fake files, screen, clock and console, so all of this can be observed.
 */
#include "config/controlfile.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dropfiles/formats.h"
#include "platform/log.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

class ControlFileTest : public DoorTest {
 protected:
  // Reads the file as node 1's control file; gives the exit code.
  int read(const std::string& contents) {
    fake.files.files["Tolvo1.CTL"] = contents;
    // No switches here: readControlFile also applies the command line, and a switch would hide
    // what the file itself set. runProgramMain turns an early end of the program into an exit code
    // the test can compare.
    fake.process.args = {"1"};
    return runProgramMain([] { readControlFile("Tolvo1.CTL", kBbsFormats); });
  }
  std::string row(int r) { return screenRow(fake.screen, r); }
};

TEST(ParseControlFile, FillsTheGivenRecordsAndStopsAtAnUnknownValue) {
  DoorConfig config;
  CallerRecord record;
  EXPECT_TRUE(
      parseControlFile("quiet\nCOMPORT 3\r\nbbspath c:\\bbs\n", kBbsFormats, config, record));
  EXPECT_TRUE(config.quiet);
  EXPECT_EQ(record.comPort, 3);
  EXPECT_EQ(config.dropPath, "C:\\BBS\\");

  // A fresh record, because config already has quiet set from the first parse. QUIET stands after
  // the bad line, so the flag stays false only if parsing stops there.
  DoorConfig stopped;
  EXPECT_FALSE(parseControlFile("BBSTYPE NOSUCH\nQUIET\n", kBbsFormats, stopped, record));
  EXPECT_FALSE(stopped.quiet) << "a line after the unknown value was read";
  EXPECT_FALSE(parseControlFile("STATUS MAYBE\n", kBbsFormats, stopped, record));
  EXPECT_FALSE(parseControlFile("WATCH SOMETIMES\n", kBbsFormats, stopped, record));
}

// Fills the reader slot of a format row. Parsing BBSTYPE needs the row's words, number and colour
// flag, not its reader.
void readsNothing() {}

// A format the door does not have yet, by its number alone: the words are
// the given rows', not the door's.
TEST(ParseControlFile, BbsTypeTakesTheWordsOfTheGivenRows) {
  // 17 is cast because the enum need not have a name for it. The lower-case "newbbs" must match
  // the row's word, and the row's last field turns COLOR1 on. DOORSYS, a word the door knows
  // elsewhere, must fail with these rows and with an empty table.
  const BbsFormat rows[] = {
      {static_cast<BbsType>(17), {"NEWBBS"}, "New BBS", "NEW.SYS", readsNothing, true}};
  DoorConfig config;
  CallerRecord record;
  EXPECT_TRUE(parseControlFile("BBSTYPE newbbs\n", rows, config, record));
  EXPECT_EQ(static_cast<int>(config.bbsType), 17);
  EXPECT_TRUE(config.color1) << "the row's COLOR1";
  EXPECT_FALSE(parseControlFile("BBSTYPE DOORSYS\n", rows, config, record));
  EXPECT_FALSE(parseControlFile("BBSTYPE DOORSYS\n", {}, config, record));
}

// The predicate runs after the file has been read, so a case can test several settings at once, or
// the caller record instead of the configuration.
struct SettingCase {
  const char* name;
  std::string file;
  std::function<bool()> holds;
};

// A semicolon as first or second character makes a comment; further in, it joins the word and
// makes an unknown keyword, which is skipped. Tabs and commas do not end a keyword either. CR, LF
// or both end a line, and Ctrl-Z ends the file.
TEST_F(ControlFileTest, Settings) {
  // The predicates capture this reference once for all cases, so the reset between cases must
  // renew the configuration in place; a new object would leave them looking at the old one.
  const DoorConfig& c = doorConfig();
  // Numbers are cut to their field: 70000 - 65536 = 4464 for 16 bits, 300 - 256 = 44 for 8 bits;
  // text that is no number gives 0, and a dollar sign marks hexadecimal. A line is cut at 255
  // characters before its value is taken, so WATCHDIR and its blank leave 246, a slash and 245
  // letters, and LOGFILE leaves 247. Names and BBSPATH are upper-cased, while WATCHDIR, LOGFILE,
  // CONSOLE and LINE DEVICE keep their case, because file names on Linux depend on it.
  const std::vector<SettingCase> cases = {
      {"a keyword sets its flag", "QUIET\r\n", [&] { return c.quiet; }},
      {"lower case is upper-cased first", "quiet\r\n", [&] { return c.quiet; }},
      {"leading blanks before the keyword are skipped", "   NODIRECT\r\n",
       [&] { return c.noDirect; }},
      {"a line starting with ; is ignored", ";NODIRECT\r\n", [&] { return !c.noDirect; }},
      {"a line whose second character is ; is ignored", " ;NODIRECT\r\n",
       [&] { return !c.noDirect; }},
      {"a ; joined to the keyword makes no keyword", "  ;NODIRECT\r\n",
       [&] { return !c.noDirect; }},
      {"a comment line does not hide the next line", ";\r\nQUIET", [&] { return c.quiet; }},
      {"a tab belongs to the keyword", "QUIET\t\r\n", [&] { return !c.quiet; }},
      {"a comma belongs to the keyword", "QUIET,\r\n", [&] { return !c.quiet; }},
      {"COLOR and COLOR1 are different keywords", "COLOR1\r\n",
       [&] { return c.color1 && c.color; }},
      {"COLOR then MONO ends with colour off", "COLOR\r\nMONO\r\n", [&] { return !c.color; }},
      {"MONO then COLOR ends with colour on", "MONO\r\nCOLOR\r\n", [&] { return c.color; }},
      {"Ctrl-Z ends the file", "QUIET\r\n\x1aNODIRECT\r\n",
       [&] { return c.quiet && !c.noDirect; }},
      {"lone LF ends a line", "QUIET\nNODIRECT\n", [&] { return c.quiet && c.noDirect; }},
      {"lone CR ends a line", "QUIET\rNODIRECT", [&] { return c.quiet && c.noDirect; }},
      {"a last line without line end is read", "QUIET", [&] { return c.quiet; }},
      {"the later line wins", "MAXTIME 10\r\nMAXTIME 20\r\n", [&] { return c.maxTime == 20; }},
      {"MAXTIME abc stores 0", "MAXTIME abc", [&] { return c.maxTime == 0; }},
      {"MAXTIME keeps the low 16 bits", "MAXTIME 70000", [&] { return c.maxTime == 4464; }},
      {"STATBACK in hexadecimal", "STATBACK $0F", [&] { return c.statBack == 15; }},
      {"STATFORE keeps the low 8 bits", "STATFORE 300", [&] { return c.statFore == 44; }},
      {"LOCKBAUD 115200 keeps the low 16 bits", "LOCKBAUD 115200",
       [&] { return c.lockedBaud == 49664; }},
      {"LOCKBAUD 57600 fits", "LOCKBAUD 57600", [&] { return c.lockedBaud == 57600; }},
      {"a number with a trailing word still counts the second word only", "SBINT 5 x",
       [&] { return c.sbInt == 5; }},
      {"SBADDR in hexadecimal", "SBADDR $330", [&] { return c.sbAddr == 0x330; }},
      {"a keyword without its number stores 0", "STATBACK", [&] { return c.statBack == 0; }},
      {"FORCECOM sets the port", "FORCECOM 3", [&] { return caller().comPort == 3; }},
      {"COMPORT sets the port", "COMPORT 2", [&] { return caller().comPort == 2; }},
      {"BBSPATH is upper-cased and gets a backslash", "BBSPATH c:\\bbs\\node1",
       [&] { return c.dropPath == "C:\\BBS\\NODE1\\"; }},
      {"BBSPATH ending in a backslash stays", "BBSPATH C:\\BBS\\",
       [&] { return c.dropPath == "C:\\BBS\\"; }},
      {"a one-character BBSPATH gets no backslash", "BBSPATH X",
       [&] { return c.dropPath == "X"; }},
      {"BBSPATH with no value is empty", "BBSPATH c:\\x\r\nBBSPATH",
       [&] { return c.dropPath.empty(); }},
      {"a Linux BBSPATH is kept DOS-style", "BBSPATH /home/bbs/node1",
       [&] { return c.dropPath == "/HOME/BBS/NODE1\\"; }},
      {"SYSOPFIRST keeps inner blanks only", "SYSOPFIRST  john   q \r\n",
       [&] { return c.sysopFirst == "JOHN   Q"; }},
      {"SYSOPLAST is cut to 30", "SYSOPLAST " + std::string(40, 'a'),
       [&] { return c.sysopLast == std::string(30, 'A'); }},
      {"BBSNAME is cut to 70", "BBSNAME " + std::string(75, 'b'),
       [&] { return c.bbsName == std::string(70, 'B'); }},
      {"BBSNAME keeps a tab inside", "BBSNAME my\tboard", [&] { return c.bbsName == "MY\tBOARD"; }},
      {"BBSTYPE in lower case", "BBSTYPE doorsys", [&] { return c.bbsType == BbsType::DoorSys; }},
      {"BBSTYPE local", "BBSTYPE PCB14\r\nBBSTYPE local", [&] { return c.bbsType == BbsType::Local; }},
      {"BBSTYPE sysop", "BBSTYPE sysop", [&] { return c.bbsType == BbsType::Sysop; }},
      {"BBSTYPE RA110 also sets COLOR1", "BBSTYPE RA110",
       [&] { return c.bbsType == BbsType::Ra110 && c.color1; }},
      {"STATUS OFF", "STATUS OFF", [&] { return !c.statusOn; }},
      {"no IDLE: never", "QUIET", [&] { return c.idleMinutes == 0; }},
      {"IDLE in minutes", "idle 10", [&] { return c.idleMinutes == 10; }},
      {"BBSNAME says it was given", "BBSNAME x", [&] { return c.bbsNameSet; }},
      {"no BBSNAME: the default, not given", "QUIET", [&] { return !c.bbsNameSet && c.bbsName == "THE BBS"; }},
      {"STATUS ON after OFF", "STATUS OFF\r\nSTATUS on", [&] { return c.statusOn; }},
      {"INTERNAL turns the FOSSIL driver off", "INTERNAL", [&] { return !c.useFossil; }},
      {"43LINE asks for the tall screen", "43LINE", [&] { return c.tallScreen; }},
      {"SOUNDBLASTER is kept", "SOUNDBLASTER", [&] { return c.soundBlaster; }},
      {"a node is watched unless told not to", "QUIET",
       [&] { return c.watchOn && c.watchDir.empty(); }},
      {"WATCH OFF", "watch off", [&] { return !c.watchOn; }},
      {"WATCH ON after OFF", "WATCH OFF\r\nWATCH ON", [&] { return c.watchOn; }},
      {"WATCHDIR keeps its letter case and inner blanks", "watchdir  /run/Tolvo Nodes ",
       [&] { return c.watchDir == "/run/Tolvo Nodes"; }},
      {"WATCHDIR in DOS form", "WATCHDIR C:\\Bbs\\Watch", [&] { return c.watchDir == "C:\\Bbs\\Watch"; }},
      {"WATCHDIR is cut with its line at 255", "WATCHDIR /" + std::string(300, 'w'),
       [&] { return c.watchDir == "/" + std::string(245, 'w'); }},
      {"LINE STDIO in any case", "line stdio",
       [&] { return c.line.kind == LineKind::StandardIo; }},
      {"LINE FD n", "LINE FD 7",
       [&] { return c.line == LineSetting{LineKind::Descriptor, 7, ""}; }},
      {"LINE DEVICE keeps the path's letter case and inner blanks", "line device  /dev/Serial A \r\n",
       [&] { return c.line == LineSetting{LineKind::Device, -1, "/dev/Serial A"}; }},
      {"no LINE leaves it unset", "QUIET", [&] { return !c.line.kind.has_value(); }},
      {"TELNET OFF", "TELNET OFF", [&] { return c.telnet == false; }},
      {"TELNET on", "telnet on", [&] { return c.telnet == true; }},
      {"no TELNET leaves it to the line", "QUIET", [&] { return !c.telnet.has_value(); }},
      {"one node at a time unless told", "QUIET", [&] { return !c.multiNode; }},
      {"MULTINODE ON", "multinode on", [&] { return c.multiNode; }},
      {"MULTINODE OFF after ON", "MULTINODE ON\r\nMULTINODE OFF", [&] { return !c.multiNode; }},
      {"no CHARSET is code page 437", "QUIET", [&] { return c.charset == CharsetSetting::Cp437; }},
      {"CHARSET UTF8", "CHARSET UTF8", [&] { return c.charset == CharsetSetting::Utf8; }},
      {"CHARSET auto", "charset auto", [&] { return c.charset == CharsetSetting::Auto; }},
      {"no CLEAR leaves it to the door", "QUIET", [&] { return !c.clear.has_value(); }},
      {"CLEAR ANSI", "CLEAR ANSI", [&] { return c.clear == ClearSetting::Ansi; }},
      {"CLEAR ff after ANSI", "CLEAR ANSI\r\nclear ff", [&] { return c.clear == ClearSetting::FormFeed; }},
      {"CHARSET CP437 after UTF8", "CHARSET UTF8\r\nCHARSET Cp437",
       [&] { return c.charset == CharsetSetting::Cp437; }},
      {"CONSOLE keeps the path's letter case", "CONSOLE /dev/pts/Sysop",
       [&] { return c.console == "/dev/pts/Sysop"; }},
      {"CONSOLE none in any case", "console None", [&] { return c.console == "NONE"; }},
      {"the game's keys are ignored here", "TURNS 3\r\nBBSNAME=Mine\r\nANSBUL x",
       [&] { return c.bbsName == "THE BBS"; }},
      {"LOGFILE keeps the path as written", "LOGFILE  /var/log/Tolvo Node.log \r\n",
       [&] { return c.logPath == "/var/log/Tolvo Node.log"; }},
      {"LOGFILE in lower case, a DOS path", "logfile C:\\Logs\\tolvo.log",
       [&] { return c.logPath == "C:\\Logs\\tolvo.log"; }},
      {"LOGFILE OFF in any case: no log", "LOGFILE x.log\r\nLogFile off",
       [&] { return c.logPath.empty(); }},
      {"LOGFILE with no path keeps the default", "LOGFILE", [&] { return c.logPath == "tolvo.log"; }},
      {"LOGFILE is what the 255-character line holds", "LOGFILE " + std::string(300, 'l'),
       [&] { return c.logPath == std::string(255 - 8, 'l'); }},
  };
  for (const auto& tc : cases) {
    resetAllState();
    EXPECT_EQ(read(tc.file), 0) << tc.name;
    EXPECT_TRUE(tc.holds()) << tc.name;
  }
}

TEST_F(ControlFileTest, BbsTypeWords) {
  // Several words may share one type: QUICK reads as RBBS, and WC30 as DOORSYS. RA110 and RA200
  // stay apart, and of all these words RA110 alone switches COLOR1 on.
  const std::vector<std::pair<const char*, BbsType>> words = {
      {"LOCAL", BbsType::Local},     {"SYSOP", BbsType::Sysop},      {"PCB14", BbsType::PcBoard14},
      {"PCB12", BbsType::PcBoard12}, {"WWIV", BbsType::Wwiv},        {"QUICK", BbsType::Rbbs},
      {"RA200", BbsType::Ra200},     {"RA110", BbsType::Ra110},      {"RBBS", BbsType::Rbbs},
      {"PHOENIX", BbsType::Phoenix}, {"WILDCAT", BbsType::Wildcat},  {"DOORSYS", BbsType::DoorSys},
      {"SPITFIRE", BbsType::Spitfire}, {"2AM", BbsType::TwoAm},      {"WC30", BbsType::DoorSys},
      {"DOOR32", BbsType::Door32},
  };
  for (const auto& [word, type] : words) {
    resetAllState();
    ASSERT_EQ(read(std::string("BBSTYPE ") + word), 0) << word;
    EXPECT_EQ(doorConfig().bbsType, type) << word;
    EXPECT_EQ(doorConfig().color1, type == BbsType::Ra110) << word;
  }
}

TEST_F(ControlFileTest, NoRecognisedLineLeavesTheDefaults) {
  // These three values differ from the defaults, so the checks below show that readControlFile
  // itself restores the settings even when no line is recognised. The port goes from 9 back to 1
  // and the path is emptied; the debug flag is left as it was.
  caller().comPort = 9;
  doorConfig().debug = true;
  doorConfig().dropPath = "OLD\\";
  ASSERT_EQ(read("; nothing here\r\n\r\n   \r\nFOO BAR\r\n"), 0);
  const DoorConfig& c = doorConfig();
  EXPECT_EQ(c.bbsType, BbsType::Local);
  EXPECT_FALSE(c.noDirect);
  EXPECT_FALSE(c.quiet);
  EXPECT_TRUE(c.color);
  EXPECT_EQ(c.dropPath, "");
  EXPECT_EQ(c.sysopFirst, "THE");
  EXPECT_EQ(c.sysopLast, "SYSOP");
  EXPECT_EQ(c.bbsName, "THE BBS");
  EXPECT_TRUE(c.statusOn);
  EXPECT_EQ(c.maxTime, 999);
  EXPECT_TRUE(c.useFossil);
  EXPECT_EQ(c.statFore, 0);
  EXPECT_EQ(c.statBack, 7);
  EXPECT_FALSE(c.color1);
  EXPECT_FALSE(c.tallScreen);
  EXPECT_FALSE(c.soundBlaster);
  EXPECT_EQ(c.sbInt, 7);
  EXPECT_EQ(c.sbAddr, 544);
  EXPECT_EQ(c.lockedBaud, 0);
  EXPECT_EQ(c.logPath, "tolvo.log");
  EXPECT_TRUE(c.debug) << "the debug flag belongs to the start-up";
  EXPECT_EQ(caller().comPort, 1);
}

TEST_F(ControlFileTest, InvalidParameterEndsTheRunWithCodeZero) {
  // The list covers a missing value, an unknown word, a comma joined to the value, a word too
  // many, and numbers that are negative or past 65535. Each stands between QUIET and NODIRECT, so
  // the lines before it are read and those after it are not.
  for (const char* line : {"BBSTYPE QBBS", "BBSTYPE", "BBSTYPE LOCAL,", "STATUS", "STATUS YES",
                           "LINE", "LINE SERIAL", "LINE STDIO 1", "LINE FD", "LINE FD x",
                           "LINE FD -1", "LINE FD 65536", "LINE DEVICE", "TELNET", "TELNET YES",
                           "CHARSET", "CHARSET UTF-8", "MULTINODE", "MULTINODE YES", "CLEAR",
                           "CLEAR CLS", "bbstype qbbs"}) {
    resetAllState();
    fake.screen.setRows(25);
    // Bells and delays are compared with their counts before the read, so what earlier lines of
    // this loop added does not matter.
    unsigned bellsBefore = fake.screen.bells();
    size_t delaysBefore = fake.clock.delays().size();
    EXPECT_EQ(read(std::string("QUIET\r\n") + line + "\r\nNODIRECT\r\n"), 0) << line;
    // The text is 25 characters long with its last blank. Comparing that blank too shows that the
    // screen message ends there, without the file name and line that the report carries.
    EXPECT_EQ(row(1).substr(0, 25), "ERROR: Invalid parameter ") << line;
    // The screen keeps the bare line; the log and standard error say where.
    EXPECT_EQ(fake.console.reports,
              std::vector<std::string>{"ERROR: Invalid parameter (Tolvo1.CTL: " + std::string(line) + ")"});
    fake.console.reports.clear();
    EXPECT_EQ(fake.screen.bells() - bellsBefore, 4u) << line;
    // Must be an ASSERT: if no delay was made, calling back() on an empty list would be undefined
    // behaviour.
    ASSERT_EQ(fake.clock.delays().size(), delaysBefore + 1) << line;
    EXPECT_EQ(fake.clock.delays().back(), 2000) << line;
    EXPECT_FALSE(doorConfig().noDirect) << "nothing after the bad line is read: " << line;
  }
}

TEST_F(ControlFileTest, MissingFileEndsTheRunWithCodeZero) {
  fake.process.args = {"7"};
  EXPECT_EQ(runProgramMain([] { readControlFile("Tolvo7.CTL", kBbsFormats); }), 0);
  const std::string message = "ERROR: Configuration file, Tolvo7.CTL, is missing!";
  // One character more than the message is compared, so that text left over or added behind it on
  // the row would fail.
  EXPECT_EQ(row(1).substr(0, message.size() + 1), message + " ");
  EXPECT_EQ(fake.console.reports, std::vector<std::string>{message}) << "for standard error";
  EXPECT_EQ(fake.screen.bells(), 4u);
  EXPECT_EQ(fake.clock.delays(), std::vector<int>{2000});
}

TEST_F(ControlFileTest, TheFileNameIgnoresLetterCase) {
  // Stored in lower case but asked for as Tolvo1.CTL, as can happen on a Linux disk where the two
  // names differ.
  fake.files.files["tolvo1.ctl"] = "QUIET\n";
  fake.process.args = {"1"};
  readControlFile("Tolvo1.CTL", kBbsFormats);
  EXPECT_TRUE(doorConfig().quiet);
}

TEST_F(ControlFileTest, BinaryJunkAndHugeLinesAreHarmless) {
  // The fixed seed gives the same 65536 bytes in each run, so a failure can be repeated.
  std::mt19937 gen(7);
  std::string junk;
  for (int i = 0; i < 65536; ++i) {
    char ch = static_cast<char>(gen() & 0xFF);
    junk += ch == '\x1a' ? 'z' : ch;  // a Ctrl-Z would end the file early
  }
  // The CR before QUIET ends whatever line the junk left open; without it the keyword would be
  // glued to the last junk bytes and not be recognised.
  EXPECT_EQ(read(junk + "\rQUIET\r"), 0);
  EXPECT_TRUE(doorConfig().quiet);

  resetAllState();
  // The overlong line is cut, and its rest must be thrown away up to the line end instead of being
  // read as further lines. QUIET behind it shows that reading picks up again at the right place.
  EXPECT_EQ(read("BBSNAME " + std::string(100000, 'x') + "\r\nQUIET"), 0);
  EXPECT_EQ(doorConfig().bbsName, std::string(70, 'X'));
  EXPECT_TRUE(doorConfig().quiet);

  resetAllState();
  EXPECT_EQ(read(std::string(100000, ' ') + "\r\n" + std::string(100000, ';')), 0);
  EXPECT_EQ(doorConfig().bbsName, "THE BBS");
}

TEST_F(ControlFileTest, TheCommandLineOverridesTheFile) {
  // Each of the three settings has a rival switch in the words below, so a result taken from the
  // file would show that the command line was applied too early, or not at all.
  fake.files.files["Tolvo2.CTL"] = "BBSTYPE DOORSYS\r\nLOCKBAUD 19200\r\nBBSPATH c:\\bbs";
  fake.process.args = {"2", "/S", "/B9600", "/Pd:\\node2"};
  readControlFile("Tolvo2.CTL", kBbsFormats);
  EXPECT_EQ(doorConfig().bbsType, BbsType::Sysop);
  EXPECT_EQ(doorConfig().lockedBaud, 9600);
  EXPECT_EQ(doorConfig().dropPath, "D:\\NODE2\\");
}

// A locked speed past 16 bits is held as ever (115200 locks 49664), and the
// sysop is told so where errors go; the visit is no error for it.
TEST_F(ControlFileTest, ALockedSpeedPast16BitsIsSaid) {
  // The judgement falls on the last speed given, after file and command line have both been read:
  // /B115200 is reported although LOCKBAUD 38400 fits, and a later /B57600 takes the complaint
  // back. 65535 is the largest speed that fits; 115200 - 65536 leaves 49664. The message says
  // LOCKBAUD even when the speed came from /B.
  struct Case {
    const char* name;
    const char* control;
    std::vector<std::string> args;
    uint16_t locked;
    const char* said;  // nullptr: nothing
  } cases[] = {
      {"LOCKBAUD 115200", "LOCKBAUD 115200\r\n", {"1"}, 49664,
       "LOCKBAUD 115200 does not fit in 16 bits: the port is locked at 49664 (at most 65535)"},
      {"/B115200 over a LOCKBAUD that fits", "LOCKBAUD 38400\r\n", {"1", "/B115200"}, 49664,
       "LOCKBAUD 115200 does not fit in 16 bits: the port is locked at 49664 (at most 65535)"},
      {"LOCKBAUD 57600 fits", "LOCKBAUD 57600\r\n", {"1"}, 57600, nullptr},
      {"LOCKBAUD 65535 fits", "LOCKBAUD 65535\r\n", {"1"}, 65535, nullptr},
      {"/B115200 undone by /B57600", "", {"1", "/B115200", "/B57600"}, 57600, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAllState();
    // Reports and log are emptied by hand, so that a message from the case before cannot satisfy
    // or spoil this one.
    fake.console.reports.clear();
    fake.files.files.erase("tolvo.log");
    fake.files.files["Tolvo1.CTL"] = std::string("BBSTYPE DOORSYS\r\n") + c.control;
    fake.process.args = c.args;
    readControlFile("Tolvo1.CTL", kBbsFormats);
    EXPECT_EQ(doorConfig().lockedBaud, c.locked);
    std::vector<std::string> want;
    if (c.said) want.push_back(c.said);
    EXPECT_EQ(fake.console.reports, want);
    // Indexing creates an empty entry when no log was written, so a missing log reads as empty
    // text. For a silent case the search is for the bare word LOCKBAUD, which must not turn up in
    // any wording.
    const std::string& log = fake.files.files["tolvo.log"];
    EXPECT_EQ(log.find(c.said ? c.said : "LOCKBAUD") != std::string::npos, c.said != nullptr) << log;
    EXPECT_FALSE(errorLogged());
  }
}

}  // namespace
}  // namespace tolvo
