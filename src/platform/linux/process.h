// The process on Linux: its command line and environment, running a program
// with the terminal handed over, and the signals that ask it to end.
//
// COMSPEC, the DOS name of the command shell, is answered from SHELL (then
// /bin/sh) when it is not set, so the sysop's shell key opens the sysop's
// shell.  The program runs in a process group of its own, in front of the
// terminal when the door was; a stop meanwhile (a signal, or the caller's
// line hung up) is passed to that group as SIGHUP, and what is left of it
// at the end's write deadline is killed, so the end stays bounded.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace tolvo {

class LinuxProcess : public Process {
 public:
  // releaseTerminal puts the terminal in its normal mode for the program,
  // reclaimTerminal takes it back afterwards.  terminal gives the sysop's
  // terminal's input and output descriptors (-1: none), which the program
  // gets as its standard input, output and error (/dev/null when there is
  // none: the door's own may be the caller's line).  lines gives the
  // caller's open lines, whose hang-up while the program runs is a stop.
  LinuxProcess(int argc, char** argv, std::function<void()> releaseTerminal,
               std::function<void()> reclaimTerminal,
               std::function<std::pair<int, int>()> terminal = nullptr,
               std::function<std::vector<int>()> lines = nullptr);

  const std::vector<std::string>& arguments() override { return args_; }
  std::optional<std::string> environment(const std::string& name) override;
  bool runProgram(const std::string& path) override;
  StopRequest takeSignal() override;
  void endStarting() override;
  bool inheritedDescriptorOpen(int fd) override;
  StopRequest peekSignal() override;
  int processId() override;
  int enterDirectory(const std::string& dir) override;

 private:
  std::vector<std::string> args_;
  std::function<void()> release_, reclaim_;
  std::function<std::pair<int, int>()> terminal_;
  std::function<std::vector<int>()> lines_;
};

}  // namespace tolvo
