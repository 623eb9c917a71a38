/*
 * Keeps one caller record, built on first use and shared by reference.
 */
#include "dropfiles/callerrecord.h"

namespace tolvo {

CallerRecord& caller() {
  static CallerRecord record;
  return record;
}

}  // namespace tolvo
