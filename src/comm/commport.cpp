#include "comm/commport.h"

namespace tolvo {

namespace {
NullPort nullPort;
CommPort* installed = &nullPort;
}  // namespace

void installCommPort(CommPort* port) { installed = port ? port : &nullPort; }

CommPort& commPort() { return *installed; }

}  // namespace tolvo
