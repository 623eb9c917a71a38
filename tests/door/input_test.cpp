/*
 * Checks how the door reads keys from two sides, the caller's line and the sysop's keyboard, and
 * how its two waits, doorGetKey and doorAwaitKey, spend time. The fakes deliver queued bytes as
 * their clock moves, so a test can state to the millisecond when a wait must end and count how
 * often it blocked. Tables of cases cover escape sequences, a flooding caller, a lost carrier and
 * signals. Where each case needs fresh fakes the loop builds a Rig; the other tests use the
 * InputTest set-up.
 */
#include "door/input.h"

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "door/hotkeys.h"
#include "support/doortest.h"

namespace tolvo {
namespace {

// A door past start-up on fresh fakes: remote ANSI caller with an hour left,
// the window above the status row, the hot keys bound.
struct Rig : VisitRig {
  Rig() {
    caller().local = false;
    caller().graphics = 3;
    caller().ansi = true;
    caller().timeLeft = 60;
    runtime().startMs = 0;  // the fake clock's start
    fake.screen.setWindow(1, 24);
    bindHotKeys();
  }
};

struct Chunk {
  int64_t atMs;
  std::string bytes;
};

struct KeyCase {
  const char* name;
  std::vector<Chunk> remote;  // the caller's bytes
  std::string local;          // the sysop's keys, all at time 0
  std::vector<uint8_t> keys;
};

// Asks for exactly n keys, since one more would wait; runKeyCase looks for surplus input with
// doorKeyPressed instead.
std::vector<uint8_t> readKeys(size_t n) {
  std::vector<uint8_t> keys;
  for (size_t i = 0; i < n; ++i) keys.push_back(doorGetKey());
  return keys;
}

// remote is passed apart from c so that the same expected keys can be checked against the case's
// bytes cut into timed pieces.
void runKeyCase(const KeyCase& c, const std::vector<Chunk>& remote, const std::string& label) {
  Rig rig;
  for (const Chunk& chunk : remote) rig.port.receive(chunk.bytes, chunk.atMs);
  rig.fake.keyboard.type(c.local, 0);
  EXPECT_EQ(readKeys(c.keys.size()), c.keys) << label;
  EXPECT_FALSE(doorKeyPressed()) << label << ": input left over";
  // doorKeyPressed also reports a held-back key, so this check tells which kind of leftover there
  // was.
  EXPECT_EQ(runtime().pendingKey, 0) << label << ": key held back";
}

TEST(DoorGetKeyTest, KeySequencesFromBothSides) {
  const std::string e = "\x1b";
  // Timing decides the ESC cases. The byte after an ESC must come within 20 ms, otherwise the ESC
  // stands as key 27 and what follows is read as plain keys. After ESC [ the read waits for the
  // letter, so one arriving at 5000 ms still completes an arrow. The sysop's arrows come as NUL
  // and a scan code, so those strings carry an explicit length: without it they would stop at the
  // first NUL.
  const std::vector<KeyCase> cases = {
      {"the caller's up arrow, ESC [ A, gives 5", {{0, e + "[A"}}, "", {5}},
      {"ESC [ H also gives 5", {{0, e + "[H"}}, "", {5}},
      {"ESC [ B and ESC [ P give 24", {{0, e + "[B" + e + "[P"}}, "", {24, 24}},
      {"ESC [ C and ESC [ M give 19", {{0, e + "[C" + e + "[M"}}, "", {19, 19}},
      {"ESC [ D and ESC [ K give 4", {{0, e + "[D" + e + "[K"}}, "", {4, 4}},
      {"ESC then x within 20 ms gives 27, then x", {{0, e + "x"}}, "", {27, 'x'}},
      {"ESC then x after 20 ms gives 27, then x", {{0, e}, {30, "x"}}, "", {27, 'x'}},
      {"a lone ESC gives 27", {{0, e}}, "", {27}},
      {"ESC [ Z gives nothing and the wait goes on", {{0, e + "[Zq"}}, "", {'q'}},
      {"ESC [ 2 ~ in one piece is swallowed whole", {{0, e + "[2~q"}}, "", {'q'}},
      {"ESC [ with the letter much later still gives 5", {{0, e + "["}, {5000, "A"}}, "", {5}},
      {"ESC with [ A after 20 ms is three keys", {{0, e}, {30, "[A"}}, "", {27, '[', 'A'}},
      {"the caller's Ctrl-A and Ctrl-N are dropped", {{0, "\x01\x0eq"}}, "", {'q'}},
      {"a Ctrl-N right after ESC comes as the held-back key", {{0, e + "\x0e"}}, "", {27, 14}},
      {"the sysop's up arrow gives 5", {}, std::string("\0H", 2), {5}},
      {"the sysop's down, left and right arrows", {}, std::string("\0P\0K\0M", 6), {24, 4, 19}},
      {"F1 at the keyboard is ignored", {}, std::string("\0;q", 3), {'q'}},
      {"the sysop's Ctrl-A and Ctrl-N are dropped", {}, "\x01\x0eq", {'q'}},
      {"the sysop's ESC alone gives 27", {}, e, {27}},
      {"keys from both sides at once are all kept, the sysop's first", {{0, "ab"}}, "cd",
       {'c', 'd', 'a', 'b'}},
  };
  for (const KeyCase& c : cases) {
    runKeyCase(c, c.remote, c.name);
    // Cases without caller bytes have nothing to cut, and those with two chunks test their own
    // timing, which another split would change.
    if (c.remote.size() != 1) continue;
    // The same bytes split anywhere, the rest arriving within the 20 ms.
    const std::string& bytes = c.remote[0].bytes;
    // Both pieces are non-empty: ESC [ A, three bytes, is cut after the first and after the
    // second, and a one-byte case is not cut.
    for (size_t at = 1; at < bytes.size(); ++at)
      runKeyCase(c, {{0, bytes.substr(0, at)}, {10, bytes.substr(at)}},
                 std::string(c.name) + ", split at " + std::to_string(at));
  }
}

// A caller whose bytes arrive faster than keys are read must not shut the
// sysop out: a local key is looked at on every pass of the wait.
TEST(DoorGetKeyTest, TheSysopIsHeardWhileTheCallerFloodsTheLine) {
  struct Case {
    const char* name;
    std::string local;  // arriving at 100 ms
    bool ends;          // the visit ends instead of the keys coming through
  } cases[] = {
      {"the sysop's key comes through at the next key read", "s", false},
      {"Alt-B ends the visit at the next key read",
       std::string(1, '\0') + char(scan::altLetter('B')), true},
  };
  for (const Case& c : cases) {
    Rig rig;
    // 500 bytes, one every 10 ms against 20 ms for a read, so the caller's bytes pile up faster
    // than they are taken.
    for (int64_t at = 0; at < 5000; at += 10) rig.port.receive("x", at);
    rig.fake.keyboard.type(c.local, 100);
    int read = 0;
    bool sawSysop = false;
    bool finished = false;
    EXPECT_EQ(runProgramMain([&] {
      // The limit of 50 reads ends the test if the sysop's key does not come through. Alt-B leaves
      // from inside doorGetKey, so finished then stays false.
      for (; read < 50 && !sawSysop; ++read) sawSysop = doorGetKey() == 's';
      finished = true;
    }), 0) << c.name;
    EXPECT_EQ(finished, !c.ends) << c.name;
    EXPECT_EQ(sawSysop, !c.ends) << c.name;
    EXPECT_LE(read, 7) << c.name << ": 100 ms is five keys of 20 ms";
    EXPECT_TRUE(rig.port.charWaiting()) << c.name << ": the caller's bytes are still there";
  }
}

class InputTest : public DoorTest {
 protected:
  InputTest() {
    remoteAnsiCaller();
    caller().timeLeft = 60;
    runtime().startMs = 0;  // the fake clock's start
    fake.screen.setWindow(1, 24);
    bindHotKeys();
  }
};

TEST_F(InputTest, EveryRawKeyCostsTwentyMilliseconds) {
  // A lone ESC costs no more than another key, because the 20 ms after it is also the time in
  // which the rest of a sequence may arrive.
  port.receive("\x1b");
  EXPECT_EQ(doorGetKey(), 27);
  EXPECT_EQ(fake.clock.monotonicMs(), 20);
  EXPECT_EQ(fake.clock.delays(), std::vector<int>{20});
}

TEST_F(InputTest, GettingAKeyRestartsTheLineCount) {
  runtime().lineCount = 17;
  port.receive("x");
  doorGetKey();
  EXPECT_EQ(runtime().lineCount, 1);
}

TEST_F(InputTest, TheLastKeySideIsRecorded) {
  port.receive("a");
  fake.keyboard.type("b", 100);
  doorGetKey();
  EXPECT_TRUE(runtime().lastKeyRemote);
  doorGetKey();
  EXPECT_FALSE(runtime().lastKeyRemote);
}

// No line at all, and it counts every look at it.
class DeadPort : public NullPort {
 public:
  // The comma counts the call, then gives the answer of an absent line: no byte here, nothing
  // waiting and no carrier below. A local wait that asked for the carrier would find it gone.
  uint8_t receiveChar() override { return ++touches, 0; }
  bool charWaiting() override { return ++touches, false; }
  bool carrier() override { return ++touches, false; }
  int touches = 0;
};

TEST_F(InputTest, ALocalCallerNeverTouchesThePort) {
  DeadPort dead;
  // Declared after dead, so it is destroyed while dead still exists.
  ScopedPort withDead(&dead);
  caller().local = true;
  EXPECT_FALSE(doorKeyPressed());
  fake.keyboard.type("y", 50);
  EXPECT_TRUE(doorAwaitKey(1000));
  EXPECT_EQ(doorGetKey(), 'y');
  EXPECT_EQ(dead.touches, 0);
}

TEST(CarrierLoss, EitherWaitEndsTheVisitWhenTheCarrierDrops) {
  struct Case {
    const char* name;
    void (*wait)();
    // Upper limit for blocking waits and delays together: one per 250 ms tick up to the drop at
    // 5000 ms, plus one, is 21. A loop that polled could pass the other checks but not this one.
    int mostWaits;
  } cases[] = {
      {"a key read", [] { doorGetKey(); }, 5000 / 250 + 1},  // the status line's ticks
      {"the ball loop's wait", [] { doorAwaitKey(15000); }, 5000 / 250 + 1},
  };
  for (const Case& c : cases) {
    Rig rig;
    bool shutdownRan = false;
    registerShutdownHandler([&] { shutdownRan = true; });
    rig.fake.screen.gotoXY(1, 5);
    rig.port.dropCarrierAt(5000);
    rig.port.receive("x", 9000);  // never read: the visit is over first
    EXPECT_EQ(runProgramMain(c.wait), 0) << c.name;
    EXPECT_TRUE(shutdownRan) << c.name;
    EXPECT_EQ(rig.fake.clock.monotonicMs(), 5000) << c.name;
    EXPECT_EQ(screenRow(rig.fake.screen, 5), std::string(80, ' ')) << c.name;
    // The message begins on a new line, so from row 5 it lands on row 6; its 34 characters and 46
    // blanks fill the 80 columns.
    EXPECT_EQ(screenRow(rig.fake.screen, 6),
              "Carrier Dropped, returning to BBS." + std::string(46, ' '))
        << c.name;
    EXPECT_EQ(rig.port.sent, "") << c.name;
    EXPECT_LE(rig.fake.clock.waits() + static_cast<int>(rig.fake.clock.delays().size()),
              c.mostWaits)
        << c.name << ": the wait spun";
  }
}

TEST_F(InputTest, SignalsEndTheVisit) {
  struct Case {
    const char* name;
    StopRequest signal;
    const char* line;
  } cases[] = {
      {"a hang-up is a lost carrier", StopRequest::HangUp, "Carrier Dropped, returning to BBS."},
      {"an interrupt ends the visit", StopRequest::Interrupt,
       "Stopped by signal 2, returning to BBS."},
      {"a termination request ends the visit", StopRequest::Terminate,
       "Stopped by signal 15, returning to BBS."},
  };
  for (const Case& c : cases) {
    // Each signal is tried on both waits, six visits on one set of fakes, so nothing of one visit
    // may reach the next.
    for (bool ballLoop : {false, true}) {
      fake.screen.clrScr();
      fake.process.signal = c.signal;
      const int64_t start = fake.clock.monotonicMs();
      port.receive("x", start + 1000);
      int code = runProgramMain([&] {
        if (ballLoop)
          doorAwaitKey(15000);
        else
          doorGetKey();
      });
      EXPECT_EQ(code, 0) << c.name;
      EXPECT_EQ(screenRow(fake.screen, 2).substr(0, std::string(c.line).size()), c.line) << c.name;
      EXPECT_EQ(fake.clock.monotonicMs(), start) << c.name << ": not at once";
      // The visit ended before this key was due. Left in the queue, it would still be there in the
      // next pass.
      doorGetKey();  // the unread key
    }
  }
}

TEST_F(InputTest, AnIdleWaitBlocksInsteadOfPolling) {
  std::vector<std::string> shown;
  // The row is sampled at every flush, so a text is kept only when it differs from the last one.
  fake.clock.addFlushHook([&] {
    std::string field = screenRow(fake.screen, 25).substr(71, 6);
    if (shown.empty() || shown.back() != field) shown.push_back(field);
  });
  port.receive("x", 10000);
  EXPECT_EQ(doorGetKey(), 'x');
  // 10000 ms in ticks of 250 ms makes 40 waits, which leaves two to spare.
  EXPECT_LE(fake.clock.waits(), 42);  // four a second, not a pass per millisecond
  // ... and still every second of the countdown was shown.
  std::vector<std::string> expected;
  for (int s = 60; s >= 50; --s) expected.push_back("59:" + std::to_string(s) + " ");
  EXPECT_EQ(shown, expected);
}

TEST(DoorAwaitKeyTest, WaitsForAKeyOrItsTime) {
  struct Case {
    const char* name;
    // Arrival times in milliseconds; an empty one means that side stays silent.
    std::optional<int64_t> remoteAt, localAt;
    bool pressed;
    int64_t endsAt;
  } cases[] = {
      {"a caller's key ends the wait at once", 3000, {}, true, 3000},
      {"a sysop's key ends the wait at once", {}, 4000, true, 4000},
      {"with no key the wait lasts its time", {}, {}, false, 15000},
      {"a key after the time is not awaited", 20000, {}, false, 15000},
  };
  for (const Case& c : cases) {
    Rig rig;
    if (c.remoteAt) rig.port.receive("x", *c.remoteAt);
    if (c.localAt) rig.fake.keyboard.type("y", *c.localAt);
    EXPECT_EQ(doorAwaitKey(15000), c.pressed) << c.name;
    EXPECT_EQ(rig.fake.clock.monotonicMs(), c.endsAt) << c.name;
    // One wait per status tick at most.
    EXPECT_LE(rig.fake.clock.waits() + static_cast<int>(rig.fake.clock.delays().size()),
              15000 / 250 + 1)
        << c.name;
  }
}

// The ball loop's wait keeps the status line's time running, within the
// same one wait per tick as a key read.
TEST_F(InputTest, TheStatusTimeRunsDuringABallWait) {
  std::vector<std::string> shown;
  fake.clock.addFlushHook([&] {
    std::string field = screenRow(fake.screen, 25).substr(71, 6);
    if (shown.empty() || shown.back() != field) shown.push_back(field);
  });
  EXPECT_FALSE(doorAwaitKey(15000));
  EXPECT_EQ(fake.clock.monotonicMs(), 15000);
  std::vector<std::string> expected;
  // The list stops at 46 because 59:45 would be due at 15000 ms, the moment the wait ends.
  for (int s = 60; s >= 46; --s) expected.push_back("59:" + std::to_string(s) + " ");
  EXPECT_EQ(shown, expected);
  EXPECT_LE(fake.clock.waits() + static_cast<int>(fake.clock.delays().size()), 15000 / 250 + 1);
}

// ESC and a key together: the key held back must still reach a loop that
// polls (the ball loop), or it would answer whatever prompt comes next.
TEST_F(InputTest, AKeyHeldBackAfterEscIsSeenByAPollingLoop) {
  struct Case {
    const char* name;
    bool remote;
  } cases[] = {{"from the caller", true}, {"from the sysop", false}};
  for (const Case& c : cases) {
    // Cleared so that a key left over by a failed first case cannot answer for the second.
    runtime().pendingKey = 0;
    if (c.remote)
      port.receive("\x1bx", 0);
    else
      fake.keyboard.type("\x1bx", 0);
    EXPECT_EQ(doorGetKey(), 27) << c.name;
    EXPECT_TRUE(doorKeyPressed()) << c.name;
    const int64_t before = fake.clock.monotonicMs();
    // The x has already left the port or the keyboard, so doorAwaitKey must look at the held-back
    // key too, or it would sit out the 15000 ms.
    EXPECT_TRUE(doorAwaitKey(15000)) << c.name;
    EXPECT_EQ(fake.clock.monotonicMs(), before) << c.name << ": waited for a key already there";
    EXPECT_EQ(doorGetKey(), 'x') << c.name;
    EXPECT_FALSE(doorKeyPressed()) << c.name;
  }
}

TEST_F(InputTest, PressEnterTakesAnyKeyAndErasesItself) {
  fake.screen.write("so far");
  port.receive("z", 500);
  doorPressEnter();
  // The prompt is 13 characters long: back over them, blank them, back again. That returns the
  // cursor to column 7, right after the six characters of the text before it.
  const std::string erase = std::string(13, '\b') + std::string(13, ' ') + std::string(13, '\b');
  EXPECT_EQ(port.sent, "<Press ENTER>" + erase);
  EXPECT_EQ(screenRow(fake.screen, 1), "so far" + std::string(74, ' '));
  EXPECT_EQ(fake.screen.whereX(), 7);
  EXPECT_FALSE(doorKeyPressed());
}

}  // namespace
}  // namespace tolvo
