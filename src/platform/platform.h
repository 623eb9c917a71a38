// The seams to the operating system and the machine, as one set: the Linux
// back ends built and installed by a program's entry point, fakes by a test.
// Whoever builds a set also makes its registrations (the waiter's flush
// hooks, the Shutdown of its run), so a new set starts with none of another
// one's.  A ScopedPlatform installs a whole set and puts the previous one
// back when it goes, so nothing is wired by hand and nothing is left behind.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/hostlink.h"
#include "platform/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/process.h"
#include "platform/speaker.h"
#include "platform/waiter.h"
#include "platform/watch.h"

namespace tolvo {

class PcHardware;
class SoftwareInterrupts;

struct Platform {
  TextScreen* screen = nullptr;
  Keyboard* keyboard = nullptr;
  Clock* clock = nullptr;
  Waiter* waiter = nullptr;
  Random* random = nullptr;
  Speaker* speaker = nullptr;
  FileSystem* files = nullptr;
  Process* process = nullptr;
  // Where the local screen is drawn and error lines are reported; null: nowhere.
  Console* console = nullptr;
  // The host ends behind COM1 to COM4 (null: no device), the PC the internal
  // driver programs, and what answers the FOSSIL driver's interrupt.
  HostLinkTable links{};
  PcHardware* pc = nullptr;
  SoftwareInterrupts* interrupts = nullptr;
  // Where a watcher attaches; null: nowhere.
  WatchPoint* watch = nullptr;
  // The way out: shutdown handlers, fatal sink, exit code; null: nothing
  // runs on the way out.
  Shutdown* shutdown = nullptr;
};

namespace detail {
// Constant-initialised: reached without a call or a guard, as it is once or
// more for every character the door sends.
extern constinit Platform installedSeams;
}  // namespace detail

// The installed set.
inline Platform& platform() { return detail::installedSeams; }

class ScopedPlatform {
 public:
  explicit ScopedPlatform(const Platform& seams);
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform previous_;
};

inline TextScreen& localScreen() { return *platform().screen; }
inline Keyboard& localKeyboard() { return *platform().keyboard; }
inline Clock& systemClock() { return *platform().clock; }
inline Waiter& waiter() { return *platform().waiter; }
inline Random& randomSource() { return *platform().random; }
inline Speaker& speaker() { return *platform().speaker; }
inline FileSystem& fileSystem() { return *platform().files; }
inline Process& process() { return *platform().process; }
// The PC the internal driver programs, reached a dozen times for every
// character it sends, and the FOSSIL's interrupt, once for each.
inline PcHardware& pcHardware() { return *platform().pc; }
inline SoftwareInterrupts& softwareInterrupts() { return *platform().interrupts; }

}  // namespace tolvo
