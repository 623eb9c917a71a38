#include "platform/linux/linux.h"

#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "platform/linux/keyboard.h"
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
  Impl(int argc, char** argv, CommPort* port)
      : keyboard(terminal.inFd()),
        waiter(&keyboard),
        speaker(terminal.outFd()),
        process(argc, argv, [this] { release(); }, [this] { reclaim(); },
                [this] { return std::pair{terminal.inFd(), terminal.outFd()}; }),
        installed(seams(port)) {}

  Platform seams(CommPort* port) {
    Platform p;
    p.screen = &screen;
    p.keyboard = &keyboard;
    p.clock = &clock;
    p.waiter = &waiter;
    p.random = &random;
    p.speaker = &speaker;
    p.files = &files;
    p.process = &process;
    p.links = {&devices[0], &devices[1], &devices[2], &devices[3]};
    p.pc = &pc;
    p.interrupts = &fossil;
    p.port = port;
    p.watch = &watch;
    return p;
  }

  // Brings the terminal up to the screen; with no terminal, nothing.
  void draw() {
    watch.flush();
    if (!terminal.hasOutput()) return;
    measure();
    terminal.write(renderer.frame(screen));
  }

  // The terminal's size, for the renderer and for the screen's display rows.
  void measure() {
    if (!terminal.hasOutput()) return;
    if (auto size = terminal.size()) {
      renderer.setTerminalSize(size->first, size->second);
      screen.setDisplayRows(size->second);
    }
  }

  void release() {
    draw();
    if (terminal.hasOutput()) terminal.write(renderer.handOver(screen.cursorRow()));
    terminal.leaveRaw();
  }

  void reclaim() {
    terminal.enterRaw();
    renderer.invalidate();
  }

  LinuxTerminal terminal;
  TextScreen screen{25};
  TerminalRenderer renderer;
  LinuxKeyboard keyboard;
  LinuxClock clock;
  LinuxWaiter waiter;
  LinuxRandom random;
  LinuxSpeaker speaker;
  PosixFileSystem files;
  LinuxProcess process;
  // The line stays open until the process ends, so that it survives closing
  // and reopening the port around a DOS shell.
  SerialDevice devices[4] = {SerialDevice(1), SerialDevice(2), SerialDevice(3), SerialDevice(4)};
  EmulatedPc pc;
  ResidentFossil fossil;
  WatchServer watch{screen, waiter,
                    [this](std::string_view keys) { keyboard.addKeys(keys, KeySource::Watcher); }};
  ScopedPlatform installed;
};

LinuxPlatform::LinuxPlatform(int argc, char** argv, CommPort* port)
    : impl_(std::make_unique<Impl>(argc, argv, port)) {
  installSignalHandlers();
  impl_->terminal.enterRaw();
  impl_->measure();  // known before the first draw, for the door's start-up
  impl_->waiter.addFlushHook([impl = impl_.get()] { impl->draw(); });
  impl_->waiter.addWakeHook([impl = impl_.get()] { impl->watch.service(); });
}

LinuxPlatform::~LinuxPlatform() {
  impl_->speaker.off();
  impl_->draw();
  if (impl_->terminal.hasOutput())
    impl_->terminal.write(impl_->renderer.handOver(impl_->screen.rows()) + "\r\n");
  impl_->terminal.leaveRaw();
  impl_->watch.close();
  // Closed while the waiter they are watched by is still installed.
  for (SerialDevice& device : impl_->devices) device.close();
  removeSignalHandlers();
}

}  // namespace tolvo
