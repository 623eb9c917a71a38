/*
 * Sends the door's text, colours and cursor moves to the caller and repeats them on the local
 * screen. On a local run the remote part is skipped. The colour calls do nothing on either side
 * unless the caller record has ansi set. They leave their state in runtime() and in the blink flag
 * of ansiState(), which doorColor reads to choose its sequence.
 */
#include "door/output.h"

#include <string>

#include "comm/commport.h"
#include "common/doorconfig.h"
#include "console/ansi.h"
#include "door/input.h"
#include "door/rip.h"
#include "door/runtime.h"
#include "common/callerrecord.h"
#include "common/colors.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

// ANSI SGR code of a PC colour; above 100 means bold plus (code - 100).
int ansiFore(int pcColor) { return sgrFore(pcColor) + (pcColor & 8 ? 100 : 0); }

// The copy is declared outside the if because text may point into it until the write is done.
void writeLocalCopy(std::string_view text) {
  std::string copy;
  if (doorConfig().quiet && text.find('\a') != std::string_view::npos) {
    for (char c : text)
      if (c != '\a') copy += c;
    text = copy;
  }
  if (runtime().localAnsi)
    localEmulator().write(text);
  else
    localScreen().write(text);
}

void send(std::string_view text) {
  if (!caller().local) remoteWrite(text);
}

std::string num(int n) { return std::to_string(n); }

}  // namespace

AnsiEmulator localEmulator() {
  return AnsiEmulator(ansiState(), localScreen(), MusicPlayer(musicSettings(), speaker(), waiter()));
}

void remoteWrite(std::string_view text) {
  for (char c : text) commSendChar(static_cast<uint8_t>(c));
}

void remoteWriteChar(uint8_t c) { commSendChar(c); }

void doorWrite(std::string_view text) {
  send(text);
  writeLocalCopy(text);
}

void doorWriteLn(std::string_view text) {
  send(text);
  send("\r\n");
  if (runtime().localAnsi) {
    std::string copy(text);
    copy += "\r\n";
    writeLocalCopy(copy);
  } else {
    writeLocalCopy(text);
    localScreen().write("\r\n");
  }
  DoorRuntime& rt = runtime();
  // Counting starts at 1, so the pause comes after 23 lines. The count goes back to 1 before the
  // prompt, so a line written during it starts a new count. Line ends inside doorWrite are not
  // counted.
  if (++rt.lineCount >= 24) {
    rt.lineCount = 1;
    if (rt.pauseEnabled) doorPressEnter();
  }
}

void setLocalFore(int color) {
  // Values above 15 blink and are held to 16 plus the low four bits: 28 stays 28, a blinking 12.
  if (doorConfig().color) localScreen().setTextColor(color > 15 ? 16 + (color & 15) : color);
}

void setLocalBack(int color) {
  if (doorConfig().color) localScreen().setTextBackground(color & 7);
}

void doorColor(int c) {
  if (!caller().ansi) return;
  DoorRuntime& rt = runtime();
  // The bright sequence below carries no reset and so could not end a blink; doorColors sends the
  // full set instead.
  if (ansiState().colours.blinkOn || rt.lastFore > 99) {
    doorColors(c, rt.curBack);
    return;
  }
  bool wasBright = rt.lastFore > 7;
  rt.lastFore = static_cast<uint8_t>(c);
  setLocalFore(c);
  if (caller().local) return;
  int f = ansiFore(c & 15);
  if (c < 8)
    remoteWrite(wasBright ? "\x1b[0;" + num(f) + ";" + num(sgrBack(rt.curBack)) + "m"
                          : "\x1b[0;" + num(f) + "m");
  else
    remoteWrite("\x1b[1;" + num(f - 100) + "m");
}

void doorColors(int fg, int bg) {
  if (!caller().ansi) return;
  DoorRuntime& rt = runtime();
  rt.lastFore = static_cast<uint8_t>(fg);
  bool blink = fg > 99;
  ansiState().colours.blinkOn = blink;
  // A fg of 112 is a blinking 12: the local screen gets 28 and the caller the 1;5 sequence.
  // lastFore keeps 112, which sends the next doorColor back here.
  if (blink) fg -= 100;
  setLocalFore(blink ? fg + 16 : fg);
  if (bg >= 8) bg -= 8;
  setLocalBack(bg);
  rt.curBack = static_cast<uint8_t>(bg);
  if (caller().local) return;
  int f = ansiFore(fg & 15);
  std::string b = num(sgrBack(bg));
  if (blink)
    remoteWrite(f < 100 ? "\x1b[0;5;" + num(f) + ";" + b + "m"
                        : "\x1b[1;5;" + num(f - 100) + ";" + b + "m");
  else
    remoteWrite(f < 100 ? "\x1b[0;" + num(f) + ";" + b + "m"
                        : "\x1b[0;1;" + num(f - 100) + ";" + b + "m");
}

void doorBackground(int bg) {
  if (!caller().ansi) return;
  if (bg >= 8) bg -= 8;
  setLocalBack(bg);
  runtime().curBack = static_cast<uint8_t>(bg);
  send("\x1b[" + num(sgrBack(bg)) + "m");
}

void doorGotoXY(int column, int row) {
  localScreen().gotoXY(column, row);
  if (caller().local) return;
  // The row goes first: column 10, row 5 is sent as ESC[5;10f. At graphics levels other than 3 and
  // 5 only the local cursor moves.
  if (caller().graphics == 3)
    remoteWrite("\x1b[" + num(row) + ";" + num(column) + "f");
  else if (caller().graphics == 5)
    ripMoveTo(column, row);
}

void doorClrScr() {
  send(runtime().ansiClear ? "\x1b[2J\x1b[H" : "\f");
  localScreen().clrScr();
  runtime().lineCount = 1;
  // As 99 is above 7, doorColor takes the earlier colour as bright, so a dark colour sent next
  // brings the background with it.
  runtime().lastFore = 99;
}

void doorClrEol() {
  send("\x1b[K");
  localScreen().clrEol();
}

}  // namespace tolvo
