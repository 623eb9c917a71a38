#include "door/runtime.h"

namespace tolvo {

namespace {
DoorRuntime theRuntime;
}  // namespace

DoorRuntime& runtime() { return theRuntime; }

}  // namespace tolvo
