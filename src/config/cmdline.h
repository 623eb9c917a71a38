// The command-line switches, applied after the control file so that each of
// them overrides it.
#pragma once

namespace tolvo {

void applyCommandLine();

}  // namespace tolvo
