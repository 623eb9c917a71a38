// Output through each driver to a pseudo-terminal: bytes per second from
// doorWrite, and write calls per kilobyte when the door waits once per
// kilobyte (the goal is at most 8).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "comm/driverport.h"
#include "comm/uart.h"
#include "common/callerrecord.h"
#include "door/output.h"
#include "door/runtime.h"
#include "game/programstate.h"
#include "platform/linux/serialdevice.h"
#include "platform/pc/emulatedpc.h"
#include "platform/pc/residentfossil.h"
#include "support/fakes/fakes.h"

namespace tolvo {
namespace {

void outputToPty(benchmark::State& state, bool fossil) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::string slave = ptsname(master);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    char buf[8192];
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0 && ::read(master, buf, sizeof buf) <= 0) break;
    }
  });
  {
    FakePlatform fake;
    resetAllState();
    caller().local = false;
    SerialDevice device(1, slave);
    HostLinkTable table{&device, nullptr, nullptr, nullptr};
    EmulatedPc pc;
    ResidentFossil resident;
    platform().links = table;
    platform().pc = &pc;
    platform().interrupts = &resident;
    DriverPort port;
    platform().port = &port;
    fossil ? commSelectFossil() : commSelectInternal();
    commOpen(1);
    commSetSpeed(38400);
    const std::string kilobyte(1024, 'x');
    long writesBefore = device.writeCalls();
    for (auto _ : state) {
      doorWrite(kilobyte);
      waiter().waitForInput(0);
    }
    state.SetBytesProcessed(state.iterations() * 1024);
    state.counters["writes_per_KB"] =
        static_cast<double>(device.writeCalls() - writesBefore) / state.iterations();
    commDrainOutput();
    commClose();
    uartReset();
    resetAllState();
  }
  stop = true;
  reader.join();
  ::close(master);
}

void BM_OutputFossil(benchmark::State& state) { outputToPty(state, true); }
void BM_OutputInternal(benchmark::State& state) { outputToPty(state, false); }
BENCHMARK(BM_OutputFossil);
BENCHMARK(BM_OutputInternal);

}  // namespace
}  // namespace tolvo

BENCHMARK_MAIN();
