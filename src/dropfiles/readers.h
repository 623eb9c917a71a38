// One reader per drop-file format; each opens its file under the drop path,
// fills the caller record and, for CHAIN.TXT, three DoorConfig fields.
#pragma once

namespace tolvo {

void readDoorSys(bool ra200FirstLine);
void readDorinfo(bool fixedName);
void readPcboard12();
void readPcboard14();
void readChainTxt();
void readInfoBbs();
void readCallinfoBbs();
void readSfdoorsDat();
void readJumperDat();
void readDoor32Sys();

// Local logons and the maintenance run.
void localLogon();
void sysopFastLogon();
void maintenanceLogon();

}  // namespace tolvo
