/*
 * Stands in for the machine around a program, so that a test decides what time it is, what arrives
 * and what fails. The timed parts hang on one fake time: scripted steps, input bytes and signals
 * tell the clock when they next fall due, and a delay or wait jumps there instead of sleeping.
 * Files, flags and locks live in maps that a test can fill or set to fail. FakePlatform ties the
 * parts together, including the clock link its process needs before a scheduled signal can arrive.
 */
#include "support/fakes/fakes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace tolvo {

// startSecond_ belongs to monotonic time 0, so a setTime in mid-run still has now_ added to it.
// From noon with now_ at 61,230 the total is 43,261,230 ms, which reads 12:01:01.23.
TimeOfDay FakeClock::timeOfDay() {
  int64_t total = startSecond_ * int64_t{1000} + now_;
  int64_t ms = total % (int64_t{86400} * 1000);
  TimeOfDay t;
  t.hour = static_cast<int>(ms / 3'600'000);
  t.minute = static_cast<int>(ms / 60'000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.hundredth = static_cast<int>(ms / 10 % 100);
  return t;
}

FakeClock::FakeClock() {
  addWakeSource([this]() -> std::optional<int64_t> {
    if (steps_.empty()) return std::nullopt;
    return steps_.front().first;
  });
}

void FakeClock::at(int64_t atMs, std::function<void()> step) {
  // upper_bound keeps the list sorted and puts a step after others of the same time, so equal
  // times run in the order they were added. A time already reached runs before at() returns.
  auto later = std::upper_bound(steps_.begin(), steps_.end(), atMs,
                                [](int64_t t, const auto& s) { return t < s.first; });
  steps_.insert(later, {atMs, std::move(step)});
  runDue();
}

void FakeClock::runDue() {
  while (!steps_.empty() && steps_.front().first <= now_) {
    // The step is moved out and erased before it runs, because it may call at() itself, which
    // changes steps_ and enters runDue again.
    auto step = std::move(steps_.front().second);
    steps_.erase(steps_.begin());
    step();
  }
}

bool FakeClock::delay(int ms) {
  flushOutput();
  delays_.push_back(ms);
  const int64_t end = now_ + std::max(ms, 0);
  while (now_ < end) {
    if (stopRequested()) return false;
    int64_t step = std::min<int64_t>(end, now_ + kStopCheckMs);
    // Only arrivals later than now_ may shorten the slice. A byte that has arrived but is still
    // unread keeps naming a past time, and taking that would stop the loop from advancing.
    for (auto& source : wakeSources_)
      if (auto at = source(); at && *at > now_ && *at < step) step = *at;
    now_ = step;
    runDue();
  }
  return true;
}

void FakeClock::waitForInput(int timeoutMs) {
  flushOutput();
  ++waits_;
  int64_t wake = now_ + std::max(timeoutMs, 0);
  // Unlike delay(), an arrival already past ends the wait at once, and the max keeps time from
  // going back: at 500 with a timeout of 100, a source naming 450 gives a wake time of 500.
  for (auto& source : wakeSources_)
    if (auto at = source(); at && *at < wake) wake = std::max(*at, now_);
  now_ = wake;
  runDue();
}

ScriptedInput::ScriptedInput(FakeClock& clock) : clock_(clock) {
  // The clock keeps this lambda, which holds the object's address, so the input must stay in place
  // for as long as the clock is used to wait.
  clock_.addWakeSource([this]() -> std::optional<int64_t> {
    if (queue_.empty()) return std::nullopt;
    return queue_.front().first;
  });
}

void ScriptedInput::add(std::string_view bytes, std::optional<int64_t> atMs) {
  int64_t at = atMs.value_or(clock_.monotonicMs());
  // Arrival times never fall along the queue, so looking at the front is enough. A byte asked for
  // at 200 behind one due at 500 also arrives at 500.
  if (!queue_.empty()) at = std::max(at, queue_.back().first);
  for (char c : bytes) queue_.emplace_back(at, static_cast<uint8_t>(c));
}

bool ScriptedInput::waiting() const {
  return !queue_.empty() && queue_.front().first <= clock_.monotonicMs();
}

uint8_t ScriptedInput::take() {
  // A 0 can also be a real byte, such as the first of an extended key, so only waiting() tells the
  // two apart.
  if (!waiting()) return 0;
  uint8_t b = queue_.front().second;
  queue_.pop_front();
  return b;
}

void FakeKeyboard::pressExtended(uint8_t scanCode, std::optional<int64_t> atMs) {
  const char bytes[2] = {0, static_cast<char>(scanCode)};
  // The length is given because the leading zero would end a C string. Both bytes share one
  // arrival time.
  input_.add(std::string_view(bytes, 2), atMs);
}

int FakeRandom::uniform(int lo, int hi) {
  if (!queued_.empty()) {
    int v = queued_.front();
    queued_.pop_front();
    // A queued value outside the range is pulled to its edge: 9 asked for within 1 to 6 gives 6.
    // It leaves the generator's sequence where it was.
    return std::clamp(v, lo, hi);
  }
  return std::uniform_int_distribution<int>(lo, hi)(engine_);
}

namespace {
std::string normalise(const std::string& name) {
  std::string n = name;
  std::replace(n.begin(), n.end(), '\\', '/');
  while (n.size() > 2 && n.compare(0, 2, "./") == 0) n.erase(0, 2);
  return n;
}
std::string folded(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::map<std::string, std::string>::iterator FakeFileSystem::find(const std::string& name,
                                                                  Spelling spelling) {
  std::string n = normalise(name);
  auto it = files.find(n);
  if (it != files.end()) return it;
  // As written, only the directories may differ in case.
  size_t base = n.rfind('/') + 1;  // 0 when there is no directory
  // Keys are normalised here too, since a test may fill the map with any spelling. With AsWritten,
  // "Data/USER.DAT" finds "DATA/USER.DAT" but not "DATA/user.dat". The folded comparison must come
  // first: it proves the lengths equal, so base lies within k.
  return std::find_if(files.begin(), files.end(), [&](const auto& kv) {
    std::string k = normalise(kv.first);
    return folded(k) == folded(n) &&
           (spelling == Spelling::AnyCase || k.compare(base, std::string::npos, n, base) == 0);
  });
}

int FakeFileSystem::specialError(const std::string& name) const {
  // Letter case counts here, unlike in find(), and keys in special must already be in normalised
  // form.
  auto it = special.find(normalise(name));
  return it == special.end() ? 0 : it->second;
}

std::optional<std::string> FakeFileSystem::tryReadFile(const std::string& name, int* errorCode,
                                                       size_t maxBytes) {
  auto it = find(name);
  int err = specialError(name) ? specialError(name) : it == files.end() ? ENOENT : 0;
  if (err) {
    if (errorCode) *errorCode = err;
    return std::nullopt;
  }
  return it->second.substr(0, maxBytes);
}

bool FakeFileSystem::exists(const std::string& name, Spelling spelling) {
  if (int err = specialError(name)) return err != EISDIR;
  return find(name, spelling) != files.end();
}

void FakeFileSystem::writeFile(const std::string& name, std::string_view data) {
  if (failWrites) ioFailure(failWrites, name);
  if (int err = specialError(name)) ioFailure(err, describeFile(name, err));
  auto it = find(name);
  if (it != files.end())
    it->second = std::string(data);
  else
    files[normalise(name)] = std::string(data);
}

void FakeFileSystem::replaceFile(const std::string& name, std::string_view data) {
  writeFile(name, data);
}

bool FakeFileSystem::createExclusive(const std::string& name, std::string_view data) {
  if (failWrites) ioFailure(failWrites, name);
  if (exists(name)) return false;
  files[normalise(name)] = std::string(data);
  return true;
}

void FakeFileSystem::removeFile(const std::string& name) {
  if (failWrites) ioFailure(failWrites, name);
  auto it = find(name);
  // The erase below relies on ioFailure not returning, as end() cannot be erased.
  if (it == files.end()) ioFailure(ENOENT, name);
  files.erase(it);
}

bool FakeFileSystem::appendLine(const std::string& name, std::string_view line, Spelling spelling) {
  if (failWrites || specialError(name)) return false;
  auto it = find(name, spelling);
  if (it == files.end()) it = files.emplace(normalise(name), "").first;
  it->second += line;
  return true;
}

FlagResult FakeFileSystem::takeFlag(const std::string& name, std::string_view line) {
  if (int err = specialError(name)) ioFailure(err, describeFile(name, err));
  if (failWrites) ioFailure(failWrites, name);
  auto it = find(name, Spelling::AsWritten);
  if (it == files.end()) {
    it = files.emplace(normalise(name), std::string(line)).first;
    ownFlags_[it->first] = line;
    return {FlagOutcome::Taken, ""};
  }
  std::string found = it->second.substr(0, kFlagReadMax);
  // Both flag maps are looked up by the key the file is stored under, not by the name as the
  // caller spelled it.
  if (flagsHeldElsewhere.count(it->first)) return {FlagOutcome::HeldByAnother, found};
  it->second = std::string(line);
  ownFlags_[it->first] = line;
  return {FlagOutcome::TakenOverStale, found};
}

void FakeFileSystem::releaseFlag(const std::string& name) {
  auto it = find(name, Spelling::AsWritten);
  if (it == files.end()) return;
  auto own = ownFlags_.find(it->first);
  // The file goes only if it still holds the line this run wrote; otherwise it stays and just the
  // ownership is forgotten.
  if (own != ownFlags_.end() && own->second == it->second) files.erase(it);
  if (own != ownFlags_.end()) ownFlags_.erase(own);
}

bool FakeFileSystem::tryLockFile(const std::string& name, bool wait, int* errorCode) {
  std::string n = normalise(name);
  int err = lockError;
  if (!err && locksHeldElsewhere.count(n)) {
    if (wait) {
      // The hook runs while the lock still counts as held elsewhere, so what it writes to the
      // files is there before the caller gets the lock.
      if (whenWaiting) whenWaiting(n);
      locksHeldElsewhere.erase(n);
    } else {
      err = EWOULDBLOCK;
    }
  }
  if (err) {
    if (errorCode) *errorCode = err;
    return false;
  }
  // Takes are counted, so two takes of one name need two unlocks before holdsLock() turns false.
  ++locksHeld[n];
  return true;
}

void FakeFileSystem::unlockFile(const std::string& name) {
  auto it = locksHeld.find(normalise(name));
  if (it != locksHeld.end() && --it->second == 0) locksHeld.erase(it);
}

std::optional<std::string> FakeProcess::environment(const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

void FakeProcess::deliverScheduled() {
  // Nothing pushes the signal in: it lands when someone takes or peeks at or after its time. Until
  // then nextSignalAt() keeps naming that time, so a wait returns at once.
  if (scheduled_ && clock && clock->monotonicMs() >= scheduled_->second) {
    signal = scheduled_->first;
    scheduled_.reset();
  }
}

StopRequest FakeProcess::takeSignal() {
  deliverScheduled();
  return std::exchange(signal, StopRequest::None);
}

StopRequest FakeProcess::peekSignal() {
  deliverScheduled();
  return signal;
}

std::optional<int64_t> FakeProcess::nextSignalAt() const {
  if (!scheduled_) return std::nullopt;
  return scheduled_->second;
}

bool FakeProcess::runProgram(const std::string& path) {
  programsRun.push_back(path);
  return runSucceeds;
}

FakePlatform::FakePlatform(const FakeParts& given)
    : parts(given), seams_(with(given)), installed(seams_) {
  // This links only the object's own process. One brought in through FakeParts needs its clock set
  // by the test.
  process.clock = &clock;
  clock.addWakeSource([this] { return process.nextSignalAt(); });
  // Gathered output reaches the line before the program waits.
  clock.addFlushHook([] { flushHostLinks(); });
}

Platform FakePlatform::with(const FakeParts& others) {
  Platform p;
  p.screen = &screen;
  p.keyboard = &keyboard;
  p.clock = &clock;
  p.waiter = others.waiter ? others.waiter : &clock;
  p.random = &random;
  p.speaker = &speaker;
  p.files = others.files ? others.files : &files;
  p.process = others.process ? others.process : &process;
  p.console = &console;
  p.links = others.links;
  // The default pc and fossil stay on the links given at construction, so a caller passing new
  // links must pass its own pair over them, as SerialSeams does.
  p.pc = others.pc ? others.pc : &pc;
  p.interrupts = others.interrupts ? others.interrupts : &fossil;
  p.watch = others.watch;
  p.shutdown = &shutdown;
  return p;
}

std::string screenRow(const TextScreen& screen, int row) {
  std::string s;
  for (int c = 1; c <= TextScreen::kColumns; ++c) s += static_cast<char>(screen.cell(c, row).ch);
  return s;
}

}  // namespace tolvo
