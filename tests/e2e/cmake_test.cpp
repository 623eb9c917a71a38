// The build itself: the programs configure and build with nothing but a
// compiler and CMake, the tests and benchmarks only when their libraries
// are there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/command.h"

namespace tolvo {
namespace {

using e2e::runCommand;

namespace fs = std::filesystem;

TEST(Build, TheProgramsConfigureWithoutGoogleTestOrBenchmark) {
  char tmpl[] = "/tmp/tolvo-cmake-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  std::string configure = std::string(TOLVO_CMAKE) + " -S " + TOLVO_SOURCE_DIR + " -B " +
                          dir.string() +
                          " -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
                          " -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON";
  auto [configured, log] = runCommand(configure);
  EXPECT_TRUE(configured) << log;
  auto [listed, targets] = runCommand(std::string(TOLVO_CMAKE) + " --build " + dir.string() +
                                      " --target help");
  EXPECT_TRUE(listed) << targets;
  for (const char* program : {"... tolvo\n", "... tolvo-inspect\n"})
    EXPECT_NE(targets.find(program), std::string::npos) << program << targets;
  EXPECT_EQ(targets.find("tolvo_tests"), std::string::npos) << targets;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tolvo
