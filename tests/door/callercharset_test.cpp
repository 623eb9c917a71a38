#include "door/callercharset.h"

#include <string>
#include <vector>

#include "door/hotkeys.h"
#include "door/input.h"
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
    fake.clock.advance(10'000);
    link.poll();
    std::string keys;
    for (uint8_t b = 0; link.readByte(b);) keys += static_cast<char>(b);
    return keys;
  }
  const std::string question{CharsetProbe::question()};
  const std::string erase{CharsetProbe::erase()};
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
  size_t replyEnd;  // offset just past the reply; 0 for none
  Charset charset;
  const char* reason;
  std::string keys;  // what the game gets, in order
};

const Answer kAnswers[] = {
    {"a UTF-8 terminal answers column 2", "\x1b[1;2R", 120, 6, Charset::Utf8,
     "the terminal answered column 2", ""},
    {"a code page 437 terminal answers column 4", "\x1b[12;4R", 80, 7, Charset::Cp437,
     "the terminal answered column 4", ""},
    {"keys typed around the reply are kept in order", "a\x1b[1;2Rb\r", 50, 7, Charset::Utf8,
     "the terminal answered column 2", "ab\r"},
    {"a cursor key is no reply", "\x1b[A", 100, 0, Charset::Cp437, "no answer in 1.5 s",
     "\x1b[A"},
    {"a reply cut off by the end of the wait is the game's", "\x1b[1;2", 1400, 0, Charset::Cp437,
     "no answer in 1.5 s", "\x1b[1;2"},
};

TEST_F(AskTerminal, TheAnswerDecidesAndTheReplyNeverReachesTheGame) {
  for (const Answer& a : kAnswers) {
    for (size_t split = 0; split < a.input.size(); ++split) {
      SCOPED_TRACE(std::string(a.name) + (split ? ", split at " + std::to_string(split) : ""));
      resetAllState();
      remoteAnsiCaller();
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
  link.receive("\x1b[1;2R", 700);
  EXPECT_EQ(askTerminal(link).charset, Charset::Utf8);
  EXPECT_EQ(fake.clock.monotonicMs(), 700);
  EXPECT_LE(fake.clock.delays().size() + fake.clock.waits(), 20u);
  EXPECT_TRUE(fake.keyboard.keyWaiting()) << "the sysop's key is left for the door";
}

TEST_F(AskTerminal, ASignalDuringTheWaitEndsTheRunAsAtAKeyRead) {
  fake.process.signalAt(StopRequest::Terminate, 300);
  link.receive("k", 100);
  EXPECT_EQ(runProgramMain([&] { askTerminal(link); }), 0);
  EXPECT_EQ(fake.clock.monotonicMs(), 300);
  EXPECT_EQ(runtime().endReason, DoorEnd::Signal);
  EXPECT_EQ(link.written, question + erase) << "the question is blanked before the end";
}

TEST_F(AskTerminal, OnlyAutoAsksAndAltIShowsTheChoice) {
  struct Case {
    CharsetSetting setting;
    bool local;
    const char* shown;
    bool asked;
  } cases[] = {
      {CharsetSetting::Auto, true, "CP437 (local)", false},
      {CharsetSetting::Cp437, false, "CP437 (as set)", false},
      {CharsetSetting::Utf8, false, "UTF8 (as set)", false},
      {CharsetSetting::Auto, false, "UTF8 (the terminal answered column 2)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    resetAllState();
    remoteAnsiCaller();
    caller().comPort = 1;
    caller().local = c.local;
    doorConfig().charset = c.setting;
    link.rawWrites.clear();
    link.receive("\x1b[1;2R");
    settleCallerCharset();
    EXPECT_EQ(!link.rawWrites.empty(), c.asked);
    keysForTheGame();
    EXPECT_EQ(callerCharsetShown(), c.shown);
    // Logged for every caller, the default too; not when only the console plays.
    fake.files.files.erase("tolvo.log");
    logCallerCharset();
    bool logged = !c.local;
    EXPECT_EQ(fake.files.files["tolvo.log"].find(std::string("charset: ") + c.shown + "\n") !=
                  std::string::npos,
              logged)
        << fake.files.files["tolvo.log"];
  }
  // Alt-I: the line after the screen's own.
  bindHotKeys();
  fake.screen.setWindow(1, 24);
  fake.screen.gotoXY(1, 1);
  hotSystemInfo();
  const std::string line = "Charset.....: UTF8 (the terminal answered column 2)";
  EXPECT_EQ(screenRow(fake.screen, 20), line + std::string(80 - line.size(), ' '));
}

}  // namespace
}  // namespace tolvo
