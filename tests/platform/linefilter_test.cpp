#include "platform/linefilter.h"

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
  void tag(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    out.insert(out.end(), in.begin(), in.end());
    out.push_back(tag_);
  }
  uint8_t tag_;
};

std::string run(FilterChain& chain, bool output, const std::string& text) {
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
  EXPECT_EQ(run(chain, true, "ab"), ">abct");
  EXPECT_EQ(run(chain, false, "ab"), ">abtc");
}

TEST(FilterChain, TelnetAtTheLineEndOfACharacterSet) {
  FilterChain chain;
  chain.addAtLineEnd(std::make_unique<TelnetLineFilter>());
  chain.addAtDoorEnd(std::make_unique<Tagger>('c'));
  // The doubling sees what the nearer filter made, the 0xFF it added too.
  EXPECT_EQ(run(chain, true, "\xFF"), ">\xFF\xFF" "c");
  EXPECT_EQ(run(chain, false, "a\xFF\xFB\x1F" "b"), ">abc");
}

}  // namespace
}  // namespace tolvo
