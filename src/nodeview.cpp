// tolvo-inspect: the sysop's view of what the door reads for a node.
#include <iostream>

#include "dropfiles/nodeview.h"
#include "platform/linux_files.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  tolvo::PosixFileSystem files;
  tolvo::platform().files = &files;
  return tolvo::inspectMain({argv + 1, argv + argc}, std::cout, std::cerr);
}
