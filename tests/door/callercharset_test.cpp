/*
 * Plays the caller's terminal on a fake link and checks what the door concludes about its
 * character set and its form feed. askTerminal sends a question, waits for two cursor position
 * replies, blanks the question and passes the charset to the link; bytes that are not replies stay
 * readable for the game. settleCallerCharset goes by the settings in deciding whether to ask at
 * all, and the log, the Alt-I screen and doorClrScr must agree with the result. Replies and waits
 * are timed on the fake clock.
 */
#include "door/callercharset.h"

#include <string>
#include <vector>

#include "door/hotkeys.h"
#include "door/input.h"
#include "door/output.h"
#include "support/doortest.h"
#include "support/fakes/fakeserial.h"

namespace tolvo {
namespace {

using namespace std::string_literals;

class AskTerminal : public DoorTest {
 protected:
  AskTerminal() {
    remoteAnsiCaller();
    caller().comPort = 1;
    link.open();
  }
  // Everything the link gives the door from now on, once all has arrived.
  std::string keysForTheGame() {
    // Far beyond the reply wait of 1.5 s, so that bytes scheduled for later have come too.
    fake.clock.advance(10'000);
    link.poll();
    std::string keys;
    for (uint8_t b = 0; link.readByte(b);) keys += static_cast<char>(b);
    return keys;
  }
  const std::string question{CharsetProbe::question()};
  const std::string erase{CharsetProbe::erase()};
  // Declared before serial, which is given its address, and so destroyed after it.
  FakeHostLink link{fake.clock};
  SerialSeams serial{fake, {&link, nullptr, nullptr, nullptr}};
};

// What the caller's side sends from a given time, and what comes of it.
// Each case runs whole and split at every byte boundary, the rest coming
// 200 ms after the first piece.
struct Answer {
  const char* name;
  std::string input;
  int64_t at;
  // Two replies of 6 bytes end at 12, with one typed key before them at 13. Bytes after this
  // offset do not hold up the answer.
  size_t replyEnd;  // offset just past the second reply; 0 for none
  // Column 2 means the character took one cell, which makes it UTF-8; column 4 means its bytes
  // were shown as three glyphs.
  Charset charset;
  const char* reason;
  // Settled by the first reply alone: row 1 is a clear, a lower row is not, and with no reply it
  // counts as a clear.
  bool formFeedClears;
  const char* clearReason;
  std::string keys;  // what the game gets, in order
};

// Each terminal answers the form feed's request (its row), then the
// character's (its column).
const Answer kAnswers[] = {
    {"a UTF-8 terminal on which the form feed cleared", "\x1b[1;1R\x1b[1;2R", 120, 12, Charset::Utf8,
     "the terminal answered column 2", true, "a form feed left the cursor on row 1", ""},
    {"code page 437 behind a BBS that passes the form feed to an xterm", "\x1b[12;1R\x1b[12;4R", 80,
     14, Charset::Cp437, "the terminal answered column 4", false,
     "a form feed left the cursor on row 12", ""},
    {"keys typed around the replies are kept in order", "a\x1b[1;1R\x1b[1;2Rb\r", 50, 13,
     Charset::Utf8, "the terminal answered column 2", true, "a form feed left the cursor on row 1",
     "ab\r"},
    {"a cursor key is no reply", "\x1b[A", 100, 0, Charset::Cp437, "no answer in 1.5 s", true,
     "no answer in 1.5 s", "\x1b[A"},
    {"a reply cut off by the end of the wait is the game's", "\x1b[1;2", 1400, 0, Charset::Cp437,
     "no answer in 1.5 s", true, "no answer in 1.5 s", "\x1b[1;2"},
    {"only the form feed's request answered", "\x1b[3;1R", 100, 0, Charset::Cp437,
     "no answer in 1.5 s", false, "a form feed left the cursor on row 3", ""},
};

TEST_F(AskTerminal, TheAnswerDecidesAndTheReplyNeverReachesTheGame) {
  for (const Answer& a : kAnswers) {
    for (size_t split = 0; split < a.input.size(); ++split) {
      SCOPED_TRACE(std::string(a.name) + (split ? ", split at " + std::to_string(split) : ""));
      resetAllState();
      remoteAnsiCaller();
      // A new link, so its records hold this run only. The clock is not set back between runs,
      // which is why times are measured from start.
      FakeHostLink fresh(fake.clock);
      SerialSeams onFresh(fake, {&fresh, nullptr, nullptr, nullptr});
      fresh.open();
      const int64_t start = fake.clock.monotonicMs();
      const int64_t rest = split ? a.at + 200 : a.at;
      fresh.receive(a.input.substr(0, split ? split : a.input.size()), start + a.at);
      if (split) fresh.receive(a.input.substr(split), start + rest);

      CharsetChoice choice = askTerminal(fresh);
      EXPECT_EQ(choice.charset, a.charset);
      EXPECT_EQ(choice.reason, a.reason);
      EXPECT_EQ(choice.formFeedClears, a.formFeedClears);
      EXPECT_EQ(choice.clearReason, a.clearReason);
      // Without a second reply the whole wait passes. With one, the wait ends when its last byte
      // arrives: for replies ending at 13 and sent at 50 ms, a split at 5 ends it at 250, a split
      // at 14 still at 50, since only a key is late.
      int64_t endsAt = a.replyEnd == 0 ? CharsetProbe::kReplyWaitMs
                       : split && split < a.replyEnd ? rest
                                                     : a.at;
      EXPECT_EQ(fake.clock.monotonicMs() - start, endsAt);
      EXPECT_EQ(fresh.rawWrites, (std::vector<std::string>{question, erase}));
      EXPECT_EQ(fresh.written, question + erase) << "nothing else goes to the caller";
      EXPECT_EQ(fresh.charsets, std::vector<Charset>{a.charset});
      EXPECT_EQ(fresh.dropsLateReplies, a.replyEnd == 0) << "a late reply is dropped when none came";
      fake.clock.advance(10'000);
      fresh.poll();
      std::string keys;
      for (uint8_t b = 0; fresh.readByte(b);) keys += static_cast<char>(b);
      EXPECT_EQ(keys, a.keys);
    }
  }
}

TEST_F(AskTerminal, ASysopsKeyWaitingDoesNotMakeTheWaitSpin) {
  fake.keyboard.type("x");
  link.receive("\x1b[1;1R\x1b[1;2R", 700);
  EXPECT_EQ(askTerminal(link).charset, Charset::Utf8);
  EXPECT_EQ(fake.clock.monotonicMs(), 700);
  // A wait that returned at once for the sysop's key would go round without time passing; the
  // limit on delays and waits catches that.
  EXPECT_LE(fake.clock.delays().size() + fake.clock.waits(), 20u);
  EXPECT_TRUE(fake.keyboard.keyWaiting()) << "the sysop's key is left for the door";
}

// The key at 100 ms does not end the wait; the signal at 300 does, long before the 1.5 s are over.
TEST_F(AskTerminal, ASignalDuringTheWaitEndsTheRunAsAtAKeyRead) {
  fake.process.signalAt(StopRequest::Terminate, 300);
  link.receive("k", 100);
  EXPECT_EQ(runProgramMain([&] { askTerminal(link); }), 0);
  EXPECT_EQ(fake.clock.monotonicMs(), 300);
  EXPECT_EQ(runtime().endReason, DoorEnd::Signal);
  EXPECT_EQ(link.written, question + erase) << "the question is blanked before the end";
}

// How the screen is cleared: CLEAR's setting, else AUTO's answer to the
// form feed, else a form feed.
TEST_F(AskTerminal, OnlyAutoAsksAndAltIShowsTheChoice) {
  struct Case {
    CharsetSetting setting;
    // Empty means not set, so the terminal's answer or the default decides.
    std::optional<ClearSetting> clear;
    bool local;
    const char* replies;
    const char* shown;
    const char* clearShown;  // "" for a local run
    bool asked;
    bool clearLogged;
  } cases[] = {
      {CharsetSetting::Auto, {}, true, "", "CP437 (local)", "", false, false},
      {CharsetSetting::Cp437, {}, false, "", "CP437 (as set)", "form feed (as set)", false, false},
      {CharsetSetting::Utf8, {}, false, "", "UTF8 (as set)", "form feed (as set)", false, false},
      {CharsetSetting::Cp437, ClearSetting::Ansi, false, "", "CP437 (as set)", "ESC[2J ESC[H (as set)",
       false, true},
      {CharsetSetting::Auto, {}, false, "\x1b[1;1R\x1b[1;2R", "UTF8 (the terminal answered column 2)",
       "form feed (a form feed left the cursor on row 1)", true, true},
      {CharsetSetting::Auto, {}, false, "\x1b[6;1R\x1b[6;4R", "CP437 (the terminal answered column 4)",
       "ESC[2J ESC[H (a form feed left the cursor on row 6)", true, true},
      {CharsetSetting::Auto, ClearSetting::FormFeed, false, "\x1b[6;1R\x1b[6;4R",
       "CP437 (the terminal answered column 4)", "form feed (as set)", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shown) + ", " + c.clearShown);
    resetAllState();
    remoteAnsiCaller();
    caller().comPort = 1;
    caller().local = c.local;
    doorConfig().charset = c.setting;
    doorConfig().clear = c.clear;
    // The link serves all the cases, so an earlier question would otherwise count as asked.
    link.rawWrites.clear();
    link.receive(c.replies);
    settleCallerCharset();
    EXPECT_EQ(!link.rawWrites.empty(), c.asked);
    keysForTheGame();
    EXPECT_EQ(callerCharsetShown(), c.shown);
    EXPECT_EQ(callerClearShown(), c.clearShown);
    // Logged for every caller, the default too; not when only the console
    // plays.  The clear screen when it is not the plain default.
    fake.files.files.erase("tolvo.log");
    // Starts with the log removed, so a line from an earlier case cannot match.
    logCallerCharset();
    const std::string& log = fake.files.files["tolvo.log"];
    EXPECT_EQ(log.find(std::string("charset: ") + c.shown + "\n") != std::string::npos, !c.local)
        << log;
    EXPECT_EQ(log.find(std::string("clear screen: ") + c.clearShown + "\n") != std::string::npos,
              c.clearLogged)
        << log;
    // Drops what was sent before, so only the clear is compared.
    port.takeSent();
    doorClrScr();
    bool ansi = std::string(c.clearShown).starts_with("ESC");
    EXPECT_EQ(port.takeSent(), c.local ? "" : ansi ? "\x1b[2J\x1b[H" : "\f");
  }
  // Alt-I: the lines after the screen's own.
  bindHotKeys();
  fake.screen.setWindow(1, 24);
  fake.screen.gotoXY(1, 1);
  hotSystemInfo();
  // The expected values are those of the last case in the table, whose state is still in place;
  // adding a case after it or moving it changes what has to stand here.
  const std::string line = "Charset.....: CP437 (the terminal answered column 4)";
  // Padded to 80 columns, so leftovers to the right fail too.
  EXPECT_EQ(screenRow(fake.screen, 20), line + std::string(80 - line.size(), ' '));
  const std::string clear = "Clear.......: form feed (as set)";
  EXPECT_EQ(screenRow(fake.screen, 21), clear + std::string(80 - clear.size(), ' '));
}

}  // namespace
}  // namespace tolvo
