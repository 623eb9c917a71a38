// Instructions counted by callgrind, for figures that wall time on a busy
// machine makes too noisy: the benchmark runs itself once more under
// valgrind with the arguments given, collecting only inside one function
// (a pattern of its name as callgrind shows it, "*countedWork*"), and the
// total is read back from the profile.  Nothing when valgrind is missing.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tolvo::bench {

inline bool valgrindInstalled() {
  return std::system("valgrind --version >/dev/null 2>&1") == 0;
}

// The instructions executed inside function by this program run with args.
inline std::optional<double> instructionsIn(const std::string& function,
                                            const std::vector<std::string>& args) {
  char self[PATH_MAX] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return std::nullopt;
  std::string out = "/tmp/tolvo-bench-callgrind-" + std::to_string(getpid()) + ".out";
  std::vector<std::string> argStore = {"valgrind",
                                       "--tool=callgrind",
                                       "--callgrind-out-file=" + out,
                                       "--collect-atstart=no",
                                       "--toggle-collect=" + function,
                                       self};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execvp("valgrind", argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::remove(out.c_str());
    return std::nullopt;
  }
  std::ifstream in(out);
  std::optional<double> total;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
      total = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
  std::remove(out.c_str());
  return total;
}

}  // namespace tolvo::bench
