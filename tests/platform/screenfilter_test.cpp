// The viewer's filter of a door's screen bytes: a table of what passes and
// what is dropped, each case also fed split at every byte and a byte at a
// time; and every frame the door's renderer can draw passes unchanged.
#include "platform/line/screenfilter.h"

#include <gtest/gtest.h>

#include "platform/linux/renderer.h"
#include "platform/pc/screen.h"

namespace tolvo {
namespace {

using namespace std::string_literals;

// One filter takes every piece in turn, so a sequence cut between two pieces comes out right only
// if the filter remembers how it began. A new filter for each call keeps an unfinished end, such
// as the lone \xe2, from reaching the next case.
std::string filtered(const std::vector<std::string_view>& pieces) {
  ScreenFilter filter;
  std::string out;
  for (std::string_view p : pieces) filter.feed(p, out);
  return out;
}

TEST(ScreenFilter, OnlyWhatTheRendererDrawsPassesInAnyPieces) {
  struct Case {
    const char* name;
    // Some literals are broken after a hex escape because \x takes every hex digit that follows:
    // "\x18b" would be one number too big for a char, where "\x18" "b" is CAN and then a letter.
    std::string in, out;
  } cases[] = {
      {"text and the bell", "Hello, caller!\a", "Hello, caller!\a"},
      {"cp437 glyphs in UTF-8", "\u2554\u2550\u2557 \u263A\u2302\u00A0\u00C7", "\u2554\u2550\u2557 \u263A\u2302\u00A0\u00C7"},
      {"colours, position, erase, cursor", "\x1b[0;97;40;5mX\x1b[12;80H\x1b[2J\x1b[K\x1b[?25l\x1b[?25h\x1b[m",
       "\x1b[0;97;40;5mX\x1b[12;80H\x1b[2J\x1b[K\x1b[?25l\x1b[?25h\x1b[m"},
      {"a clipboard write, ended by BEL", "a\x1b]52;c;ZXZpbA==\ab", "ab"},
      {"a title, ended by ST", "a\x1b]0;owned\x1b\\b", "ab"},
      {"DCS, SOS, PM and APC strings", "1\x1bPq#0\x1b\\2\x1bXs\x1b\\3\x1b^p\x1b\\4\x1b_a\x1b\\5", "12345"},
      {"a string cut by CAN", "a\x1b]0;t\x18" "b", "ab"},
      {"the alternate screen and other private modes", "\x1b[?1049h\x1b[?1000h\x1b[?25;1049lx", "x"},
      {"other CSI: scroll region, report, keys, colours by colon",
       "\x1b[1;5r\x1b[6n\x1b[>c\x1b[38:2:1:2:3m\x1b[2 qy", "y"},
      {"a CSI too long for any renderer", "\x1b[" + std::string(40, '1') + "mz", "z"},
      {"two-byte escapes and charset changes", "\x1b" "c\x1b" "7\x1b(0\x1b#8w", "w"},
      {"C0 controls", "a\r\n\b\t\f\x0e\x0f\x7f" "b", "ab"},
      {"C1 controls, raw and in UTF-8", "a\x9b" "31m\x9d" "0;t\x07\xc2\x9b" "b", "a31m0;t\ab"},
      {"UTF-8 that no renderer makes", "a\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80\xff" "b", "ab"},
      {"characters outside code page 437", "a\u202e\u200b\U0001F600\u00e3" "b", "ab"},
      {"a character cut short", "a\xe2\x95" "b\xe2", "ab"},
      {"a control inside a sequence is dropped, the sequence kept", "\x1b[3\r1mq", "\x1b[31mq"},
      {"ESC inside a sequence starts afresh", "\x1b[31\x1b[32mq", "\x1b[32mq"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(filtered({c.in}), c.out);
    // Both ends count as splits, so an empty piece is also fed first and last. The ASSERT leaves
    // the whole test at the first bad split, and later cases then do not run.
    for (size_t at = 0; at <= c.in.size(); ++at) {
      std::string_view in(c.in);
      ASSERT_EQ(filtered({in.substr(0, at), in.substr(at)}), c.out) << "split at " << at;
    }
    std::vector<std::string_view> bytes;
    // The views look into c.in, which outlives them; substr on the string itself would give
    // temporaries and leave the views dangling.
    for (size_t i = 0; i < c.in.size(); ++i) bytes.push_back(std::string_view(c.in).substr(i, 1));
    EXPECT_EQ(filtered(bytes), c.out) << "a byte at a time";
  }
}

// Every glyph in every colour, a blinking one, the cursor hidden and shown,
// the bell and a redraw after a change: the renderer's frames pass whole.
TEST(ScreenFilter, TheRenderersFramesPassUnchanged) {
  TextScreen screen;
  TerminalRenderer renderer;
  ScreenFilter filter;
  for (int pass = 0; pass < 3; ++pass) {
    for (int row = 1; row <= screen.rows(); ++row)
      for (int col = 1; col <= TextScreen::kColumns; ++col) {
        // Cells are numbered from 0 along the rows and each pass moves the numbers on by 7, so
        // every cell changes between frames. As 13 and 256 share no factor, 256 cells in a row
        // take each attribute byte once: cell 20 gets 260 % 256 = 4.
        int n = (row - 1) * TextScreen::kColumns + (col - 1) + pass * 7;
        screen.setCell(col, row, Cell{static_cast<uint8_t>(n % 256), static_cast<uint8_t>(n * 13 % 256)});
      }
    screen.setCursorVisible(pass != 1);
    screen.gotoXY(1 + pass * 20, 3 + pass);
    screen.writeChar('\a');
    std::string frame = renderer.frame(screen), out;
    filter.feed(frame, out);
    // Compared as a bool, so a failure prints the pass and not two screens of escape codes.
    EXPECT_TRUE(out == frame) << "pass " << pass;
    if (pass == 1) renderer.invalidate();
  }
  std::string handOver = renderer.handOver(25), out;
  filter.feed(handOver, out);
  EXPECT_EQ(out, handOver);
}

}  // namespace
}  // namespace tolvo
