// The command-line switches, applied after the control file so that each of
// them overrides it.
#pragma once

namespace tolvo {

void applyCommandLine();

// /F<dir>: the door's folder (control files, score file, flag, log), for a
// BBS that starts doors from a folder of its own.  Entered before the
// control file is read; a folder that cannot be entered ends the program
// with the system's error code.  Without /F the working directory is it.
void enterDoorFolder();

}  // namespace tolvo
