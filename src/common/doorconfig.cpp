/*
 * Holds one settings object; setDefaults assigns into it, so references stay valid.
 */
#include "common/doorconfig.h"

namespace tolvo {

namespace {
DoorConfig theConfig;
}  // namespace

DoorConfig& doorConfig() { return theConfig; }

}  // namespace tolvo
