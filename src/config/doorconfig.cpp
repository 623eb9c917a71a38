/*
 * Holds the one settings object, built with its defaults on first use.
 */
#include "config/doorconfig.h"

namespace tolvo {

DoorConfig& doorConfig() {
  static DoorConfig config;
  return config;
}

}  // namespace tolvo
