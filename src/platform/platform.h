// The seams to the operating system and the machine, as one set: the Linux
// back ends installed by a program's entry point, fakes by a test.  A
// ScopedPlatform installs a whole set and puts the previous one back when it
// goes, so nothing is wired by hand and nothing is left behind.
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
class CommPort;  // the port layer's interface (comm/commport.h)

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
  // The caller's line as the door uses it; null: no line at all.
  CommPort* port = nullptr;
  // Where a watcher attaches; null: nowhere.
  WatchPoint* watch = nullptr;
};

namespace detail {
// Constant-initialised: reached without a call or a guard, as it is once or
// more for every character the door sends.
extern constinit Platform installedSeams;
}  // namespace detail

// The installed set.  A test may change one seam of it in place; the
// ScopedPlatform that installed the set restores everything.
inline Platform& platform() { return detail::installedSeams; }

class ScopedPlatform {
 public:
  // Installs seams, with no shutdown handlers and no fatal-message sink yet;
  // the waiter flushes the host links before every wait from now on.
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

}  // namespace tolvo
