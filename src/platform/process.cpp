/*
 * Splits the command line into words and carries a program's end from any depth back to its entry
 * point. Ending is an exception: endProgram has the installed Shutdown run its handlers, then
 * ProgramEnd unwinds to runProgramMain, which returns its code. An I/O failure reports its line
 * first, then takes the same path.
 */
#include "platform/process.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace tolvo {

std::vector<std::string> commandLineWords(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    size_t pos = 0;
    while ((pos = arg.find_first_not_of(' ', pos)) != std::string_view::npos) {
      // With no space left, find gives npos and min cuts it to the argument's length: "a  bc"
      // gives "a" and "bc".
      size_t end = std::min(arg.find(' ', pos), arg.size());
      words.emplace_back(arg.substr(pos, end - pos));
      pos = end;
    }
  }
  return words;
}

void Shutdown::end(int code, Process* process) {
  endingWith_ = code;
  if (process) process->endStarting();
  // A handler that itself ends the program (a file error while saying
  // goodbye) must not run again, and the later code wins.
  while (!handlers_.empty()) {
    ShutdownHandler h = std::move(handlers_.back());
    handlers_.pop_back();
    try {
      h();
    } catch (const ProgramEnd& nested) {
      // A handler that calls end() has the remaining handlers run inside that call: after end(1),
      // a handler ending with 3 makes 3 the code thrown below.
      code = endingWith_ = nested.code;
    }
  }
  throw ProgramEnd{code};
}

// Without an installed set (a tool that installed none) there is nothing
// to run on the way out.
void registerShutdownHandler(ShutdownHandler handler) {
  if (Shutdown* s = platform().shutdown) s->registerHandler(std::move(handler));
}

void clearShutdownHandlers() {
  if (Shutdown* s = platform().shutdown) s->clearHandlers();
}

int endingCode() { return platform().shutdown ? platform().shutdown->endingCode() : 0; }

void endProgram(int code) {
  if (Shutdown* s = platform().shutdown) s->end(code, platform().process);
  // Reached only without an installed Shutdown, as end() always throws.
  throw ProgramEnd{code};
}

void setFatalMessageSink(FatalMessageSink sink) {
  if (Shutdown* s = platform().shutdown) s->setFatalSink(std::move(sink));
}

void setErrorShownHook(std::function<void()> hook) {
  if (Shutdown* s = platform().shutdown) s->setErrorShownHook(std::move(hook));
}

void errorShown() {
  if (Shutdown* s = platform().shutdown) s->errorShown();
}

void ioFailure(int errorCode, const std::string& what) {
  std::string line = "I/O error " + std::to_string(errorCode) + " (" + std::strerror(errorCode) +
                     "): " + what;
  if (Shutdown* s = platform().shutdown) s->fatalMessage(line);
  reportError(line);
  // Code 0 would read as success, so it becomes 1.
  endProgram(errorCode == 0 ? 1 : errorCode);
}

int runProgramMain(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end.code;
  }
  return 0;
}

}  // namespace tolvo
