// The drop-file formats and the local logons, and their one table.  Each
// format's file holds a pure parser (the file's bytes in, the fields out; a
// field the format does not carry is left as it was) and a reader, which
// opens the file under the drop path and hands its bytes to the parser.  A
// new format is its file, its declarations and row here, its test and its
// entry in the manual page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bbstype.h"
#include "common/callerrecord.h"
#include "common/doorconfig.h"

namespace tolvo {

// DOOR.SYS; RemoteAccess writes its first line without the colon.
void parseDoorSys(std::string_view data, bool ra200FirstLine, CallerRecord& rec);
void readDoorSys(bool ra200FirstLine);

// DORINFO<node>.DEF, or DORINFO1.DEF whatever the node.
std::string dorinfoFileName(bool fixedName, uint8_t node);
void parseDorinfo(std::string_view data, bool color1, CallerRecord& rec);
void readDorinfo(bool fixedName);

// PCBOARD.SYS in both layouts.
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
void readPcboard12();
void readPcboard14();

// CHAIN.TXT; it also sets three DoorConfig fields.
void parseChainTxt(std::string_view data, CallerRecord& rec, DoorConfig& config);
void readChainTxt();

// INFO.BBS and CALLINFO.BBS.
void parseInfoBbs(std::string_view data, CallerRecord& rec);
void parseCallinfoBbs(std::string_view data, CallerRecord& rec);
void readInfoBbs();
void readCallinfoBbs();

// SFDOORS.DAT and JUMPER.DAT.
void parseSfdoorsDat(std::string_view data, CallerRecord& rec);
void parseJumperDat(std::string_view data, CallerRecord& rec);
void readSfdoorsDat();
void readJumperDat();

// DOOR32.SYS: always a caller on the door's COM1; line 2 goes to lineHandle.
void parseDoor32Sys(std::string_view data, CallerRecord& rec);
void readDoor32Sys();

// The local logons and the maintenance run.
void localLogon();
void sysopFastLogon();
void maintenanceLogon();

// One row per kind, by the number the door stores: its BBSTYPE words, its
// names on the information screen and its reader.  Qbbs has no word of its
// own (QUICK reads the same file as RBBS); Unassigned reads nothing.
inline constexpr BbsFormat kBbsFormats[] = {
    {BbsType::Maint, {}, "Maint", "n/a", maintenanceLogon},
    {BbsType::Local, {"LOCAL"}, "Local", "n/a", localLogon},
    {BbsType::Sysop, {"SYSOP"}, "Sysop", "n/a", sysopFastLogon},
    {BbsType::Qbbs, {}, "QBBS", "DORINFOx.DEF", [] { readDorinfo(false); }},
    {BbsType::PcBoard12, {"PCB12"}, "PCBoard 12", "PCBOARD.SYS", readPcboard12},
    {BbsType::Wwiv, {"WWIV"}, "WWIV", "CHAIN.TXT", readChainTxt},
    {BbsType::Unassigned, {}, "n/a", "", [] {}},
    {BbsType::Rbbs, {"RBBS", "QUICK"}, "RBBS 16+", "DORINFOx.DEF", [] { readDorinfo(false); }},
    {BbsType::Phoenix, {"PHOENIX"}, "Phoenix", "INFO.BBS", readInfoBbs},
    {BbsType::Wildcat, {"WILDCAT"}, "Wildcat", "CALLINFO.BBS", readCallinfoBbs},
    {BbsType::PcBoard14, {"PCB14"}, "PCBoard 14", "PCBOARD.SYS", readPcboard14},
    {BbsType::DoorSys, {"DOORSYS", "WC30"}, "DOORSYS", "DOOR.SYS", [] { readDoorSys(false); }},
    {BbsType::Spitfire, {"SPITFIRE"}, "Spitfire", "SFDOORS.DAT", readSfdoorsDat},
    {BbsType::TwoAm, {"2AM"}, "2am-bbs", "JUMPER.DAT", readJumperDat},
    {BbsType::Ra110, {"RA110"}, "RA 110", "DORINFO1.DEF", [] { readDorinfo(true); }, true},
    {BbsType::Ra200, {"RA200"}, "RA 200", "DOOR.SYS", [] { readDoorSys(true); }},
    {BbsType::Door32, {"DOOR32"}, "DOOR32", "DOOR32.SYS", readDoor32Sys},
};
static_assert(everyRowComplete(kBbsFormats), "a row of kBbsFormats lacks a name, file or reader");
static_assert(typesDistinct(kBbsFormats), "two rows of kBbsFormats have one number");
static_assert(wordsDistinct(kBbsFormats), "two rows of kBbsFormats share a BBSTYPE word");

// The row of the type the control file or the command line chose, or nullptr.
inline const BbsFormat* bbsFormat(BbsType type) { return findBbsFormat(kBbsFormats, type); }

}  // namespace tolvo
