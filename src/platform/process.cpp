/*
 * Splits the command line into words and gives the program one way to end. endProgram notes the
 * code, runs the registered handlers and throws ProgramEnd, which runProgramMain turns back into
 * an exit code; ioFailure reports its line first and then takes the same path. The handlers, the
 * message sink and the code are shared by the whole process.
 */
#include "platform/process.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace tolvo {

namespace {
std::vector<ShutdownHandler>& handlers() {
  static std::vector<ShutdownHandler> list;
  return list;
}
std::function<void(const std::string&)>& fatalSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}
}  // namespace

std::vector<std::string> commandLineWords(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    size_t pos = 0;
    // An argument of blanks alone adds no word; "1 /N3" gives "1" from 0 to 1, then "/N3" from 2
    // to 5.
    while ((pos = arg.find_first_not_of(' ', pos)) != std::string_view::npos) {
      size_t end = std::min(arg.find(' ', pos), arg.size());
      words.emplace_back(arg.substr(pos, end - pos));
      pos = end;
    }
  }
  return words;
}

void registerShutdownHandler(ShutdownHandler handler) { handlers().push_back(std::move(handler)); }

void clearShutdownHandlers() { handlers().clear(); }

namespace {
int endingWith = 0;
}  // namespace

int endingCode() { return endingWith; }

void endProgram(int code) {
  endingWith = code;
  if (Process* p = platform().process) p->endStarting();
  // A handler that itself ends the program (a file error while saying
  // goodbye) must not run again, and the later code wins.
  while (!handlers().empty()) {
    // Off the list before it runs, so a handler that it registers in turn is the next to run.
    ShutdownHandler h = std::move(handlers().back());
    handlers().pop_back();
    try {
      h();
    } catch (const ProgramEnd& nested) {
      code = endingWith = nested.code;
    }
  }
  throw ProgramEnd{code};
}

void setFatalMessageSink(std::function<void(const std::string&)> sink) {
  fatalSink() = std::move(sink);
}

void ioFailure(int errorCode, const std::string& what) {
  std::string line = "I/O error " + std::to_string(errorCode) + " (" + std::strerror(errorCode) +
                     "): " + what;
  if (fatalSink()) fatalSink()(line);
  reportError(line);
  // Code 0 becomes 1, so that a failure does not end as success.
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
