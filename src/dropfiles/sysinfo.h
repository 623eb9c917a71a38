// The sysop's "Current System Information" screen: the caller record as the
// door sees it, on the local screen only.
#pragma once

namespace tolvo {

void showSystemInfo();

}  // namespace tolvo
