// The program's entry point: the Linux back ends and the serial line behind
// the seams, then one caller's visit.
#include "comm/driverport.h"
#include "game/game.h"
#include "platform/linux.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  tolvo::LinuxPlatform linuxPlatform(argc, argv);
  tolvo::installCommPort(&tolvo::systemPort());
  int code = tolvo::runProgramMain(tolvo::gameMain);
  tolvo::installCommPort(nullptr);
  return code;
}
