#pragma once

#include <cstdint>

namespace tolvo {

// The kinds of logon and drop file.
enum class BbsType : uint8_t {
  Maint = 0,
  Local = 1,
  Sysop = 2,
  Qbbs = 3,
  PcBoard12 = 4,
  Wwiv = 5,
  Unassigned = 6,
  Rbbs = 7,
  Phoenix = 8,
  Wildcat = 9,
  PcBoard14 = 10,
  DoorSys = 11,
  Spitfire = 12,
  TwoAm = 13,
  Ra110 = 14,
  Ra200 = 15,
  Door32 = 16,
};

inline constexpr int kBbsTypeCount = 17;

// Display names and the drop-file names shown to the sysop ("x" is the node).
extern const char* const BbsTypeNames[kBbsTypeCount];
extern const char* const BbsDropFileNames[kBbsTypeCount];

}  // namespace tolvo
