// Fakes of every seam, for tests and benchmarks: a clock that moves only when
// the program waits, scripted keys that arrive at given times, a speaker and
// a process that record what was asked of them, files in memory.  They live
// in a library of their own that only tests and benchmarks link.
#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/emulatedpc.h"
#include "platform/pc/residentfossil.h"
#include "platform/platform.h"

namespace tolvo {

// Time and the event loop in one: a wait is where the fake time moves.
class FakeClock : public Clock, public Waiter {
 public:
  FakeClock();
  // Time of day and date at monotonic time 0.  The date does not turn at
  // midnight by itself: a test that crosses one sets the new date at().
  void setTime(int hour, int minute, int second) { startSecond_ = hour * 3600 + minute * 60 + second; }
  void setDate(Date d) { date_ = d; }
  // Runs step once the fake time reaches atMs: a step of the wall clock
  // (setTime, setDate) in the middle of a run, as an NTP step or midnight.
  void at(int64_t atMs, std::function<void()> step);

  TimeOfDay timeOfDay() override;
  Date today() override { return date_; }
  int64_t monotonicMs() override { return now_; }
  // Moves in steps that end at every stop check and at every time a wake
  // source names, so a stop request is seen when it comes, deterministically.
  bool delay(int ms) override;
  void waitForInput(int timeoutMs) override;

  void advance(int64_t ms) {
    now_ += ms;
    runDue();
  }
  // Something that will have input at a given time: waitForInput wakes then.
  void addWakeSource(std::function<std::optional<int64_t>()> nextArrival) {
    wakeSources_.push_back(std::move(nextArrival));
  }
  const std::vector<int>& delays() const { return delays_; }
  int waits() const { return waits_; }

 private:
  void runDue();

  int64_t now_ = 0;
  int startSecond_ = 12 * 3600;
  std::vector<std::pair<int64_t, std::function<void()>>> steps_;  // by time
  Date date_{2026, 12, 22};
  std::vector<int> delays_;
  std::vector<std::function<std::optional<int64_t>()>> wakeSources_;
  int waits_ = 0;
};

// Bytes that arrive at given clock times; shared by the fake keyboard and
// the fake port.
class ScriptedInput {
 public:
  explicit ScriptedInput(FakeClock& clock);
  // Queues bytes arriving at the given time (default: now).
  void add(std::string_view bytes, std::optional<int64_t> atMs = std::nullopt);
  bool waiting() const;
  uint8_t take();  // 0 when nothing has arrived
  bool exhausted() const { return queue_.empty(); }

 private:
  FakeClock& clock_;
  std::deque<std::pair<int64_t, uint8_t>> queue_;
};

class FakeKeyboard : public Keyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock) : input_(clock) {}
  void type(std::string_view text, std::optional<int64_t> atMs = std::nullopt) { input_.add(text, atMs); }
  void pressExtended(uint8_t scanCode, std::optional<int64_t> atMs = std::nullopt);
  bool keyWaiting() override { return input_.waiting(); }
  uint8_t readKey() override { return input_.take(); }
  KeySource lastKeySource() const override { return source; }
  bool exhausted() const { return input_.exhausted(); }

  // Where every key read comes from.
  KeySource source = KeySource::Console;

 private:
  ScriptedInput input_;
};

// Values given in order, then a fixed-seed generator.
class FakeRandom : public Random {
 public:
  void seedFromClock() override { ++seeds_; }
  int uniform(int lo, int hi) override;
  void queue(int value) { queued_.push_back(value); }
  int seeds() const { return seeds_; }

 private:
  std::deque<int> queued_;
  std::mt19937 engine_{12345};
  int seeds_ = 0;
};

class FakeSpeaker : public Speaker {
 public:
  struct Event {
    int64_t atMs;
    int hz;  // 0: off
  };
  explicit FakeSpeaker(FakeClock& clock) : clock_(clock) {}
  void tone(int hz) override { events_.push_back({clock_.monotonicMs(), hz}); }
  void off() override { events_.push_back({clock_.monotonicMs(), 0}); }
  const std::vector<Event>& events() const { return events_; }

 private:
  FakeClock& clock_;
  std::vector<Event> events_;
};

// Names are matched as the real back end would: "\" is "/", letter case is
// ignored where the exact name does not exist.  Reads stop at their limit,
// and a name in `special` fails as one that is no regular file does.
class FakeFileSystem : public FileSystem {
 public:
  std::optional<std::string> tryReadFile(const std::string& name, int* errorCode,
                                         size_t maxBytes) override;
  using FileSystem::exists;
  bool exists(const std::string& name, Spelling spelling) override;
  void writeFile(const std::string& name, std::string_view data) override;
  void replaceFile(const std::string& name, std::string_view data) override;
  bool createExclusive(const std::string& name, std::string_view data) override;
  void removeFile(const std::string& name) override;
  bool appendLine(const std::string& name, std::string_view line, Spelling spelling) override;
  FlagResult takeFlag(const std::string& name, std::string_view line) override;
  void releaseFlag(const std::string& name) override;
  // Locks are kept apart from the files: a lock file is not made.
  bool tryLockFile(const std::string& name, bool wait, int* errorCode) override;
  void unlockFile(const std::string& name) override;
  bool holdsLock(const std::string& name) const { return locksHeld.count(name) != 0; }
  bool openToEveryone(const std::string& dir) override { return openDirectories.count(dir) != 0; }

  std::map<std::string, std::string> files;
  // Directories every user may change (writable by others, no sticky bit).
  std::set<std::string> openDirectories;
  // When set, every write, replace, create or remove fails with this code.
  int failWrites = 0;
  // Names that are there as a directory (EISDIR), a named pipe or device
  // (kNotRegularFile) or a file that cannot be read (EACCES): reading,
  // writing or replacing one fails with that code.
  std::map<std::string, int> special;
  // Flags a program on another node holds while it runs; any other flag
  // found is stale.
  std::set<std::string> flagsHeldElsewhere;
  // Locks a program on another node holds: a try is refused with
  // EWOULDBLOCK; a wait gets the lock once that program lets go, which
  // whenWaiting, when set, plays first (its save landing, say).
  std::set<std::string> locksHeldElsewhere;
  std::function<void(const std::string& name)> whenWaiting;
  // When set, every lock fails with this code: a file system with no locks.
  int lockError = 0;
  // The locks this run holds, with how many takes each.
  std::map<std::string, int> locksHeld;

 private:
  std::map<std::string, std::string>::iterator find(const std::string& name,
                                                    Spelling spelling = Spelling::AnyCase);
  // The error of a special name; 0 for any other.
  int specialError(const std::string& name) const;
  // The flags this run took, with what it put in them: one whose content
  // changed was put there by someone else.
  std::map<std::string, std::string> ownFlags_;
};

// Passes every operation on to another file system; a test overrides the
// few it changes.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}
  std::optional<std::string> tryReadFile(const std::string& n, int* e, size_t max) override {
    return inner_.tryReadFile(n, e, max);
  }
  using FileSystem::exists;
  bool exists(const std::string& n, Spelling s) override { return inner_.exists(n, s); }
  void writeFile(const std::string& n, std::string_view d) override { inner_.writeFile(n, d); }
  void replaceFile(const std::string& n, std::string_view d) override { inner_.replaceFile(n, d); }
  bool createExclusive(const std::string& n, std::string_view d) override {
    return inner_.createExclusive(n, d);
  }
  void removeFile(const std::string& n) override { inner_.removeFile(n); }
  bool appendLine(const std::string& n, std::string_view l, Spelling s) override {
    return inner_.appendLine(n, l, s);
  }
  FlagResult takeFlag(const std::string& n, std::string_view l) override { return inner_.takeFlag(n, l); }
  void releaseFlag(const std::string& n) override { inner_.releaseFlag(n); }
  bool tryLockFile(const std::string& n, bool wait, int* e) override { return inner_.tryLockFile(n, wait, e); }
  void unlockFile(const std::string& n) override { inner_.unlockFile(n); }
  bool openToEveryone(const std::string& d) override { return inner_.openToEveryone(d); }
  std::string systemName(const std::string& n) override { return inner_.systemName(n); }

 protected:
  FileSystem& inner_;
};

class FakeProcess : public Process {
 public:
  const std::vector<std::string>& arguments() override { return args; }
  std::optional<std::string> environment(const std::string& name) override;
  bool runProgram(const std::string& path) override;
  StopRequest takeSignal() override;
  StopRequest peekSignal() override;
  // The request arrives at this clock time (FakePlatform wakes a wait then).
  void signalAt(StopRequest request, int64_t atMs) { scheduled_ = {request, atMs}; }
  std::optional<int64_t> nextSignalAt() const;

  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::vector<std::string> programsRun;
  bool runSucceeds = true;
  StopRequest signal = StopRequest::None;
  bool inheritedDescriptorOpen(int fd) override { return openDescriptors.count(fd) != 0; }
  std::set<int> openDescriptors;
  int processId() override { return pid; }
  int pid = 4242;
  // The directories entered, in order; one in noDirectories fails with ENOENT.
  int enterDirectory(const std::string& dir) override {
    if (noDirectories.count(dir)) return ENOENT;
    directoriesEntered.push_back(dir);
    return 0;
  }
  std::vector<std::string> directoriesEntered;
  std::set<std::string> noDirectories;
  Clock* clock = nullptr;  // for signalAt

 private:
  void deliverScheduled();
  std::optional<std::pair<StopRequest, int64_t>> scheduled_;
};

// Records what the door decided and reported; shown() after an attach to a
// terminal, as the real one would draw.
class FakeConsole : public Console {
 public:
  void attach(const ConsoleChoice& choice) override {
    choices.push_back(choice);
    if (choices.size() == 1) shown_ = choice.where != ConsoleChoice::Where::Nowhere;
  }
  bool attached() const override { return !choices.empty(); }
  bool shown() const override { return shown_; }
  void report(std::string_view line) override { reports.emplace_back(line); }

  std::vector<ConsoleChoice> choices;  // every call, the first one counting
  std::vector<std::string> reports;

 private:
  bool shown_ = false;
};

// Seams a test brings in place of the fakes' own: the host links behind
// COM1 to COM4 (none by default), and any seam that is set.
struct FakeParts {
  HostLinkTable links{};
  Waiter* waiter = nullptr;
  FileSystem* files = nullptr;
  Process* process = nullptr;
  PcHardware* pc = nullptr;
  SoftwareInterrupts* interrupts = nullptr;
  WatchPoint* watch = nullptr;
};

// All fakes, installed as the platform for the lifetime of the object, with
// what the test brought in their place: the emulated PC and the resident
// FOSSIL service over the links given, a Shutdown of the set's own, the
// host links flushed before every wait.  A test that needs other seams for
// a while (links made after the platform, say) installs with(...) with a
// ScopedPlatform of its own.
struct FakePlatform {
  explicit FakePlatform(const FakeParts& parts = {});

  // The set as this object installed it.
  Platform seams() const { return seams_; }
  // This object's fakes with what others sets in their place.
  Platform with(const FakeParts& others);

  FakeParts parts;
  FakeClock clock;
  FakeKeyboard keyboard{clock};
  TextScreen screen;
  FakeRandom random;
  FakeSpeaker speaker{clock};
  FakeFileSystem files;
  FakeProcess process;
  FakeConsole console;
  EmulatedPc pc{parts.links};
  ResidentFossil fossil{parts.links, clock};
  Shutdown shutdown;

 private:
  Platform seams_;
  ScopedPlatform installed;
};

// Host links made after the platform (a fake link keeps time by its clock):
// the emulated PC and the resident FOSSIL over them, installed with the
// platform's other fakes for the lifetime of the object.
struct SerialSeams {
  SerialSeams(FakePlatform& fake, const HostLinkTable& links)
      : links(links), pc(links), fossil(links, fake.clock),
        installed(fake.with({.links = links, .pc = &pc, .interrupts = &fossil})) {}
  SerialSeams(const SerialSeams&) = delete;
  SerialSeams& operator=(const SerialSeams&) = delete;

  HostLinkTable links;
  EmulatedPc pc;
  ResidentFossil fossil;
  ScopedPlatform installed;
};

// The text of one screen row (cells as bytes), trailing blanks kept.
std::string screenRow(const TextScreen& screen, int row);

}  // namespace tolvo
