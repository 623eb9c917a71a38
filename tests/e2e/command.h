// Running a shell command from an end-to-end test: its output and whether
// it succeeded.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

namespace tolvo::e2e {

// The command's standard output (and standard error, when asked), and
// whether it exited 0.
inline std::pair<bool, std::string> runCommand(const std::string& command, bool withErrors = true) {
  std::string out;
  FILE* p = popen((command + (withErrors ? " 2>&1" : "")).c_str(), "r");
  if (!p) return {false, ""};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return {pclose(p) == 0, out};
}

// A path as one word of a shell command.
inline std::string shellWord(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace tolvo::e2e
