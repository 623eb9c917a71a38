/*
 * Builds the Linux back ends inside one Impl, joins them with callbacks and publishes pointers to
 * them through the shared platform(). Construction installs the signal handlers, enters raw mode
 * and hooks drawing to the clock's flush before filling in the pointers. Destruction draws a last
 * frame, gives the terminal back and restores the earlier platform.
 */
#include "platform/linux.h"

#include "platform/linux_clock.h"
#include "platform/linux_files.h"
#include "platform/linux_keyboard.h"
#include "platform/linux_process.h"
#include "platform/linux_signals.h"
#include "platform/linux_speaker.h"
#include "platform/linux_terminal.h"
#include "platform/linux_wait.h"
#include "platform/platform.h"
#include "platform/renderer.h"

namespace tolvo {

// Members are initialised in declaration order: terminal must stay ahead of keyboard and speaker,
// which take its descriptors.
struct LinuxPlatform::Impl {
  Impl(int argc, char** argv)
      : keyboard(terminal.inFd()),
        clock(&keyboard),
        speaker(terminal.outFd()),
        process(argc, argv, [this] { release(); }, [this] { reclaim(); },
                [this] { return std::pair{terminal.inFd(), terminal.outFd()}; }),
        previous(platform()) {}

  // Brings the terminal up to the screen; with no terminal, nothing.
  void draw() {
    if (!terminal.hasOutput()) return;
    if (auto size = terminal.size()) renderer.setTerminalSize(size->first, size->second);
    terminal.write(renderer.frame(screen));
  }

  // Draws before handing over, so the terminal shows the latest screen, and leaves raw mode last,
  // once everything is written.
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
  LinuxRandom random;
  LinuxSpeaker speaker;
  PosixFileSystem files;
  LinuxProcess process;
  Platform previous;
};

LinuxPlatform::LinuxPlatform(int argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {
  installSignalHandlers();
  impl_->terminal.enterRaw();
  // The hook holds the Impl's heap address, which stays the same until destruction.
  impl_->clock.addFlushHook([impl = impl_.get()] { impl->draw(); });
  Platform& p = platform();
  p.screen = &impl_->screen;
  p.keyboard = &impl_->keyboard;
  p.clock = &impl_->clock;
  p.random = &impl_->random;
  p.speaker = &impl_->speaker;
  p.files = &impl_->files;
  p.process = &impl_->process;
}

LinuxPlatform::~LinuxPlatform() {
  impl_->speaker.off();
  impl_->draw();
  // Passes the row count, not the cursor row as release() does. Raw mode is still on, hence the
  // explicit carriage return.
  if (impl_->terminal.hasOutput())
    impl_->terminal.write(impl_->renderer.handOver(impl_->screen.rows()) + "\r\n");
  impl_->terminal.leaveRaw();
  removeSignalHandlers();
  // Impl dies after this body, so its pointers must be gone from platform() by then.
  platform() = impl_->previous;
}

void LinuxPlatform::watchInput(int fd) { watchInputFd(fd); }

void LinuxPlatform::unwatchInput(int fd) { unwatchInputFd(fd); }

}  // namespace tolvo
