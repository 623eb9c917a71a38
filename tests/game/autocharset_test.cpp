// CHARSET AUTO through either driver on the emulated PC: the door asks the
// caller's terminal before the title and goes on as it answered, a key typed
// during the wait still reaches the game, and a hang-up during the wait ends
// the visit as a hang-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/driverport.h"
#include "drivervisit.h"
#include "game/game.h"
#include "game/programstate.h"
#include "platform/line/charset.h"
#include "support/fakes/fakes.h"
#include "support/fakes/fakeserial.h"

namespace tolvo {
namespace {

class AutoCharset : public DriverVisit {
 protected:
  AutoCharset() : DriverVisit("CHARSET AUTO\r\n") {}
  const std::string& log() { return fake.files.files["tolvo.log"]; }
};

TEST_P(AutoCharset, TheDoorAsksBeforeTheTitleAndGoesOnAsTheTerminalAnswered) {
  struct Case {
    const char* name;
    const char* reply;  // at 320 ms; none: the terminal never answers
    Charset charset;
    const char* logged;
    int64_t titleAt;
    bool ansiClear;  // the screen cleared with ESC[2J ESC[H, not a form feed
  } cases[] = {
      {"a UTF-8 terminal", "\x1b[1;1R\x1b[1;2R", Charset::Utf8,
       "charset: UTF8 (the terminal answered column 2)", 320, false},
      {"a code page 437 terminal", "\x1b[1;1R\x1b[1;4R", Charset::Cp437,
       "charset: CP437 (the terminal answered column 4)", 320, false},
      {"code page 437 through a BBS that passes the form feed to an xterm", "\x1b[5;1R\x1b[5;4R",
       Charset::Cp437, "charset: CP437 (the terminal answered column 4)", 320, true},
      {"a terminal that never answers", nullptr, Charset::Cp437,
       "charset: CP437 (no answer in 1.5 s)", 1500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAllState();
    resetSerialState();
    fake.files.files.erase("tolvo.dat");  // the day's one turn again
    FakeHostLink link(fake.clock);
    SerialSeams onLink(fake, {&link, nullptr, nullptr, nullptr});
    const int64_t start = fake.clock.monotonicMs();
    int64_t titleAt = -1;
    link.onPoll = [&] {
      if (titleAt < 0 && link.written.find("Press") != std::string::npos)
        titleAt = fake.clock.monotonicMs() - start;
    };
    // The sysop's key makes the door nap rather than wait; the caller's
    // ENTER takes the title, both typed while the door waits.
    fake.keyboard.type("x", start + 50);
    link.receive("\r", start + 100);
    if (c.reply) link.receive(c.reply, start + 320);
    link.receive("q", start + 20'000);  // at the begin prompt
    link.dropCarrierAt(start + 60'000);
    EXPECT_EQ(runProgramMain(gameMain), 0);

    const std::string question(CharsetProbe::question()), erase(CharsetProbe::erase());
    EXPECT_EQ(link.written.substr(0, question.size() + erase.size()), question + erase)
        << "asked before anything else is sent";
    EXPECT_EQ(link.charsets, std::vector<Charset>{c.charset});
    const std::string after = link.written.substr(question.size() + erase.size());
    EXPECT_EQ(after.find('\f') != std::string::npos, !c.ansiClear);
    EXPECT_EQ(after.find("\x1b[2J\x1b[H") != std::string::npos, c.ansiClear);
    EXPECT_GE(titleAt, c.titleAt);
    EXPECT_LT(titleAt, c.titleAt + 100);
    EXPECT_NE(link.written.find("ENTER\x1b[1;32m to Begin:"), std::string::npos)
        << "the ENTER typed during the wait took the caller past the title";
    size_t started = log().rfind("start: JOHN SMITH");
    ASSERT_NE(started, std::string::npos) << log();
    EXPECT_NE(log().find(c.logged, started), std::string::npos) << log();
  }
}

TEST_P(AutoCharset, AHangUpDuringTheWaitEndsTheVisitAsAHangUp) {
  com1.dropCarrierAt(700);
  EXPECT_EQ(runProgramMain(gameMain), 0);
  EXPECT_EQ(fake.clock.monotonicMs(), 700);
  EXPECT_EQ(com1.written.find("Press"), std::string::npos) << "no title for a caller who went";
  EXPECT_NE(log().find("end: carrier lost"), std::string::npos) << log();
}

INSTANTIATE_TEST_SUITE_P(Drivers, AutoCharset, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Fossil" : "Internal"; });

}  // namespace
}  // namespace tolvo
