/*
 * Two parallel tables indexed by the number of a BbsType, so position alone ties an entry to its
 * type: index 10 gives "PCBoard 14" and "PCBOARD.SYS". Reordering the enum means reordering both.
 */
#include "common/bbstype.h"

namespace tolvo {

const char* const BbsTypeNames[kBbsTypeCount] = {
    "Maint",   "Local",      "Sysop",   "QBBS",     "PCBoard 12", "WWIV",
    "n/a",     "RBBS 16+",   "Phoenix", "Wildcat",  "PCBoard 14", "DOORSYS",
    "Spitfire", "2am-bbs",   "RA 110",  "RA 200",
    "DOOR32"};

const char* const BbsDropFileNames[kBbsTypeCount] = {
    "n/a",         "n/a",          "n/a",         "DORINFOx.DEF", "PCBOARD.SYS", "CHAIN.TXT",
    "",            "DORINFOx.DEF", "INFO.BBS",    "CALLINFO.BBS", "PCBOARD.SYS", "DOOR.SYS",
    "SFDOORS.DAT", "JUMPER.DAT",   "DORINFO1.DEF", "DOOR.SYS",
    "DOOR32.SYS"};

}  // namespace tolvo
