#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "platform/linux/process.h"
#include "platform/platform.h"

namespace tolvo {
namespace {

TEST(CommandLineWords, EachArgumentIsSplitOnBlanks) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<const char*> argv;
    Words words;
  } cases[] = {
      {"separate arguments stay as they are", {"tolvo", "1", "/N3"}, {"1", "/N3"}},
      {"one argument holding the whole line", {"tolvo", "1 /N3  /B38400"}, {"1", "/N3", "/B38400"}},
      {"blank arguments give no words", {"tolvo", "", "  "}, {}},
      {"no arguments", {"tolvo"}, {}},
      {"a tab is not a blank", {"tolvo", "1\t/N3"}, {"1\t/N3"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(commandLineWords(static_cast<int>(c.argv.size()), c.argv.data()), c.words) << c.name;
}

TEST(EndProgram, HandlersRunNewestFirstOnceEachAndTheLastCodeWins) {
  Shutdown shutdown;
  Platform seams;
  seams.shutdown = &shutdown;
  ScopedPlatform installed(seams);
  std::vector<int> order;
  registerShutdownHandler([&] { order.push_back(1); });
  registerShutdownHandler([&] {
    order.push_back(2);
    endProgram(7);  // a handler that fails ends the program again
  });
  registerShutdownHandler([&] { order.push_back(3); });
  EXPECT_EQ(runProgramMain([] { endProgram(0); }), 7);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(runProgramMain([] {}), 0);
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(shutdown.endingCode(), 7);
}

// Each set of seams has its own registrations: one installed for a while
// neither runs nor keeps the handlers of the set around it.
TEST(EndProgram, ASetOfSeamsRunsOnlyItsOwnHandlers) {
  Shutdown outer, inner;
  Platform seams;
  seams.shutdown = &outer;
  ScopedPlatform installed(seams);
  std::vector<char> ran;
  registerShutdownHandler([&] { ran.push_back('o'); });
  {
    Platform nested = seams;
    nested.shutdown = &inner;
    ScopedPlatform again(nested);
    registerShutdownHandler([&] { ran.push_back('i'); });
    EXPECT_EQ(runProgramMain([] { endProgram(3); }), 3);
  }
  EXPECT_EQ(ran, std::vector<char>{'i'});
  EXPECT_EQ(runProgramMain([] { endProgram(0); }), 0);
  EXPECT_EQ(ran, (std::vector<char>{'i', 'o'}));
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

// A BBS's descriptor came through the exec, so it is not close-on-exec;
// every descriptor the door opens is, and does not count as handed over.
TEST(LinuxProcessDescriptors, OnlyOnesNotCloseOnExecCountAsHandedOver) {
  LinuxProcess process(0, nullptr, [] {}, [] {});
  int handed = open("/dev/null", O_RDONLY);
  int own = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(handed, 0);
  ASSERT_GE(own, 0);
  EXPECT_TRUE(process.inheritedDescriptorOpen(handed));
  EXPECT_FALSE(process.inheritedDescriptorOpen(own));
  close(handed);
  close(own);
  EXPECT_FALSE(process.inheritedDescriptorOpen(handed)) << "closed since";
  EXPECT_FALSE(process.inheritedDescriptorOpen(-1));
}

}  // namespace
}  // namespace tolvo
