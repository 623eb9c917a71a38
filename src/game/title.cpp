// The title screen: the logo, the version inside it and the credit line,
// 21 line ends after the clear screen so the output pause never cuts in.
#include <algorithm>

#include "door/output.h"
#include "door/runtime.h"
#include "game/game.h"

namespace tolvo {

namespace {

// The logo as two parallel rows per line: the glyphs (# full block, _ lower
// half, ^ upper half, [ left half, ] right half, : light shade, % medium
// shade, / the almost-equal sign, anything else itself) and a colour key
// per column.  A blank with no colour is skipped with a cursor move.
struct ArtRow {
  const char* glyphs;
  // Must be as long as glyphs: artPart takes its column limit from glyphs alone.
  const char* colors;
};

// A blank with a colour key is written, not skipped: around each ball the C keys paint their
// background, while in B-7 the B takes R and the -7 takes Y.
constexpr ArtRow kLogo[18] = {
    {" _____________________________________________________________________________",
     " mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"},
    {" # %:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:  #",
     " m bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb  m"},
    {" #                                                                           #",
     " m                                                                           m"},
    {" #              ########  _######_  ###       ###  ###  _######_ %%          #",
     " m              wwwwwwww  wwwwwwww  www       www  www  wwwwwwww MM          m"},
    {" #              ^^####^^  ###^^###  ###       ###  ###  ###^^### %%          #",
     " m              wwwwwwww  wwwwwwww  www       www  www  wwwwwwww MM          m"},
    {" #                ####    ###  ###  ###       ^##__##^  ###  ### %%          #",
     " m                cccc    ccc  ccc  ccc       cccccccc  ccc  ccc MM          m"},
    {" #                ####    ###__###  ###_____   ^####^   ###__### %%          #",
     " m                cccc    cccccccc  cccccccc   cccccc   cccccccc MM          m"},
    {" #                ^^^^    ^######^  ^^^^^^^^    ^^^^    ^######^ %%          #",
     " m                cccc    cccccccc  cccccccc    cccc    cccccccc MM          m"},
    {" # :%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%:%  #",
     " m bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb  m"},
    {" #                                                                           #",
     " m                                                                           m"},
    {" #                    B-7    I-22    N-41    G-53    O-68                    #",
     " m                  CCRYYCCCCRYYYCCCCRYYYCCCCRYYYCCCCRYYYCC                  m"},
    {" #                                                                           #",
     " m                                                                           m"},
    {" #       /       /       /       /       /       /       /       /           #",
     " m       y       y       y       y       y       y       y       y           m"},
    {" #            Mark the numbers, shout BINGO, beat the other eight!           #",
     " m          PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP         m"},
    {" #                                                                           #",
     " m                                                                           m"},
    {" #                           Tolvo                                           #",
     " m                           ccccc                                           m"},
    {" #                                                                           #",
     " m                                                                           m"},
    {" ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^",
     " mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"},
};

// Row and column count from 1, as in showTitle's loop and artPart, so row 16 is kLogo[15].
constexpr int kVersionRow = 16;
constexpr int kVersionColumn = 36;

struct ColorKey {
  char key;
  int fore, back;
};
// The blank has no entry, which is what makes artPart skip it; a key missing here would drop its
// glyph the same way.
constexpr ColorKey kColors[] = {
    {'m', 5, 0},  {'M', 13, 0}, {'c', 11, 0}, {'w', 15, 0}, {'b', 9, 0}, {'y', 14, 0},
    {'C', 15, 3}, {'R', 4, 3},  {'Y', 14, 3}, {'P', 15, 5},
};

// Indexed by PC colour numbers, where 1 is blue and 4 is red; ANSI has these two swapped, so 1
// gives 34 and 4 gives 31.
constexpr int kAnsiFore[8] = {30, 34, 32, 36, 31, 35, 33, 37};
constexpr int kAnsiBack[8] = {40, 44, 42, 46, 41, 45, 43, 47};

std::string sgr(int fore, int back) {
  // The leading 0 clears bold and background left by the colour before. Colours above 7 are their
  // low three bits plus bold: M, 13 on 0, gives 0;1;35;40.
  return std::string("\x1b[0;") + (fore > 7 ? "1;" : "") + std::to_string(kAnsiFore[fore & 7]) + ";" +
         std::to_string(kAnsiBack[back & 7]) + "m";
}

// The results are code page 437 bytes, so each glyph is one byte and one column.
char glyph(char c) {
  switch (c) {
    case '#': return '\xDB';
    case '_': return '\xDC';
    case '^': return '\xDF';
    case '[': return '\xDD';
    case ']': return '\xDE';
    case ':': return '\xB0';
    case '%': return '\xB1';
    case '/': return '\xF7';
    default: return c;
  }
}

const ColorKey* colorOf(char key) {
  for (const ColorKey& k : kColors)
    if (k.key == key) return &k;
  return nullptr;
}

// Columns from..to (1-based, inclusive) of a logo row, the cursor standing
// at column from; with keepPosition the cursor ends just after column to.
std::string artPart(const ArtRow& row, int from, int to, bool keepPosition = false) {
  // Glyphs " #  #" with keys " m  m" become a move of 1, colour 0;35;40, a full block, a move of 2
  // and a second block without a new colour.
  std::string_view g(row.glyphs), c(row.colors);
  std::string out;
  int skip = 0;
  const ColorKey* current = nullptr;
  for (int col = from; col <= to && col <= static_cast<int>(g.size()); ++col) {
    const ColorKey* key = colorOf(c[col - 1]);
    if (key == nullptr) {
      ++skip;
      continue;
    }
    if (skip > 0) out += "\x1b[" + std::to_string(skip) + "C";
    skip = 0;
    // Comparing pointers is enough, as each key has one entry in kColors. A cursor move leaves the
    // colour alone, so it need not be sent again after skipped blanks.
    if (key != current) out += sgr(key->fore, key->back);
    current = key;
    out += glyph(g[col - 1]);
  }
  // Columns past the row's end count as skipped too: for columns 40 to 50 of a 30-column row the
  // loop does not run, and this adds 50 - 39 = 11.
  int lastVisited = std::min(to, static_cast<int>(g.size()));
  if (keepPosition) skip += std::max(0, to - std::max(lastVisited, from - 1));
  if (keepPosition && skip > 0) out += "\x1b[" + std::to_string(skip) + "C";
  // A part ending in C or P would leave its background on, and many terminals would fill the erase
  // to the line's end with it.
  if (current != nullptr && current->back != 0) out += "\x1b[40m";
  return out;
}

}  // namespace

void showTitle() {
  // Black background is set first because many terminals clear the screen to the current
  // background.
  doorWriteLn("\x1b[0;35;40m");
  doorClrScr();
  const std::string& version = runtime().version;
  for (int r = 1; r <= 18; ++r) {
    const ArtRow& row = kLogo[r - 1];
    if (r == kVersionRow) {
      doorWrite(artPart(row, 1, kVersionColumn - 1, true));
      // The next artPart starts with no current colour, so it sends its own after this white. A
      // 5-byte version fills columns 36 to 40 and the row goes on at 41.
      doorWrite("\x1b[0;37;40m" + version);
      doorWriteLn(artPart(row, kVersionColumn + static_cast<int>(version.size()), 80) + "\x1b[K");
    } else {
      doorWriteLn(artPart(row, 1, 80) + "\x1b[K");
    }
  }
  doorWriteLn("\x1b[2C\x1b[0;1;30;40mTolvo bingo door - free for every board, made with care by its sysop friends"
              "\x1b[40m\x1b[K\x1b[0m");
  // The 18 rows, the credit line and these two make the 21 line ends; another line needs one of
  // these taken away.
  doorWriteLn("");
  doorWriteLn("");
}

}  // namespace tolvo
