/*
 * Holds one mutable caller record, shared by reference, so later callers see earlier writes.
 */
#include "common/callerrecord.h"

namespace tolvo {

namespace {
CallerRecord theCaller;
}  // namespace

CallerRecord& caller() { return theCaller; }

}  // namespace tolvo
