// The drop-file formats as pure conversions: the file's bytes in, the fields
// out.  The readers of readers.h open the file and hand its bytes here; a
// field a format does not carry is left as it was.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/doorconfig.h"
#include "common/callerrecord.h"

namespace tolvo {

void parseDoorSys(std::string_view data, bool ra200FirstLine, CallerRecord& rec);

// DORINFO<node>.DEF, or DORINFO1.DEF whatever the node.
std::string dorinfoFileName(bool fixedName, uint8_t node);
void parseDorinfo(std::string_view data, bool color1, CallerRecord& rec);

inline constexpr size_t kPcboardRecordSize = 128;
using PcboardRecord = std::array<uint8_t, kPcboardRecordSize>;
// The first record of the file; nothing when the file is shorter.
std::optional<PcboardRecord> pcboardRecord(std::string_view data);
// The older layout has no port of its own: ctlComPort is the one the
// control file named.
void parsePcboard12(const PcboardRecord& record, uint8_t ctlComPort, CallerRecord& rec);
void parsePcboard14(const PcboardRecord& record, CallerRecord& rec);
// Minutes from the older layout's three second counts: (b - (c - a)) / 60,
// rounded half away from zero, held to 0..255.
int16_t pcboardTimeLeft(double a, double b, double c);

void parseChainTxt(std::string_view data, CallerRecord& rec, DoorConfig& config);
void parseInfoBbs(std::string_view data, CallerRecord& rec);
void parseCallinfoBbs(std::string_view data, CallerRecord& rec);
void parseSfdoorsDat(std::string_view data, CallerRecord& rec);
void parseJumperDat(std::string_view data, CallerRecord& rec);
// DOOR32.SYS: always a caller on the door's COM1; line 2 goes to lineHandle.
void parseDoor32Sys(std::string_view data, CallerRecord& rec);

}  // namespace tolvo
