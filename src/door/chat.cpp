// Chat between sysop and caller: each side types in its own colour on both
// screens, and a word that runs past column 75 moves to the next line.
#include "door/chat.h"

#include <string>

#include "console/ansi.h"
#include "console/utils.h"
#include "door/input.h"
#include "door/output.h"
#include "door/runtime.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

constexpr int kWrapBeyond = 75;
constexpr size_t kMaxWord = 255;  // further letters of one word are shown but not kept
constexpr uint8_t kBackspace = 8, kEnter = 13, kBlank = 32, kEsc = 27;
constexpr int kCallerColor = 14, kSysopColor = 9;

struct ChatLine {
  int wrapColumn = 0;  // column just after the last blank; 0: none since the line began
  std::string word;    // typed since that blank
};

int column() { return localScreen().whereX(); }

void wrapIfNeeded(ChatLine& line) {
  if (column() <= kWrapBeyond) return;
  if (line.wrapColumn == 0) {
    doorWriteLn("");
    return;
  }
  // Bounded, so a cursor that will not move back cannot hold chat here.
  for (int n = 0; n < TextScreen::kColumns && column() > line.wrapColumn; ++n) doorWrite("\b \b");
  doorWriteLn("");
  doorWrite(line.word);
}

void typeKey(ChatLine& line, uint8_t key) {
  doorWrite(std::string(1, static_cast<char>(key)));
  if (key == kBackspace) {
    doorWrite(" \b");
    if (!line.word.empty()) line.word.pop_back();
  } else if (key == kEnter) {
    doorWrite("\n");
    line = ChatLine{};
  } else if (key == kBlank) {
    line.wrapColumn = column();
    line.word.clear();
  } else if (line.word.size() < kMaxWord) {
    line.word += static_cast<char>(key);
  }
  wrapIfNeeded(line);
}

}  // namespace

void hotChat() {
  DoorRuntime& rt = runtime();
  // The sysop types words here: è is a letter, not Alt-H.
  TextEntry typing(localKeyboard());
  saveScreen(localScreen());
  doorWriteLn("");
  doorBackground(0);
  doorColor(12);
  doorWriteLn("Chat mode enabled. ESC exits.");
  doorColor(kSysopColor);
  bool lastRemote = false;
  ChatLine line;
  uint8_t key = 0;
  while (key != kEsc) {
    key = doorGetKey();
    if (rt.lastKeyRemote != lastRemote) {
      lastRemote = rt.lastKeyRemote;
      doorColor(lastRemote ? kCallerColor : kSysopColor);
    }
    typeKey(line, key);
  }
  doorColor(rt.normalFore);
  restoreScreen(localScreen());
  // The closing ESC went to the local emulator too, which now waits for the
  // rest of a sequence and would show the next byte of output as an ESC
  // glyph.  The caller's terminal has its sequence closed by the colour chat
  // ends with; locally the colour is set directly, so it is dropped here.
  localEmulator().cancelSequence();
}

}  // namespace tolvo
