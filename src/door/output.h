// The output layer: every character for the caller goes out through here,
// and the same text is mirrored on the sysop's local screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/ansi.h"

namespace tolvo {

void doorWrite(std::string_view text);
void doorWriteLn(std::string_view text);
void doorColor(int color);
void doorColors(int fore, int back);
void doorBackground(int color);
void doorGotoXY(int column, int row);
void doorClrScr();
void doorClrEol();

// The local ANSI emulator on the local screen, in the program's emulator
// and music state, its tunes on the speaker.
AnsiEmulator localEmulator();

// To the port only; callers check CallerRecord::local first.
void remoteWrite(std::string_view text);
void remoteWriteChar(uint8_t c);

// Local colours only, honouring MONO.
void setLocalFore(int color);
void setLocalBack(int color);

}  // namespace tolvo
