/*
 * Checks the log's line format on its own, then the log as a running program uses it, on the
 * fixture's fake clock and files. logTo sets the file and node number for the logEvent calls that
 * follow, and each event is stamped with the clock's time at that moment.
 */
#include "platform/log.h"

#include "common/doorconfig.h"
#include "common/callerrecord.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

TEST(LogLine, TimeNodeAndEventOnOneLine) {
  struct Case {
    const char* what;
    Date date;
    TimeOfDay time;
    int node;
    // The line leaves out the hundredths and does not round them: 9:05:02.99 is logged as
    // 09:05:02.
    std::string event, line;
  } cases[] = {
      {"fields in fixed widths", {2026, 3, 7}, {9, 5, 2, 99}, 1, "score file kept",
       "2026-03-07 09:05:02 node 1 score file kept\n"},
      {"a two-digit node", {1999, 12, 31}, {23, 59, 59, 0}, 12, "x", "1999-12-31 23:59:59 node 12 x\n"},
      {"bytes a terminal would act on are shown as \\xHH", {2026, 1, 2}, {3, 4, 5, 0}, 2,
       "JOHN\x1b[2J\r\nSMITH \x9b\x7f\x01 1", "2026-01-02 03:04:05 node 2 JOHN\\x1B[2J\\x0D\\x0ASMITH \\x9B\\x7F\\x01 1\n"},
      {"a long event is cut", {2026, 1, 2}, {3, 4, 5, 0}, 1, std::string(1000, 'e'),
       "2026-01-02 03:04:05 node 1 " + std::string(kLogEventMax, 'e') + "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(logLine(c.date, c.time, c.node, c.event), c.line) << c.what;
}

class DoorLogTest : public DoorTest {};

TEST_F(DoorLogTest, EachEventIsALineAddedToTheLogFile) {
  fake.clock.setDate({2026, 12, 22});
  fake.clock.setTime(8, 30, 0);
  logTo("tolvo.log", 3);
  logEvent("first");
  // 61,000 ms is one minute and one second, so the second stamp carries into the minutes: 08:30:00
  // becomes 08:31:01.
  fake.clock.advance(61'000);
  logEvent("second");
  EXPECT_EQ(fake.files.files["tolvo.log"],
            "2026-12-22 08:30:00 node 3 first\n2026-12-22 08:31:01 node 3 second\n");
  logTo("C:\\LOGS\\NODE3.LOG", 3);
  logEvent("moved");
  EXPECT_EQ(fake.files.files["C:/LOGS/NODE3.LOG"], "2026-12-22 08:31:01 node 3 moved\n");
  // An empty name turns the log off: the event makes no third file.
  logTo("", 3);
  logEvent("nowhere");
  EXPECT_EQ(fake.files.files.size(), 2u);
}

TEST_F(DoorLogTest, ALogThatCannotBeWrittenNeverEndsTheRun) {
  // Pass 0 makes the log's name fail with EISDIR while other writes work; pass 1 fails writes with
  // ENOSPC. Clearing special keeps the two faults apart.
  for (int fault : {0, 1}) {
    fake.files.files.clear();
    fake.files.failWrites = fault ? ENOSPC : 0;
    fake.files.special.clear();
    if (!fault) fake.files.special["tolvo.log"] = EISDIR;
    EXPECT_EQ(runProgramMain([] { logEvent("lost"); }), 0) << fault;
    EXPECT_FALSE(fake.files.files.count("tolvo.log")) << fault;
  }
}

}  // namespace
}  // namespace tolvo
