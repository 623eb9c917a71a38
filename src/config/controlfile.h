// The node control file and the command line.
#pragma once

#include <string>

namespace tolvo {

void readControlFile(const std::string& ctlFile);
void applyCommandLine();

}  // namespace tolvo
