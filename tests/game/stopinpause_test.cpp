// A termination request or a lost carrier that comes during one of the
// door's pauses ends the visit when it comes, not when the pause is over.
#include <string>

#include "game/game.h"
#include "support/visitrig.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

// A remote caller John Smith on COM1, ready for a visit on fresh fakes.
struct Visit : VisitRig {
  explicit Visit(const std::string& graphics) {
    fake.process.args = {"1"};
    fake.files.files["Tolvo1.CTL"] = "BBSTYPE DOORSYS\r\nTURNS 1\r\n";
    const std::string lines[] = {"COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y",
                                 "john smith", "Town", "555", "555", "PASS", "100", "5",
                                 "01-01-26", "3600", "45", graphics};
    for (const std::string& l : lines) fake.files.files["DOOR.SYS"] += l + "\r\n";
  }
  bool showing(const std::string& start) {
    for (int row = 1; row <= fake.screen.rows(); ++row)
      if (screenRow(fake.screen, row).starts_with(start)) return true;
    return false;
  }
};

TEST(StopInAPause, EndsTheVisitWhenItComes) {
  struct Pause {
    const char* name;
    const char* graphics;
    void (*arrange)(Visit&);
    int64_t stopAt;     // within the pause
    const char* shown;  // the pause's own line, still on the screen
  } pauses[] = {
      {"the FOSSIL warning's second", "GR", [](Visit& v) { v.port.openResult = false; }, 300,
       "Fossil was not initialized properly!"},
      // A caller without ANSI who leaves at once.
      {"the two seconds of an error", "NG", [](Visit& v) { v.port.receive("q"); }, 500,
       "ERROR: Non-ANSi User Exiting Now"},
      {"the system information screen's quarter second", "GR",
       [](Visit& v) { v.fake.keyboard.pressExtended(scan::altLetter('I'), 1000); }, 1100,
       "        User: JOHN SMITH"},
  };
  struct Stop {
    const char* name;
    bool carrier;
    const char* farewell;
  } stops[] = {
      {"SIGTERM", false, "Stopped by signal 15, returning to BBS."},
      {"lost carrier", true, "Carrier Dropped, returning to BBS."},
  };
  for (const Pause& pause : pauses) {
    for (const Stop& stop : stops) {
      const std::string what = std::string(pause.name) + ", " + stop.name;
      Visit v(pause.graphics);
      pause.arrange(v);
      v.port.dropCarrierAt(stop.carrier ? pause.stopAt : 3'600'000);
      if (!stop.carrier) v.fake.process.signalAt(StopRequest::Terminate, pause.stopAt);
      EXPECT_EQ(runProgramMain(gameMain), 0) << what;
      EXPECT_EQ(v.fake.clock.monotonicMs(), pause.stopAt) << what;
      EXPECT_TRUE(v.showing(pause.shown)) << what;
      // The error ends the run itself; the others end it the way a key read
      // would have.
      if (std::string(pause.shown).starts_with("ERROR")) {
        EXPECT_FALSE(v.showing(stop.farewell)) << what;
      } else {
        EXPECT_TRUE(v.showing(stop.farewell)) << what;
      }
      EXPECT_FALSE(v.fake.files.exists("tolvouse.flg")) << what;
    }
  }
}

}  // namespace
}  // namespace tolvo
