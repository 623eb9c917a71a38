// The standings' web page (HTMLBUL) in a real browser: the real program
// plays a game in tmux with a score file of hostile names, and headless
// Chromium loads the page it wrote, at a phone's width, for its text and a
// screenshot.
#include <time.h>

#include <cstdint>
#include <map>
#include <set>

#include "e2e/tmux.h"
#include "game/game.h"

namespace tolvo::e2e {
namespace {

// Plays one short game through the real program, then inspects the HTML page that the game leaves
// in the node's directory. A harness page holds that page in an iframe, its script lists what the
// browser made of it, and the test reads the list back out of Chromium's DOM dump. The fixture
// supplies the seeded score file and the browser command; the control file and scores have to be
// in place before the program starts. Two last browser runs take screenshots, judged by their
// dimensions and file sizes.
constexpr int kPhoneWidth = 360, kPhoneHeight = 640;

// The harness reads the page through an iframe of a phone's size and writes
// what it found as "key=value" lines; the page itself has no script.
constexpr const char* kHarness = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body style="margin:0">
<iframe id="page" src="tolvo.html" style="width:360px;height:640px;border:0"></iframe>
<pre id="out"></pre>
<script>
window.onload = function () {
  var d = document.getElementById('page').contentDocument;
  var tags = {};
  d.querySelectorAll('*').forEach(function (e) { tags[e.tagName.toLowerCase()] = 1; });
  var lines = [
    'charset=' + d.characterSet,
    'viewport=' + (d.querySelector('meta[name=viewport]') || {content: ''}).content,
    'tags=' + Object.keys(tags).sort().join(' '),
    'overflow=' + (d.documentElement.scrollWidth - d.documentElement.clientWidth),
    'rows=' + d.querySelectorAll('tbody tr').length,
  ];
  d.querySelectorAll('td.name').forEach(function (e) { lines.push('name=' + e.textContent); });
  d.body.innerText.split('\n').forEach(function (t) { lines.push('text=' + t); });
  document.getElementById('out').textContent = lines.join('\n');
};
</script></body></html>
)";

// Text nodes as --dump-dom serialises them, back to their characters.
std::string unescaped(std::string s) {
  // The ampersand comes last so that escaped text isn't decoded twice: "&amp;lt;" has no match for
  // "&lt;" and ends as the literal "&lt;". With the ampersand first it would end as "<".
  const std::pair<std::string, std::string> refs[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", "\u00A0"}, {"&amp;", "&"}};
  for (const auto& [ref, ch] : refs)
    for (size_t at; (at = s.find(ref)) != std::string::npos;) s.replace(at, ref.size(), ch);
  return s;
}

// A PNG's width and height, from its header.
std::pair<uint32_t, uint32_t> pngSize(const fs::path& file) {
  // The signature takes 8 bytes, and the header chunk's length and type 8 more, so the width
  // starts at byte 16, the height at 20, and 24 bytes are enough.
  std::ifstream in(file, std::ios::binary);
  std::string head(24, '\0');
  in.read(head.data(), 24);
  // A missing or short file fails the read and gives {0, 0}, which can't match the phone's size.
  // The comparison starts at 1 because the signature's first byte isn't a letter.
  if (!in || head.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    // The most significant byte comes first: 00 00 02 80 gives 0x280, which is 640. Without the
    // cast, 0x80 would be sign-extended where char is signed and fill the upper bits with ones.
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(head[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

class BrowserWebPage : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    // A skip or fatal failure in the base SetUp only leaves that function, so it has to be tested
    // for here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "chromium is not installed (apt-get install chromium): the page was not "
                      "loaded in a browser";
  }

  // Headless Chromium on a file of the node, with a profile of its own.
  std::string chromium(const std::string& what, const std::string& file) {
    fs::path profile = dir_ / ("profile-" + std::to_string(++profiles_));
    // Chromium won't start as root with its sandbox on, hence the switch for user 0. Its messages
    // are appended to chromium.log, which keeps them out of the DOM text and lets a missing
    // screenshot be explained.
    std::string command = "timeout 120 chromium --headless --disable-gpu --disable-quic "
                          "--no-first-run --disable-background-networking "
                          "--disable-component-update --disable-sync --hide-scrollbars "
                          "--user-data-dir=" + profile.string() + " --window-size=" +
                          std::to_string(kPhoneWidth) + "," + std::to_string(kPhoneHeight) + " " +
                          (geteuid() == 0 ? "--no-sandbox " : "") + what + " 'file://" +
                          (dir_ / file).string() + "' 2>>" + (dir_ / "chromium.log").string();
    return run(command);
  }

  // This month's score file, the best and last month's winner among
  // names that would be markup or control if written as they are.
  void writeScores() {
    time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    const std::string today = dateText({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
    // Position counts: the first record is the all-time best and the second last month's winner,
    // with this month's scores after them. Bytes 8E and E1 are code page 437, which the page must
    // show as U+00C4 and U+00DF.
    std::vector<ScoreRecord> recs = {newScoreRecord("<B>BOLD</B> & \"CO\"", today),
                                     newScoreRecord("J\x8ERGEN \xE1", today)};
    recs[0].score = 30000;
    recs[1].score = 1234;
    const char* month[] = {"<SCRIPT>ALERT(1)</SCRIPT>", "ESC\x1B[2J BELL\x07", kLongName};
    for (const char* name : month) {
      recs.push_back(newScoreRecord(name, today));
      recs.back().score = 500;
      recs.back().turns = 1;
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program is started.
    std::ofstream(dir_ / "tolvo.dat", std::ios::binary) << encodeScores(recs);
  }

  // One unbroken run of a wide letter, with no blank to wrap at, to push the table past the
  // phone's width if the page lets it.
  static constexpr const char* kLongName = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
  int profiles_ = 0;
};

TEST_F(BrowserWebPage, TheRealProgramsPageReadsRightOnAPhone) {
  writeControlFile(1, "HTMLBUL tolvo.html\r\n");
  writeScores();
  start(25);
  // Each key waits for its prompt, so none is sent to a screen that isn't ready for it.
  ASSERT_TRUE(waitForText("Please enter your name below"));
  type("Jane <i>Doe");
  keys("Enter");
  ASSERT_TRUE(waitFor(1, 22, "Press S to see the current Scores or ENTER to start playing Tolvo:"));
  keys("Enter");
  ASSERT_TRUE(waitFor(21, 24, "Quit, PickNewCard or ENTER to Begin:"));
  keys("Enter");
  ASSERT_TRUE(waitFor(29, 9, "BALL PICKED IS: "));
  keys("q");
  ASSERT_TRUE(waitFor(25, 24, "Press ENTER to view Scores:"));
  keys("Enter");
  ASSERT_TRUE(waitForText("Press ENTER to return to The Demo Board:"));
  keys("Enter");
  // The page is read only after the program has ended, so it can't be caught half written.
  ASSERT_EQ(waitForFile("exit.txt"), "0");
  ASSERT_TRUE(fs::is_regular_file(dir_ / "tolvo.html"));

  std::ofstream(dir_ / "harness.html") << kHarness;
  // Chromium treats file: pages as separate origins, so without the file access switch the harness
  // couldn't reach into the iframe. The virtual time budget lets the load handler run before the
  // dump.
  std::string dom = chromium("--allow-file-access-from-files --virtual-time-budget=10000 --dump-dom",
                             "harness.html");
  // The first closing tag is the right one: a "<" within the output is escaped in the dump, so no
  // name can end the block early.
  size_t from = dom.find("<pre id=\"out\">"), to = dom.find("</pre>");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << dom;
  std::multimap<std::string, std::string> found;
  std::istringstream in(unescaped(dom.substr(from + 14, to - from - 14)));
  // Only the first "=" splits a line, so "viewport=width=device-width, initial-scale=1" keeps its
  // later ones in the value. The multimap holds repeated keys, such as name and text, in the order
  // they were read.
  for (std::string line; std::getline(in, line);)
    if (size_t eq = line.find('='); eq != std::string::npos)
      found.emplace(line.substr(0, eq), line.substr(eq + 1));
  auto one = [&](const std::string& key) {
    auto it = found.find(key);
    return it == found.end() ? std::string("(none)") : it->second;
  };
  auto all = [&](const std::string& key) {
    std::vector<std::string> values;
    for (auto [it, end] = found.equal_range(key); it != end; ++it) values.push_back(it->second);
    return values;
  };

  EXPECT_EQ(one("charset"), "UTF-8");
  EXPECT_EQ(one("viewport"), "width=device-width, initial-scale=1");
  // Only the page's own elements: no name became markup.
  EXPECT_EQ(one("tags"), "body h1 h2 head html meta p span style table tbody td th thead title tr");
  EXPECT_LE(std::stoi(one("overflow")), 0) << "wider than a phone of " << kPhoneWidth << " px";
  // Three seeded scores of this month and the game just played; the two leading records aren't in
  // the table.
  EXPECT_EQ(one("rows"), "4");
  const std::vector<std::string> text = all("text");
  for (const std::string& line : {std::string("Tolvo standings"),
                                  std::string("The all time top Bingo score is:"),
                                  std::string("<B>BOLD</B> & \"CO\" with a score of 30,000 on "),
                                  std::string("Last Months Top Bingo score was:"),
                                  std::string("J\u00C4RGEN \u00DF with a score of 1,234 on "),
                                  std::string("This months scores are:")}) {
    bool shown = false;
    // Matching at position 0 only makes each expected line a prefix, which leaves the date after
    // "on " unchecked.
    for (const std::string& t : text) shown = shown || t.rfind(line, 0) == 0;
    EXPECT_TRUE(shown) << line << "\n" << dom;
  }
  // A set, because the seeded scores tie at 500 and their order isn't under test. Control
  // characters are expected as blanks, and the typed name in capitals.
  std::set<std::string> names;
  for (const std::string& name : all("name")) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"<SCRIPT>ALERT(1)</SCRIPT>", "ESC [2J BELL ", kLongName,
                                          "JANE <I>DOE"}))
      << dom;

  // A screenshot at the phone's size, beside one of an empty page.
  std::ofstream(dir_ / "empty.html") << "<!DOCTYPE html><html><body></body></html>";
  chromium("--screenshot=" + (dir_ / "page.png").string(), "tolvo.html");
  chromium("--screenshot=" + (dir_ / "empty.png").string(), "empty.html");
  ASSERT_TRUE(fs::exists(dir_ / "page.png")) << run("cat " + (dir_ / "chromium.log").string());
  EXPECT_EQ(pngSize(dir_ / "page.png"),
            std::make_pair(static_cast<uint32_t>(kPhoneWidth), static_cast<uint32_t>(kPhoneHeight)));
  EXPECT_GT(fs::file_size(dir_ / "page.png"), 4 * fs::file_size(dir_ / "empty.png"))
      << "the page drew little more than an empty one";
}

}  // namespace
}  // namespace tolvo::e2e
