// tolvo, the door: the Linux back ends and the serial line behind the seams,
// then one caller's visit.
#include "comm/driverport.h"
#include "game/game.h"
#include "platform/linux/linux.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  tolvo::LinuxPlatform linuxPlatform(argc, argv);
  tolvo::ScopedPort port(&tolvo::systemPort());
  return tolvo::runProgramMain(tolvo::gameMain);
}
