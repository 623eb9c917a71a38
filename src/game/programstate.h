// A fresh run, or a fresh test: every layer's state records back to their
// start values in one call.
#pragma once

namespace tolvo {

void resetAllState();

}  // namespace tolvo
