"""The README's recipes for the real boards, and how a block is put on one.

A recipe's block is a fenced block right after a marker line
    <!-- board: RECIPE PART -->
where RECIPE is the board (`enigma`, `wwiv`), optionally with `-variant`,
and PART one of the parts that board needs (PARTS). The blocks are used as
printed; only the placeholders of the README's recipes are filled in:
/path/to/tolvo, /path/to/door, the board's own folder (ROOTS) and, in a
control file shown for node 1, that node's folder (NODE_ONE).
"""
import re
import sys

MARKER = re.compile(r"<!-- board: ([a-z]+)((?:-[a-z0-9]+)*) ([a-z]+) -->")
PARTS = {"enigma": ("menu", "submit", "ctl"), "wwiv": ("chain", "ctl")}
ROOTS = {"enigma": "/enigma-bbs", "wwiv": "/wwiv"}
NODE_ONE = {"enigma": (r"/node1(?![0-9])", "/node{n}"), "wwiv": (r"/e/1/", "/e/{n}/")}


def board_of(recipe):
    return recipe.split("-")[0]


def find(text):
    """({recipe: {part: block}}, [problem]) for the marked blocks of text."""
    lines = text.splitlines()
    found, problems = {}, []
    i = 0
    while i < len(lines):
        m = MARKER.fullmatch(lines[i].strip())
        if not m:
            if lines[i].lstrip().startswith("<!-- board:"):
                problems.append(f"README line {i + 1}: not a recipe marker: {lines[i].strip()}")
            i += 1
            continue
        board, recipe, part = m.group(1), m.group(1) + m.group(2), m.group(3)
        fence = lines[i + 1] if i + 1 < len(lines) else ""
        if not fence.lstrip().startswith("```"):
            problems.append(f"README line {i + 1}: the marker is not right before a fenced block")
            i += 1
            continue
        indent = len(fence) - len(fence.lstrip())
        end = i + 2
        while end < len(lines) and not lines[end].lstrip().startswith("```"):
            end += 1
        if end == len(lines):
            problems.append(f"README line {i + 2}: the block is not closed")
            break
        block = "".join(l[indent:] + "\n" for l in lines[i + 2:end])
        if part not in PARTS.get(board, ()):
            problems.append(f"README line {i + 1}: {board} recipes have no part {part!r}")
        elif part in found.setdefault(recipe, {}):
            problems.append(f"README line {i + 1}: a second {part} block for {recipe}")
        else:
            found[recipe][part] = block
        i = end + 1
    for recipe, parts in found.items():
        missing = [p for p in PARTS.get(board_of(recipe), ()) if p not in parts]
        if missing:
            problems.append(f"recipe {recipe}: no {' or '.join(missing)} block")
    for board in PARTS:
        if not any(board_of(r) == board for r in found):
            problems.append(f"README has no marked recipe for {board}")
    return found, problems


def fill(block, board, paths, node=None):
    """The block with its placeholders filled in: paths has tolvo, door and
    root; node (for a control file) the node it is for. Raises ValueError for
    a placeholder left over or a control file that shows no node 1."""
    out = re.sub(r"(?<![\w.~-])" + re.escape(ROOTS[board]) + r"(?=/)", paths["root"], block)
    out = out.replace("/path/to/tolvo", paths["tolvo"]).replace("/path/to/door", paths["door"])
    if node is not None:
        pattern, repl = NODE_ONE[board]
        if not re.search(pattern, out):
            raise ValueError("the control file names no node 1 folder (" + pattern + ")")
        out = re.sub(pattern, repl.format(n=node), out)
    if "/path/to/" in out:
        raise ValueError("a placeholder not known here: " + out[out.index("/path/to/"):].split()[0])
    return out


if __name__ == "__main__":
    # recipes.py README.md: the blocks as the harness reads them.
    recipes, problems = find(open(sys.argv[1], encoding="utf-8").read())
    for name, parts in recipes.items():
        for part, block in parts.items():
            print(f"--- {name} {part}\n{block}", end="")
    for p in problems:
        print("problem:", p, file=sys.stderr)
    sys.exit(1 if problems else 0)
