// Process services: the command line, the environment, running a program,
// and the one way out of the program.
//
// endProgram() runs the shutdown handlers, newest first, and then unwinds to
// runProgramMain() (or a test) with the exit code.  Unwinding rather than
// calling exit() is what lets a whole visit run in-process on fakes; nothing
// in the program catches ProgramEnd except the entry point.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvo {

struct ProgramEnd {
  int code;
};

// What the system asked of the program: hang up (the line or the terminal
// went), an interrupt or a termination.  The values are the signals' own
// numbers, which the door shows when it stops.
enum class StopRequest : int { None = 0, HangUp = 1, Interrupt = 2, Terminate = 15 };

class Process {
 public:
  virtual ~Process() = default;
  // The words after the program's name.
  virtual const std::vector<std::string>& arguments() = 0;
  virtual std::optional<std::string> environment(const std::string& name) = 0;
  // Runs the program with an empty command line until it ends, the terminal
  // handed to it in its normal mode.  False when it could not be started.
  virtual bool runProgram(const std::string& path) = 0;
  // The request received since the last call, if any; waits return early
  // when one arrives.
  virtual StopRequest takeSignal() { return StopRequest::None; }
  // endProgram() is about to run the shutdown handlers: from here on the
  // end is bounded in time (platform/linux/signals.h).
  virtual void endStarting() {}
  // Whether descriptor fd was handed to the program open (by the BBS) and
  // still is; the program's own descriptors do not count.
  virtual bool inheritedDescriptorOpen(int /*fd*/) { return false; }
  // The request takeSignal would give, left in place.
  virtual StopRequest peekSignal() { return StopRequest::None; }
  // The program's process id, which pairs a visit's start and end in the log.
  virtual int processId() { return 0; }
  // Makes dir (DOS or Linux form) the working directory, where the door's
  // files are; 0, or the system's error number.
  virtual int enterDirectory(const std::string& /*dir*/) { return 0; }
};

// The words of the command line as a DOS program sees them: the arguments
// after the program's name, each split on blanks, since some BBS software
// passes a door's whole command line ("1 /N3") as one argument.
std::vector<std::string> commandLineWords(int argc, const char* const* argv);

using ShutdownHandler = std::function<void()>;
using FatalMessageSink = std::function<void(const std::string&)>;

// What the one way out runs and remembers: the shutdown handlers, the sink
// of a fatal file error's line and the exit code.  Each set of seams has
// its own, so a new set starts with nothing registered.
class Shutdown {
 public:
  void registerHandler(ShutdownHandler handler) { handlers_.push_back(std::move(handler)); }
  void clearHandlers() { handlers_.clear(); }
  // Tells process the end starts, runs the handlers newest first, each at
  // most once, and unwinds with the code.
  [[noreturn]] void end(int code, Process* process);
  int endingCode() const { return endingWith_; }
  void setFatalSink(FatalMessageSink sink) { fatalSink_ = std::move(sink); }
  void fatalMessage(const std::string& line) const {
    if (fatalSink_) fatalSink_(line);
  }
  void setErrorShownHook(std::function<void()> hook) { errorShown_ = std::move(hook); }
  void errorShown() const {
    if (errorShown_) errorShown_();
  }

 private:
  std::vector<ShutdownHandler> handlers_;
  FatalMessageSink fatalSink_;
  std::function<void()> errorShown_;
  int endingWith_ = 0;
};

// The installed set's Shutdown.  Handlers run in reverse order of
// registration, each at most once.
void registerShutdownHandler(ShutdownHandler handler);
void clearShutdownHandlers();
[[noreturn]] void endProgram(int code);
// The exit code the program is ending with, for the shutdown handlers.
int endingCode();

// Where a fatal file error's one line goes (the local screen, once the door
// runs); by default nowhere.
void setFatalMessageSink(FatalMessageSink sink);
// An error line that ends the run has just been shown and reported, and is
// held on the screen for a moment first: the hook (the door's) decides where
// error lines go, so that one for standard error is out during that moment,
// not after it.  By default nothing.
void setErrorShownHook(std::function<void()> hook);
void errorShown();
// A failed file operation: the line, then the end with the system's code.
[[noreturn]] void ioFailure(int errorCode, const std::string& what);

// Runs body and gives the exit code it ended with (0 when it returns).
int runProgramMain(const std::function<void()>& body);

}  // namespace tolvo
