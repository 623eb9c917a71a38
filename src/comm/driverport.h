// The port layer with its two drivers behind it, as the program uses it.
#pragma once

#include "comm/commport.h"

namespace tolvo {

// The one instance, forwarding to the FOSSIL or the internal UART driver.
CommPort& systemPort();

}  // namespace tolvo
