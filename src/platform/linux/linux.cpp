#include "platform/linux/linux.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/linux/clock.h"
#include "platform/linux/console.h"
#include "platform/linux/files.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/outputqueue.h"
#include "platform/linux/process.h"
#include "platform/linux/renderer.h"
#include "platform/linux/serialdevice.h"
#include "platform/linux/signals.h"
#include "platform/linux/speaker.h"
#include "platform/linux/terminal.h"
#include "platform/linux/watchserver.h"
#include "platform/pc/emulatedpc.h"
#include "platform/pc/residentfossil.h"
#include "platform/platform.h"

namespace tolvo {

struct LinuxPlatform::Impl {
  Impl(int argc, char** argv)
      : process(argc, argv, [this] { release(); }, [this] { reclaim(); },
                [this] { return std::pair{terminal.inFd(), terminal.outFd()}; },
                [this] { return lineDescriptors(); }),
        waiter(&keyboard),
        console(terminal, keyboard, speaker, [this] { shown(); }),
        installed(seams()) {
    // Gathered output reaches the caller, and the screen the sysop, before
    // every wait; a watcher is served after every one.
    waiter.addFlushHook([this] {
      for (SerialDevice& device : devices)
        if (device.isOpen()) device.flush();
    });
    waiter.addFlushHook([this] { draw(); });
    waiter.addWakeHook([this] { watch.service(); });
    keyboard.onTextEntry([this](bool on) { watch.setTextEntry(on); });
  }

  Platform seams() {
    Platform p;
    p.screen = &screen;
    p.keyboard = &keyboard;
    p.clock = &clock;
    p.waiter = &waiter;
    p.random = &random;
    p.speaker = &speaker;
    p.files = &files;
    p.process = &process;
    p.console = &console;
    p.links = links();
    p.pc = &pc;
    p.interrupts = &fossil;
    p.watch = &watch;
    p.shutdown = &shutdown;
    return p;
  }

  // Brings the terminal up to the screen; with no terminal, nothing.  Its
  // size is asked again only after a SIGWINCH or a shell.
  void draw() {
    watch.flush();
    if (!terminal.hasOutput()) return;
    if (sizeStale || takeWindowResized()) measure();
    if (!terminal.offer(renderer.frame(screen))) renderer.invalidate();
    // A terminal holding bytes ends the next wait once it has room for them.
    terminal.holding() ? waiter.watchOutput(terminal.outFd()) : waiter.unwatchOutput(terminal.outFd());
  }

  // The terminal's size, for the renderer and for the screen's display rows.
  void measure() {
    sizeStale = false;
    takeWindowResized();  // this look answers every change noted so far
    if (!terminal.hasOutput()) return;
    if (auto size = terminal.size()) {
      renderer.setTerminalSize(size->first, size->second);
      screen.setDisplayRows(size->second);
    }
  }

  // A terminal was attached as the console: drawn whole from the next frame,
  // and its size known at once, for the door's start-up.
  void shown() {
    renderer.invalidate();
    measure();
  }

  // The caller's lines that are open, for the wait on the sysop's shell.
  std::vector<int> lineDescriptors() {
    std::vector<int> fds;
    for (SerialDevice& device : devices)
      if (device.isOpen()) fds.push_back(device.descriptor());
    return fds;
  }

  HostLinkTable links() { return {&devices[0], &devices[1], &devices[2], &devices[3]}; }

  void release() {
    draw();
    if (terminal.hasOutput()) terminal.write(renderer.handOver(screen.cursorRow()));
    terminal.leaveRaw();
  }

  void reclaim() {
    terminal.enterRaw();
    renderer.invalidate();
    sizeStale = true;  // the window may have changed while the shell had it
  }

  // The row below the last one written: the cursor's own row when it waits
  // in column 1, else the next, so that whatever comes after the door (the
  // shell's prompt) leaves every line of the last screen where it is.
  void handBackAtExit() {
    if (!terminal.hasOutput()) return;
    int row = screen.cursorRow() + (screen.whereX() > 1 ? 1 : 0);
    int rows = terminal.size() ? terminal.size()->second : screen.rows();
    std::string bytes = renderer.handOver(std::min(row, rows));
    if (row > rows) bytes += "\r\n";  // the last row is written: one line must scroll
    terminal.write(bytes);
  }

  // First, so that the descriptors it finds open are the ones the program
  // was given.
  LinuxProcess process;
  LinuxTerminal terminal;
  bool sizeStale = false;
  TextScreen screen{25};
  TerminalRenderer renderer;
  LinuxKeyboard keyboard;
  LinuxClock clock;
  LinuxWaiter waiter;
  LinuxRandom random;
  LinuxSpeaker speaker;
  PosixFileSystem files;
  LinuxConsole console;
  // The line stays open until the process ends, so that it survives closing
  // and reopening the port around a DOS shell.
  SerialDevice devices[4] = {SerialDevice(1), SerialDevice(2), SerialDevice(3), SerialDevice(4)};
  EmulatedPc pc{links()};
  ResidentFossil fossil{links(), waiter};
  Shutdown shutdown;
  WatchServer watch{screen, waiter,
                    [this](std::string_view keys) { keyboard.addKeys(keys, KeySource::Watcher); }};
  ScopedPlatform installed;
};

LinuxPlatform::LinuxPlatform(int argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {
  installSignalHandlers();
  // Large blocks (a month's records, a bulletin) each in memory of their
  // own, given back when freed.  The C library would raise this bound after
  // the first such free and keep the later ones in its heap once freed, so
  // that the peak held would depend on the order of the frees (half a
  // megabyte more with 10,000 records) rather than on what is held.
#ifdef M_MMAP_THRESHOLD
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

LinuxPlatform::~LinuxPlatform() {
  impl_->speaker.off();
  // Error lines still waiting for a decision go to standard error now, and
  // its reader has them before the program is gone: on a BBS's pty it may
  // be the caller, whose BBS stops reading when the door exits.
  impl_->console.attach(ConsoleChoice{});
  if (impl_->console.reportedOnStandardError())
    awaitTaken(STDERR_FILENO, steadyMs() + SerialDevice::kDrainLimitMs);
  impl_->draw();
  impl_->handBackAtExit();
  impl_->terminal.leaveRaw();
  impl_->watch.close();
  // Closed while the waiter they are watched by is still installed.
  for (SerialDevice& device : impl_->devices) device.close();
  removeSignalHandlers();
}

}  // namespace tolvo
