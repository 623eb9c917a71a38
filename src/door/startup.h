// Door start-up and shutdown.
#pragma once

#include <string>

namespace tolvo {

void doorStart(const std::string& ctlFile);
void doorShutdown();
void doorOpenPort();

}  // namespace tolvo
