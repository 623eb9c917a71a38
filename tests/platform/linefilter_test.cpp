/*
 * Checks the order in which a FilterChain runs its filters each way, and what the telnet and
 * late-reply filters do to bytes inside one. The tests build a chain, push text through it with
 * run() and compare what comes out; Tagger adds a letter after the bytes it passes, so the result
 * spells the order.
 */
#include "platform/line/linefilter.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvo {
namespace {

// Marks what it passes with its letter, so the order shows.
class Tagger : public LineFilter {
 public:
  explicit Tagger(char tag) : tag_(static_cast<uint8_t>(tag)) {}
  void input(std::span<const uint8_t> in, std::vector<uint8_t>& out) override { tag(in, out); }
  void output(std::span<const uint8_t> in, std::vector<uint8_t>& out) override { tag(in, out); }

 private:
  // Adds the letter once per call, not per byte, and after the bytes, so the filter that ran last
  // has the last letter.
  void tag(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    out.insert(out.end(), in.begin(), in.end());
    out.push_back(tag_);
  }
  uint8_t tag_;
};

std::string run(FilterChain& chain, bool output, const std::string& text) {
  // The '>' is there before the chain runs, so a chain that cleared or overwrote out instead of
  // appending would fail the comparison.
  std::vector<uint8_t> out = {'>'};
  std::span<const uint8_t> in(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  output ? chain.output(in, out) : chain.input(in, out);
  return std::string(out.begin(), out.end());
}

TEST(FilterChain, OutputRunsFromTheDoorToTheLineAndInputBack) {
  FilterChain chain;
  EXPECT_EQ(run(chain, true, "ab"), ">ab") << "no filter passes the bytes as they are";
  chain.addAtLineEnd(std::make_unique<Tagger>('t'));    // telnet, nearest the line
  chain.addAtDoorEnd(std::make_unique<Tagger>('c'));    // a character set, nearer the door
  // Going out, c runs first and makes "abc", then t makes "abct"; coming in, t runs first, hence
  // "abtc".
  EXPECT_EQ(run(chain, true, "ab"), ">abct");
  EXPECT_EQ(run(chain, false, "ab"), ">abtc");
}

TEST(FilterChain, TelnetAtTheLineEndOfACharacterSet) {
  FilterChain chain;
  chain.addAtLineEnd(std::make_unique<TelnetLineFilter>());
  chain.addAtDoorEnd(std::make_unique<Tagger>('c'));
  // The doubling sees what the nearer filter made, the 0xFF it added too.
  EXPECT_EQ(run(chain, true, "\xFF"), ">\xFF\xFF" "c");
  // The telnet filter takes out the three-byte command FF FB 1F, so the tagger gets "ab".
  EXPECT_EQ(run(chain, false, "a\xFF\xFB\x1F" "b"), ">abc");
}

// Each case is one piece read from the line, then what the door gets of it.
TEST(LateReplyLineFilter, TakesWholeReportsAndHoldsNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string door;
  } cases[] = {
      {"a report alone", {"\x1b[24;3R"}, ""},
      {"keys around it, in order", {"a\x1b[1;2Rb\r"}, "ab\r"},
      {"two reports", {"\x1b[1;3R\x1b[1;3R"}, ""},
      {"a cursor key is a key", {"\x1b[A"}, "\x1b[A"},
      {"a lone ESC goes on with its piece", {"\x1b"}, "\x1b"},
      {"a report's start at a piece's end goes on", {"x\x1b[12;"}, "x\x1b[12;"},
      {"so does the rest of it in the next", {"\x1b[12;", "3R"}, "\x1b[12;3R"},
      {"an ESC after a report's digits starts afresh", {"\x1b[1\x1b[2;2R"}, "\x1b[1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new chain for each case, so nothing one case leaves in the filter can reach the next.
    FilterChain chain;
    chain.addAtDoorEnd(std::make_unique<LateReplyLineFilter>());
    std::string door = ">";
    // Each piece is its own input call on the same chain, and substr(1) takes off the '>' that
    // run() puts before each result. For "\x1b[12;" and then "3R" both pass, since the first has
    // already gone on when the R comes.
    for (const std::string& piece : c.pieces) door += run(chain, false, piece).substr(1);
    EXPECT_EQ(door, ">" + c.door);
  }
  FilterChain chain;
  chain.addAtDoorEnd(std::make_unique<LateReplyLineFilter>());
  EXPECT_EQ(run(chain, true, "\x1b[6n\f"), ">\x1b[6n\f") << "output passes as it is";
}

}  // namespace
}  // namespace tolvo
