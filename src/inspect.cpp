// tolvo-inspect: the sysop's view of what the door reads for a node.
#include <iostream>

#include "dropfiles/inspect_run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  tolvo::platform().files = &tolvo::inspectorFileSystem();
  return tolvo::inspectMain({argv + 1, argv + argc}, std::cout, std::cerr);
}
