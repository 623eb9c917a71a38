#include "door/status.h"

#include <functional>
#include <string>
#include <vector>

#include "door/hotkeys.h"
#include "door/input.h"
#include "door/output.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

TEST(ElapsedOfTest, SpansOfTheSteadyClock) {
  struct Case {
    const char* name;
    int64_t ms;
    int32_t hours, minutes, seconds;
  } cases[] = {
      {"no time passed", 0, 0, 0, 0},
      {"a part of a second counts as none", 999, 0, 0, 0},
      {"seconds only", 20'400, 0, 0, 20},
      {"hours, minutes and seconds", 4'215'000, 1, 10, 15},
      {"a day and more stays in hours", 90'061'000, 25, 1, 1},
  };
  for (const Case& c : cases) {
    Elapsed e = elapsedOf(c.ms);
    EXPECT_EQ(e.hours, c.hours) << c.name;
    EXPECT_EQ(e.minutes, c.minutes) << c.name;
    EXPECT_EQ(e.seconds, c.seconds) << c.name;
  }
}

class StatusTest : public DoorTest {
 protected:
  StatusTest() { startedDoor(); }
  void startedDoor() {
    resetAllState();
    remoteAnsiCaller();
    caller().firstName = "JOHN";
    caller().lastName = "DOE";
    caller().node = 2;
    caller().baudRate = 2400;
    caller().timeLeft = 30;
    runtime().startMs = 0;  // the fake clock's start
    fake.screen.setWindow(1, 24);
    bindHotKeys();
  }
  std::string statusRow() const { return screenRow(fake.screen, 25); }
  std::string timeField() const { return statusRow().substr(71); }
};

TEST_F(StatusTest, TimeField) {
  struct Case {
    const char* name;
    std::function<void(FakeClock&)> setUp;
    std::vector<int64_t> ticksAtMs;  // the field is read after the last
    const char* field;               // columns 72 to 80
  } cases[] = {
      {"30 minutes show 29:60 at once", {}, {0}, "29:60    "},
      {"10 min 15 s later 19:45", {}, {615'000}, "19:45    "},
      {"a start before midnight counts across it", [](FakeClock& clock) { clock.setTime(23, 59, 30); },
       {75'000}, "28:45    "},
      // The wall clock stepped (an NTP step, the sysop's date) changes
      // nothing: the time runs on the steady clock.
      {"the wall clock stepped back 5 minutes",
       [](FakeClock& clock) { clock.at(30'000, [&clock] { clock.setTime(11, 55, 0); }); },
       {10'000, 40'000, 75'000}, "28:45    "},
      {"the wall clock stepped on an hour",
       [](FakeClock& clock) { clock.at(30'000, [&clock] { clock.setTime(13, 0, 0); }); },
       {10'000, 40'000, 75'000}, "28:45    "},
      {"a shorter value leaves no stray digit", [](FakeClock&) { caller().timeLeft = 11; },
       {50'000, 111'000}, "9:9      "},
      {"sysop time counts", [](FakeClock&) { runtime().timeAdjust = 4; }, {0}, "33:60    "},
  };
  for (const Case& c : cases) {
    startedDoor();
    fake.clock.setTime(12, 0, 0);
    fake.clock.advance(-fake.clock.monotonicMs());
    if (c.setUp) c.setUp(fake.clock);
    for (int64_t at : c.ticksAtMs) {
      fake.clock.advance(at - fake.clock.monotonicMs());
      statusTick();
    }
    EXPECT_EQ(timeField(), c.field) << c.name;
  }
}

TEST_F(StatusTest, NormalForm) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::string text;
  } cases[] = {
      {"a remote caller", [] {},
       " JOHN DOE \xB3 Tolvo v1.5 \xB3 Node2 \xB3 2400b \xB3 ALT-Help \xB3"},
      {"the name is cut to 23 characters",
       [] {
         caller().firstName = "ABCDEFGHIJKL";
         caller().lastName = "MNOPQRSTUVWXYZ";
       },
       " ABCDEFGHIJKL MNOPQRSTUV \xB3 Tolvo v1.5 \xB3 Node2 \xB3 2400b \xB3 ALT-Help \xB3"},
      {"a rate past 16 bits is shown whole", [] { caller().baudRate = 115200; },
       " JOHN DOE \xB3 Tolvo v1.5 \xB3 Node2 \xB3 115200b \xB3 ALT-Help \xB3"},
      {"a local caller", [] { caller().local = true; },
       " JOHN DOE \xB3 Tolvo v1.5 \xB3 Node2 \xB3 Local \xB3 ALT-Help \xB3"},
  };
  for (const Case& c : cases) {
    startedDoor();
    c.setUp();
    statusTick();
    // Pads the form up to the time field. The subtraction is unsigned, so an expected text must
    // not exceed 71 characters.
    EXPECT_EQ(statusRow().substr(0, 71), c.text + std::string(71 - c.text.size(), ' ')) << c.name;
  }
}

TEST_F(StatusTest, IsTheSysopsAloneAndLeavesTheOutputAsItWas) {
  fake.screen.gotoXY(5, 3);
  setLocalFore(12);
  statusTick();
  EXPECT_EQ(port.sent, "");
  for (int col = 1; col <= 80; ++col) ASSERT_EQ(fake.screen.cell(col, 25).attr, 0x70) << col;
  EXPECT_EQ(fake.screen.whereX(), 5);
  EXPECT_EQ(fake.screen.whereY(), 3);
  EXPECT_EQ(fake.screen.textAttr(), 0x0C);
  EXPECT_EQ(fake.screen.windowBottom(), 24);
  EXPECT_TRUE(fake.screen.cursorVisible());
  EXPECT_FALSE(runtime().statusRedraw);
}

TEST_F(StatusTest, OnlyTheTimeIsRedrawnAfterTheFirstTick) {
  statusTick();
  // Overwrites the O of JOHN; a second drawing of the form would put it back.
  fake.screen.setCell(3, 25, Cell{'#', 0x70});
  statusTick();
  EXPECT_EQ(fake.screen.cell(3, 25).ch, '#');
}

// With 1 minute granted and 60 seconds gone the minutes are 1 - 1 - 1 = -1, and with none granted
// they are -1 at once. Reaching -1 is what ends the visit.
TEST_F(StatusTest, TimeUpEndsTheVisit) {
  struct Case {
    const char* name;
    int16_t timeLeft;
    int64_t atMs;
    const char* field;
  } cases[] = {
      {"the last minute used up", 1, 60'000, "-1:60 (**"},
      {"no time granted ends at the first tick", 0, 0, "-1:60 (**"},
  };
  for (const Case& c : cases) {
    startedDoor();
    caller().timeLeft = c.timeLeft;
    fake.clock.advance(c.atMs);
    port.takeSent();
    EXPECT_EQ(runProgramMain(statusTick), 0) << c.name;
    EXPECT_EQ(port.takeSent(), "(*** Time limit exceeded ***)\r\n\r\n") << c.name;
    // Locally the message runs on from the time field, the whole screen
    // being the window, and scrolls the status row up with it.
    EXPECT_EQ(screenRow(fake.screen, 22).substr(71), c.field) << c.name;
    EXPECT_EQ(screenRow(fake.screen, 23).substr(0, 27), "* Time limit exceeded ***) ") << c.name;
    fake.clock.advance(-fake.clock.monotonicMs());
  }
}

// Once the door is done its last screen stays, without the status line;
// after a time-up the status frame is still open and row 25 holds the
// visit's last words, which stay.
TEST_F(StatusTest, TheStatusLineIsBlankedOnceTheDoorIsDone) {
  fake.screen.gotoXY(1, 10);
  fake.screen.write("The last screen");
  statusTick();
  ASSERT_NE(statusRow(), std::string(80, ' '));
  fake.screen.gotoXY(7, 12);
  clearStatusLine();
  EXPECT_EQ(statusRow(), std::string(80, ' '));
  for (int col = 1; col <= 80; ++col) ASSERT_EQ(fake.screen.cell(col, 25), Cell{}) << col;
  EXPECT_EQ(screenRow(fake.screen, 10).substr(0, 15), "The last screen");
  EXPECT_EQ(fake.screen.whereX(), 7);
  EXPECT_EQ(fake.screen.whereY(), 12);

  startedDoor();
  caller().timeLeft = 0;
  EXPECT_EQ(runProgramMain(statusTick), 0);
  fake.screen.write("Farewell");
  clearStatusLine();
  EXPECT_EQ(statusRow().substr(0, 8), "Farewell");
}

TEST_F(StatusTest, ATimeOutComesFromTheKeyWait) {
  caller().timeLeft = 2;
  // The key is due long after the 2 minutes are over, so the wait itself has to keep ticking and
  // stop at 120 seconds.
  port.receive("x", 300'000);
  EXPECT_EQ(runProgramMain([] { doorGetKey(); }), 0);
  EXPECT_EQ(fake.clock.monotonicMs(), 120'000);
  EXPECT_EQ(port.sent, "(*** Time limit exceeded ***)\r\n\r\n");
}

TEST_F(StatusTest, WithStatusOffNothingIsDrawnOrEnforced) {
  doorConfig().statusOn = false;
  caller().timeLeft = 0;
  port.receive("x", 5000);
  EXPECT_EQ(doorGetKey(), 'x');
  EXPECT_EQ(statusRow(), std::string(80, ' '));
}

TEST_F(StatusTest, HelpFormTogglesAndTheTimeReturnsOnTheNextTick) {
  // The literals are split because a hex escape takes in every hex digit after it: \xB3 followed
  // directly by the A of A=+Time would be read as one longer number.
  const std::string help =
      " ALT-Keys\xB3" "A=+Time\xB3" "S=-Time\xB3" "B=BootUser\xB3" "D=DOS\xB3" "C=Chat\xB3"
      "I=Info\xB3" "H=NormStat\xB3";
  ASSERT_EQ(help.size(), 68u);
  const std::string normal = " JOHN DOE \xB3 Tolvo v1.5 \xB3 Node2 \xB3 2400b \xB3 ALT-Help \xB3";
  fake.screen.gotoXY(7, 4);
  statusTick();
  // A toggle rewrites all 80 columns, so the time field stays blank until statusTick runs again.
  statusToggleHelp();
  EXPECT_EQ(statusRow(), help + std::string(80 - help.size(), ' '));
  EXPECT_TRUE(runtime().statusHelpShown);
  statusToggleHelp();
  EXPECT_EQ(statusRow(), normal + std::string(80 - normal.size(), ' '));
  EXPECT_FALSE(runtime().statusHelpShown);
  statusTick();
  EXPECT_EQ(timeField(), "29:60    ");
  EXPECT_EQ(fake.screen.whereX(), 7);
  EXPECT_EQ(fake.screen.whereY(), 4);
  EXPECT_EQ(port.sent, "");
}

}  // namespace
}  // namespace tolvo
