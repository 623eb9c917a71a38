"""What the door's screens must look like on the caller's 80x25 terminal.

Each check takes the screen as 25 rows of text (tmux's capture, trailing
blanks dropped) and gives the problems found, none when the screen is right.
The rows are those the door draws (src/game/title.cpp, playscreen.cpp,
standings.cpp): a screen drawn a row low, or with its glyphs lost, fails.
"""
import re

ROWS = 25


def rows_of(text):
    rows = [r.rstrip() for r in text.split("\n")[:ROWS]]
    return rows + [""] * (ROWS - len(rows))


def numbered(rows):
    return "\n".join(f"{i:2}|{r}" for i, r in enumerate(rows, 1))


class Expect:
    """Collects the rows that differ from what is expected."""

    def __init__(self, rows):
        self.rows, self.problems = rows, []

    def row(self, n, want):
        if self.rows[n - 1] != want:
            self.problems.append(f"row {n}: want {want!r}, got {self.rows[n - 1]!r}")

    def match(self, n, pattern, what):
        if not re.fullmatch(pattern, self.rows[n - 1]):
            self.problems.append(f"row {n}: want {what}, got {self.rows[n - 1]!r}")

    def placed(self, n, want):
        """The screen's key row: a screen drawn a few rows off says so first."""
        if self.rows[n - 1] == want:
            return
        for k, r in enumerate(self.rows, 1):
            if r == want:
                self.problems.append(f"drawn {abs(k - n)} row{'s' if abs(k - n) > 1 else ''} "
                                     f"{'low' if k > n else 'high'}: row {n} is on row {k}")
                return

    def at(self, n, col, text):
        got = self.rows[n - 1][col - 1:col - 1 + len(text)]
        if got != text:
            self.problems.append(f"row {n}, column {col}: want {text!r}, got {got!r}")


def title(rows):
    e = Expect(rows)
    e.placed(1, " " + "▄" * 77)
    e.row(1, " " + "▄" * 77)
    for n in range(2, 18):
        e.match(n, r" █.{75}█", "the logo's frame (█ in columns 2 and 78)")
    e.at(4, 17, "████████  ▄██████▄  ███")
    e.at(14, 15, "Mark the numbers, shout BINGO, beat the other eight!")
    e.match(16, r" █ {27}Tolvo v\S+ +█", "the version in the frame")
    e.row(18, " " + "▀" * 77)
    e.row(19, "  Tolvo bingo door - free for every board, made with care by its sysop friends")
    e.match(22, r"Press S to see the current Scores or ENTER to start playing Tolvo: ?",
            "the start prompt")
    return e.problems


def board_row(letter_index):
    """One row of the 75 numbers, as drawBoard writes it."""
    cells = [" "] * 78
    cells[2], cells[8], cells[77] = "▌", "BINGO"[letter_index], "▐"
    for k in range(15):
        n = letter_index * 15 + k + 1
        cells[12 + 4 * k:14 + 4 * k] = list(f"{n:2}")
    return "".join(cells)


def play(rows, ball):
    """The play screen: before the first ball (ball False) or after it."""
    e = Expect(rows)
    border = " ──" + "═" * 74 + "──"
    e.placed(2, board_row(0))
    e.row(1, border)
    for i in range(5):
        e.row(2 + i, board_row(i))
    e.row(7, border)
    if ball:
        e.match(9, r" {28}BALL PICKED IS: [BINGO]-\d{1,2}", "the first ball")
        m = re.search(r"([BINGO])-(\d+)$", rows[8])
        if m and "BINGO"[(int(m.group(2)) - 1) // 15 % 5] != m.group(1):
            e.problems.append(f"row 9: ball {m.group(0)} has the wrong letter")
        e.match(19, r" 1 +╟.*", "Num Picked 1")
        e.row(24, "")
    else:
        e.row(9, " " * 28 + "BALL PICKED IS:")
        e.row(24, " " * 20 + "Quit, PickNewCard or ENTER to Begin:")
    e.row(11, " " * 20 + "╔" + "══════╦" * 4 + "══════╗")
    e.at(12, 1, " Your Score:")
    e.at(12, 21, "║   B  ║   I  ║   N  ║   G  ║   0  ║      [B]=- Bingo!!")
    for n in range(13, 23):
        e.match(n, r".{20}[║╟].{34}[║╢].*", "the card's frame in columns 21 and 56")
    e.at(18, 37, "FREE")
    e.row(23, " " * 20 + "╚" + "══════╨" * 4 + "══════╝")
    return e.problems


def standings(rows, name):
    e = Expect(rows)
    pad = " " * 15
    e.placed(2, pad + "The AllTime High Score in Tolvo was by:")
    e.row(2, pad + "The AllTime High Score in Tolvo was by:")
    e.row(5, pad + "Last Months High Score in Tolvo was by:")
    e.row(8, pad + "Current Scores in Tolvo are:")
    e.row(9, pad + "   Date         Name                           Score")
    e.match(10, pad + r"\d\d-\d\d-\d{4}  " + re.escape(name.upper()) + r" +-?\d+",
            f"this month's line of {name.upper()}")
    if not any(r.startswith("Press ENTER to return to ") for r in rows):
        e.problems.append("no 'Press ENTER to return to' line")
    return e.problems


def board_named(rows):
    """The standings' last prompt names the board the caller goes back to."""
    for r in rows:
        m = re.fullmatch(r"Press ENTER to return to (.*):", r)
        if m:
            return [] if m.group(1).strip() else [f"the board has no name: {r!r}"]
    return ["no 'Press ENTER to return to' line"]
