/*
 * Exercises the text and frames that pass between a door and its viewer, and the keys a viewer
 * leaves by. Greetings are written and parsed back, and refusals are compared as text. The three
 * stateful readers, for frames, for the answer line and for the leave keys, are each made new for
 * a trial and fed the pieces that splits gives, in order. What they report must not depend on
 * where the cut fell, so a reader has to hold a half-read header, line or key until the next feed.
 */
#include "platform/line/watchprotocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvo {
namespace {

using namespace std::string_literals;

// Every way the bytes can come: whole, then split once at every boundary.
std::vector<std::vector<std::string>> splits(const std::string& bytes) {
  // Neither half is ever empty: four bytes give the whole and three splits, and a single byte
  // gives only the whole.
  std::vector<std::vector<std::string>> out{{bytes}};
  for (size_t at = 1; at < bytes.size(); ++at) out.push_back({bytes.substr(0, at), bytes.substr(at)});
  return out;
}

// Made by a call, since GCC 12 at -O3 takes the braced form in a table of
// cases for uninitialised.
WatchGreeting greeting(WatchAnswer answer, int node, int minutes, std::string caller) {
  return {answer, node, minutes, std::move(caller)};
}

TEST(WatchGreeting, LinesGoOutAndComeBack) {
  struct Case {
    const char* name;
    // A DENY line carries no minutes and no caller, so its greeting must hold 0 and an empty name,
    // or parsing the line could not give back an equal value.
    WatchGreeting greeting;
    std::string line;
  } cases[] = {
      {"a watcher is let in", greeting(WatchAnswer::Watch, 1, 57, "JANE DOE"),
       "TOLVO1 WATCH 1 57 JANE DOE\r\n"},
      {"a second one is told it is busy", greeting(WatchAnswer::Busy, 12, 3, "JOHN SMITH"),
       "TOLVO1 BUSY 12 3 JOHN SMITH\r\n"},
      {"a stranger learns nothing of the caller", greeting(WatchAnswer::Deny, 2, 0, ""),
       "TOLVO1 DENY 2\r\n"},
      {"time over shows as minutes below zero", greeting(WatchAnswer::Watch, 3, -1, "A B"),
       "TOLVO1 WATCH 3 -1 A B\r\n"},
      {"a caller not known yet", greeting(WatchAnswer::Watch, 4, 60, ""), "TOLVO1 WATCH 4 60 \r\n"},
      {"code page 437 letters stay bytes", greeting(WatchAnswer::Watch, 1, 9, "J\x8ERGEN"),
       "TOLVO1 WATCH 1 9 J\x8ERGEN\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(greetingLine(c.greeting), c.line) << c.name;
    EXPECT_EQ(parseGreeting(c.line), c.greeting) << c.name;
    // Takes off the CR LF, since WatchLineReader hands over its line without the line end.
    std::string bare = c.line.substr(0, c.line.size() - 2);
    EXPECT_EQ(parseGreeting(bare), c.greeting) << c.name << ", without its line end";
  }
}

TEST(WatchGreeting, NamesCannotBreakTheLine) {
  // The name holds a line end and then a whole greeting of its own. CR and LF must each become a
  // space, or a viewer would read a second line; the Xs push the name past kMaxCaller, where it is
  // cut.
  WatchGreeting g{WatchAnswer::Watch, 1, 5, "EVIL\r\nTOLVO1 DENY 1" + std::string(100, 'X')};
  std::string line = greetingLine(g);
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_LE(line.size(), kMaxGreetingLine);
  auto back = parseGreeting(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->caller, ("EVIL  TOLVO1 DENY 1" + std::string(100, 'X')).substr(0, kMaxCaller));
}

TEST(WatchGreeting, WhatIsNoGreeting) {
  // How many fields are needed depends on the word: "TOLVO1 DENY 2" is whole, but WATCH with only
  // a node lacks its minutes.
  for (const char* line : {"", "TOLVO1", "TOLVO2 WATCH 1 5 X", "TOLVO1 LOOK 1 5 X", "TOLVO1 WATCH x 5 X",
                           "TOLVO1 WATCH 1", "TOLVO1 BUSY 1 five X", "TOLVO1 DENY", "SSH-2.0-OpenSSH"})
    EXPECT_FALSE(parseGreeting(line)) << line;
}

TEST(WatchGreeting, RefusalsSayWhy) {
  EXPECT_EQ(refusalLine({WatchAnswer::Busy, 2, 5, "X"}), "Node 2 already watched\r\n");
  EXPECT_EQ(refusalLine({WatchAnswer::Deny, 7, 0, ""}),
            "Node 7 may be watched only by its own user or root\r\n");
  EXPECT_EQ(refusalLine({WatchAnswer::Watch, 1, 5, "X"}), "");
}

// What a frame reader gave, in order, as text.
struct Recorder : WatchFrameSink {
  // One event for each call, so a burst handed on in two parts shows: "ab" must come as K:ab, not
  // as K:a and K:b.
  void keys(std::string_view burst) override { events.push_back("K:" + std::string(burst)); }
  void size(int columns, int rows) override {
    events.push_back("Z:" + std::to_string(columns) + "x" + std::to_string(rows));
  }
  std::vector<std::string> events;
};

TEST(WatchFrames, TheViewersStreamInAnyPieces) {
  struct Case {
    const char* name;
    // A frame is a type letter, a two-byte length with the high byte first, and that many bytes.
    // "K\2\1" announces 2 * 256 + 1 = 513, one past the longest burst, and "R\4\1" is refused on
    // its header alone. Literals holding a NUL need the s suffix, or they would end there.
    std::string stream;
    std::vector<std::string> events;
    bool broken;
  } cases[] = {
      {"one burst of keys", keyFrame("\x1b" "a"), {"K:\x1b" "a"}, false},
      {"a size", sizeFrame(132, 43), {"Z:132x43"}, false},
      {"sizes past 255 keep their high byte", sizeFrame(300, 1000), {"Z:300x1000"}, false},
      {"frames one after another", sizeFrame(80, 25) + keyFrame("q") + keyFrame("\r"),
       {"Z:80x25", "K:q", "K:\r"}, false},
      {"an empty burst gives nothing", keyFrame("") + keyFrame("x"), {"K:x"}, false},
      {"every byte value is a key byte", keyFrame("\0\xff\x1d"s), {"K:\0\xff\x1d"s}, false},
      {"a frame of an unknown type is skipped", "R\0\3abc"s + keyFrame("y"), {"K:y"}, false},
      {"the longest burst", keyFrame(std::string(kMaxKeyFrame, 'k')),
       {"K:" + std::string(kMaxKeyFrame, 'k')}, false},
      {"a longer burst breaks the stream", "K\2\1"s + std::string(513, 'k') + keyFrame("x"), {}, true},
      {"a size of another length breaks it", "Z\0\3abc"s + keyFrame("x"), {}, true},
      {"an unknown frame past the bound breaks it", "R\4\1"s, {}, true},
  };
  for (const Case& c : cases) {
    for (const auto& pieces : splits(c.stream)) {
      SCOPED_TRACE(std::string(c.name) + ", in " + std::to_string(pieces.size()) + " pieces, first " +
                   std::to_string(pieces[0].size()));
      WatchFrameReader reader;
      Recorder rec;
      bool ok = true;
      // feed stands before && so that it runs for every piece; the other way round, the pieces
      // after a failure would be skipped.
      for (const std::string& p : pieces) ok = reader.feed(p, rec) && ok;
      EXPECT_EQ(rec.events, c.events);
      EXPECT_EQ(!ok, c.broken);
      EXPECT_EQ(reader.broken(), c.broken);
    }
  }
}

TEST(WatchFrames, KeyFramesHoldAtMostTheBound) {
  EXPECT_EQ(keyFrame(std::string(kMaxKeyFrame + 5, 'k')), "K\2\0"s + std::string(kMaxKeyFrame, 'k'));
  // Sizes are clamped to what 16 bits hold: -4 becomes 0 and 70000 becomes 65535, where plain
  // truncation would give 4464.
  EXPECT_EQ(sizeFrame(-4, 70000), "Z\0\4\0\0\xff\xff"s);
}

TEST(WatchLines, TheAnswerLineThenTheScreen) {
  struct Case {
    const char* name;
    std::string bytes;
    bool complete, tooLong;
    std::string line, rest;
  } cases[] = {
      {"a line and the screen after it", "TOLVO1 WATCH 1 5 X\r\n\x1b[0m\x1b[2J", true, false,
       "TOLVO1 WATCH 1 5 X", "\x1b[0m\x1b[2J"},
      {"a bare LF ends a line too", "Node 1 already watched\nmore", true, false, "Node 1 already watched",
       "more"},
      {"no line end yet", "TOLVO1 WAT", false, false, "TOLVO1 WAT", ""},
      {"a line past the bound is no door's", std::string(kMaxGreetingLine + 1, 'x') + "\r\n", false, true,
       std::string(kMaxGreetingLine, 'x'), "\n"},
  };
  for (const Case& c : cases) {
    for (const auto& pieces : splits(c.bytes)) {
      SCOPED_TRACE(std::string(c.name) + ", first piece " + std::to_string(pieces[0].size()));
      WatchLineReader reader;
      std::string rest;
      // feed returns how many bytes of the piece belong to the line, and what is left is the
      // screen's. Once the line is complete it must take 0, so that a later piece goes to rest
      // whole.
      for (const std::string& p : pieces) rest += p.substr(reader.feed(p));
      EXPECT_EQ(reader.complete(), c.complete);
      EXPECT_EQ(reader.tooLong(), c.tooLong);
      EXPECT_EQ(reader.line(), c.line);
      if (!c.tooLong) {
        EXPECT_EQ(rest, c.rest);
      }
    }
  }
  WatchLineReader reader;
  reader.feed("one\r\n");
  reader.clear();
  // The five are "two" with its CR LF; the x is left for the caller. Without clear the reader
  // would still hold "one".
  EXPECT_EQ(reader.feed("two\r\nx"), 5u);
  EXPECT_EQ(reader.line(), "two");
}

TEST(LeaveKeysTest, CtrlBracketThenQLeaves) {
  struct Case {
    const char* name;
    std::string typed;
    // Ctrl-] is byte 0x1d and is held back until the next key decides. In "\x1d\x1dq" the second
    // one sends a single 0x1d and ends the hold, so the q is an ordinary key and left stays false.
    std::string sent;
    bool left;
  } cases[] = {
      {"keys pass as typed", "ab\x1b[A\r", "ab\x1b[A\r", false},
      {"Ctrl-] then q leaves", "x\x1dq", "x", true},
      {"Ctrl-] then Q leaves too", "\x1dQ", "", true},
      {"nothing after leaving is sent", "\x1dqabc", "", true},
      {"Ctrl-] then another key sends that key", "\x1d" "a", "a", false},
      {"Ctrl-] then an arrow sends the arrow", "\x1d\x1b[B", "\x1b[B", false},
      {"Ctrl-] twice sends one", "\x1d\x1d", "\x1d", false},
      {"Ctrl-] twice, then q is a q", "\x1d\x1dq", "\x1dq", false},
      {"a lone Ctrl-] waits for its key", "z\x1d", "z", false},
  };
  for (const Case& c : cases) {
    for (const auto& pieces : splits(c.typed)) {
      SCOPED_TRACE(std::string(c.name) + ", first piece " + std::to_string(pieces[0].size()));
      LeaveKeys keys;
      std::string sent;
      // With the cut between Ctrl-] and q both calls return nothing, and only the state kept in
      // keys makes the q leave.
      for (const std::string& p : pieces) sent += keys.feed(p);
      EXPECT_EQ(sent, c.sent);
      EXPECT_EQ(keys.left(), c.left);
    }
  }
}

}  // namespace
}  // namespace tolvo
