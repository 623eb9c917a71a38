#!/usr/bin/env python3
"""boards.py: plays every README recipe for ENiGMA½ and WWIV on a fresh copy
of the board the kit built (test-boards.sh calls it; the boards are in
--cache). Per recipe: the blocks go on the board as printed, the caller
plays a visit (title, a game to its first ball, quit, standings, back to
the board) and a second one that hangs up mid-game; the caller's screen,
the door's files and its log are checked. Prints PASS/FAIL per check and
exits 1 when any failed. Logs and screens: RUN/<recipe>/logs/."""
import argparse
import datetime
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import recipes  # noqa: E402
import screens  # noqa: E402
from caller import Caller  # noqa: E402

BBS_USER = os.environ.get("BBS_USER", "bbs")


class Report:
    def __init__(self):
        self.failed = {}

    def check(self, recipe, what, problems, evidence=None):
        """problems: a list (empty when right) or a bool; prints PASS/FAIL."""
        if isinstance(problems, bool):
            problems = [] if problems else ["no"]
        self.failed.setdefault(recipe, 0)
        if not problems:
            print(f"PASS  {recipe}: {what}", flush=True)
            return True
        self.failed[recipe] += 1
        print(f"FAIL  {recipe}: {what}", flush=True)
        for p in problems[:4]:
            print(f"        {p}")
        if len(problems) > 4:
            print(f"        ... and {len(problems) - 4} more")
        if evidence:
            print(f"        see {evidence}")
        return False


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def as_bbs(cmd, **kw):
    return run(["setpriv", f"--reuid={BBS_USER}", f"--regid={BBS_USER}", "--init-groups"] + cmd, **kw)


class Board:
    """A fresh copy of a board the kit built, in home (the kit's DEST)."""

    def __init__(self, kit, cache, home):
        self.kit, self.cache, self.home = kit, cache, home

    def kit_run(self, script, *args):
        r = run([os.path.join(self.kit, script), self.home, *args])
        if r.returncode != 0:
            raise RuntimeError(f"{script}: {(r.stdout + r.stderr).strip()[-500:]}")
        return r.stdout

    def start(self, port):
        self.kit_run(f"run-{self.name}.sh", str(port))

    def stop(self):
        if os.path.exists(os.path.join(self.home, "bbs.pid")):
            run([os.path.join(self.kit, "stop-board.sh"), self.home])


class Enigma(Board):
    name = "enigma"
    user, password, real_name = "alice", "secretpw1", "Alice Caller"
    nodes = range(1, 5)  # ENiGMA½ gives each call the lowest free node; these callers use one

    @property
    def root(self):
        return os.path.join(self.home, "enigma-bbs")

    def copy(self):
        # Node.js and the npm packages are used in place; the board's own
        # files are copied and its configuration's paths moved to the copy.
        src = os.path.join(self.cache, "enigma")
        os.makedirs(os.path.join(self.home, "node"))
        for entry in os.listdir(os.path.join(src, "node")):
            os.symlink(os.path.join(src, "node", entry), os.path.join(self.home, "node", entry))
        top = os.path.join(src, "enigma-bbs")
        shutil.copytree(top, self.root, symlinks=True,
                        ignore=lambda d, names: ["node_modules"] if d == top else [])
        os.symlink(os.path.join(top, "node_modules"), os.path.join(self.root, "node_modules"))
        cfg = os.path.join(self.root, "config", "config.hjson")
        text = open(cfg, encoding="utf-8").read().replace(src + "/", self.home + "/")
        open(cfg, "w", encoding="utf-8").write(text)
        self.kit_run("add-user-enigma.sh", self.user, self.password, self.real_name)

    def hjson(self, text):
        js = "const h=require('hjson');let s='';process.stdin.on('data',d=>s+=d)" \
             ".on('end',()=>console.log(JSON.stringify(h.parse(s))))"
        r = run([os.path.join(self.home, "node", "bin", "node"), "-e", js], cwd=self.root, input=text)
        if r.returncode != 0:
            raise ValueError("not hjson: " + r.stderr.strip().splitlines()[0])
        return json.loads(r.stdout)

    def place(self, blocks):
        menu, submit = self.hjson(blocks["menu"]), self.hjson(blocks["submit"])
        if len(menu) != 1:
            raise ValueError("the menu block must hold one menu")
        command = (submit.get("value") or {}).get("command")
        want = {"value": {"command": command}, "action": "@menu:" + next(iter(menu))}
        if not command or submit != want:
            raise ValueError(f"the submit block must be {json.dumps(want)}, as add-door-enigma.sh writes it")
        snippet = os.path.join(self.home, "door.json")
        json.dump({"command": command, "menu": menu}, open(snippet, "w"))
        self.kit_run("add-door-enigma.sh", snippet)
        self.command = command

    def select(self, caller):
        caller.type(self.command)

    def at_menu(self, rows):
        lines = [r for r in rows if r.strip()]
        return any("Doors Menu" in r for r in rows) and bool(lines) and "cmd:" in lines[-1]

    def minutes_granted(self, node, ctl):
        """What the board says the caller has: ENiGMA½'s DOOR32.SYS line 9 (minutes)."""
        lines = open(os.path.join(self.root, "drop", f"node{node}", "door32.sys")).read().splitlines()
        return float(lines[8]), "door32.sys line 9: " + lines[8]


class Wwiv(Board):
    name = "wwiv"
    user, password, real_name = "test caller", "secret1", "Test Caller"

    @property
    def root(self):
        return os.path.join(self.home, "bbs")

    @property
    def nodes(self):
        w = json.load(open(os.path.join(self.root, "data", "wwivd.json")))["wwivd"]["bbses"][0]
        return range(w["start_node"], w["end_node"] + 1)

    def copy(self):
        os.makedirs(self.home)
        shutil.copytree(os.path.join(self.cache, "wwiv", "bbs"), self.root, symlinks=True)
        self.kit_run("add-user-wwiv.sh", self.user, self.password, self.real_name)

    def place(self, blocks):
        chain = os.path.join(self.home, "chain.json")
        open(chain, "w").write(blocks["chain"])
        out = self.kit_run("add-door-wwiv.sh", chain)
        self.chain = re.search(r"chain (\d+):", out).group(1)

    def select(self, caller):
        caller.type(self.chain)

    def at_menu(self, rows):
        return any("Which Chain" in r for r in rows)

    def minutes_granted(self, node, ctl):
        """The seconds WWIV gives the caller in the drop file the recipe reads:
        CHAIN.TXT line 16, or DOOR32.SYS line 9 (whole minutes, one fewer)."""
        temp = os.path.join(self.root, "e", str(node), "temp")
        if re.search(r"^BBSTYPE +DOOR32\b", ctl, re.M | re.I):
            lines = open(os.path.join(temp, "door32.sys")).read().splitlines()
            return float(lines[8]) / 60, "door32.sys line 9: " + lines[8].strip() + " s"
        lines = open(os.path.join(temp, "chain.txt")).read().splitlines()
        return float(lines[15]) / 60, "chain.txt line 16: " + lines[15].strip() + " s"


BOARDS = {"enigma": Enigma, "wwiv": Wwiv}


class Door:
    """The installed door and the door's directory of one recipe."""

    def __init__(self, tolvo, folder):
        self.tolvo, self.folder = os.path.realpath(tolvo), folder

    def processes(self):
        found = []
        for p in os.listdir("/proc"):
            if p.isdigit():
                try:
                    if os.readlink(f"/proc/{p}/exe") == self.tolvo:
                        found.append(int(p))
                except OSError:
                    pass
        return found

    def node_of(self, pid):
        args = open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")
        return int(args[1]) if len(args) > 1 and args[1].isdigit() else None

    def ended(self, pid, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if not os.path.exists(f"/proc/{pid}"):
                return True
            time.sleep(0.1)
        return False

    def path(self, name):
        return os.path.join(self.folder, name)

    def log_size(self):
        return os.path.getsize(self.path("tolvo.log")) if os.path.exists(self.path("tolvo.log")) else 0

    def log_since(self, offset):
        if not os.path.exists(self.path("tolvo.log")):
            return []
        with open(self.path("tolvo.log"), "rb") as f:
            f.seek(offset)
            return f.read().decode("latin-1").splitlines()

    def records(self):
        """tolvo.dat as (name, date, turns, score); 51-byte records."""
        data = open(self.path("tolvo.dat"), "rb").read()
        if len(data) % 51 or len(data) < 3 * 51:
            raise ValueError(f"tolvo.dat has {len(data)} bytes, not whole 51-byte records")
        out = []
        for i in range(0, len(data), 51):
            r = data[i:i + 51]
            out.append((r[1:1 + r[0]].decode("latin-1"), r[37:37 + r[36]].decode("latin-1"),
                        int.from_bytes(r[47:49], "little", signed=True),
                        int.from_bytes(r[49:51], "little", signed=True)))
        return out

    def inspect(self, node):
        # make install puts the door in games/ and the tools in bin/ beside it.
        home = os.path.dirname(os.path.dirname(self.tolvo))
        tool = next((t for t in (os.path.join(home, "bin", "tolvo-inspect"),
                                 os.path.join(os.path.dirname(self.tolvo), "tolvo-inspect"))
                     if os.path.exists(t)), "tolvo-inspect")
        r = as_bbs([tool, "--json", str(node)], cwd=self.folder)
        return json.loads(r.stdout) if r.returncode == 0 else None


def has(text):
    return lambda rows: any(text in r for r in rows)


def strip_ansi(data):
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", data).decode("utf-8", "replace")


class Recipe:
    def __init__(self, name, blocks, args, report):
        self.name, self.blocks, self.args, self.report = name, blocks, args, report
        self.board_kind = recipes.board_of(name)
        self.home = os.path.join(args.run, name)
        self.logs = os.path.join(self.home, "logs")
        self.board = BOARDS[self.board_kind](args.kit, args.cache, os.path.join(self.home, "board"))
        self.door = Door(args.tolvo, os.path.join(self.home, "door"))
        self.callers = []

    def check(self, what, problems, evidence=None):
        return self.report.check(self.name, what, problems, evidence)

    def screen_check(self, caller, what, rows, problems):
        path = f"{self.logs}/{caller.tag}-{what.replace(' ', '-')}.txt"
        open(path, "w", encoding="utf-8").write(screens.numbered(rows) + "\n")
        return self.check(f"{caller.tag}: {what}", problems, path)

    def step(self, caller, what, rows):
        """A screen the visit cannot go on without; on a miss, the last screen is kept."""
        if rows is not None:
            self.check(f"{caller.tag}: {what}", [])
            return rows
        last = caller.screen() or []
        path = f"{self.logs}/{caller.tag}-missed.txt"
        open(path, "w", encoding="utf-8").write(screens.numbered(last) + "\n")
        self.check(f"{caller.tag}: {what}", ["did not come"], path)
        raise VisitOver()

    def run(self):
        os.makedirs(self.logs)
        os.makedirs(self.door.folder)
        paths = {"tolvo": self.args.tolvo, "door": self.door.folder, "root": self.board.root}
        try:
            self.board.copy()
            ctls = {n: recipes.fill(self.blocks["ctl"], self.board_kind, paths, n) for n in self.board.nodes}
            side = {p: recipes.fill(b, self.board_kind, paths) for p, b in self.blocks.items() if p != "ctl"}
            self.board.place(side)
            for n, text in ctls.items():
                open(self.door.path(f"Tolvo{n}.CTL"), "w").write(text)
            port = free_port()
            self.board.start(port)
        except (RuntimeError, ValueError, OSError) as e:
            return self.check("the recipe on the board", [str(e)])
        self.check(f"the recipe on the board ({self.board_kind} on 127.0.0.1:{port})", [])
        run(["chown", "-R", f"{BBS_USER}:", self.door.folder])
        try:
            for visit in (self.first_visit, self.hang_up_visit):
                try:
                    visit(port)
                except VisitOver:
                    pass
                # The board sees this call end before the next one begins.
                self.callers[-1].hang_up()
                self.callers[-1].close()
                time.sleep(3)
        finally:
            for c in self.callers:
                c.close()
            self.board.stop()
            for pid in self.door.processes():  # a door its board did not end
                os.kill(pid, signal.SIGKILL)

    def to_first_ball(self, caller, checked):
        """Logs on, starts the door and plays to the first ball; gives the door's
        pid and the games left that the play screen shows."""
        ok, last = caller.logon()
        if not self.check(f"{caller.tag}: log on to the doors menu", [] if ok else [last],
                          f"{self.logs}/{caller.tag}-logon.txt"):
            raise VisitOver()
        before = set(self.door.processes())
        self.board.select(caller)
        rows = self.step(caller, "the door's title", caller.wait(has("Press S to see the current Scores"), 30))
        pids = [p for p in self.door.processes() if p not in before]
        if checked:
            self.screen_check(caller, "title screen", rows, screens.title(rows))
        caller.keys("Enter")
        rows = self.step(caller, "the play screen", caller.wait(has("ENTER to Begin:"), 20))
        if checked:
            self.screen_check(caller, "play screen", rows, screens.play(rows, ball=False))
        caller.keys("Enter")
        # Found anywhere: a screen drawn out of place has its ball elsewhere.
        rows = self.step(caller, "the first ball", caller.wait(
            lambda r: not has("ENTER to Begin:")(r) and any(re.search(r"[BINGO]-\d", x) for x in r), 25))
        if checked:
            self.screen_check(caller, "first ball", rows, screens.play(rows, ball=True))
        if not self.check(f"{caller.tag}: one door process for the caller", len(pids) == 1 or
                          [f"door processes: {pids or 'none'}"]):
            raise VisitOver()
        left = re.match(r" (\d+) ", rows[16])  # under "Games Left:", put there by position
        return pids[0], int(left.group(1)) if left else None

    def first_visit(self, port):
        c = Caller(self.args.kit, port, self.board.user, self.board.password, "visit1", self.logs)
        self.callers.append(c)
        log_mark = self.door.log_size()
        pid, left = self.to_first_ball(c, checked=True)
        self.time_check(c, pid)
        c.keys("q")
        self.step(c, "the play-again question", c.wait(has("Play Another Game(Y/N)?"), 20))
        c.keys("n")
        rows = self.step(c, "the standings", c.wait(has("Press ENTER to return to"), 20))
        self.screen_check(c, "standings", rows, screens.standings(rows, self.board.real_name))
        self.screen_check(c, "standings name the board", rows, screens.board_named(rows))
        self.score_check(c, left)
        c.keys("Enter")
        rows = self.step(c, "back at the board's menu", c.wait(self.board.at_menu, 30))
        c.save("back-at-board", screens.numbered(rows))
        # The door's last words: on the screen long enough for a poll to see them?
        said = strip_ansi(c.raw())
        whole = re.search(r"Normal Termination of Tolvo, Back to .* we go!", said)
        after = said[said.rfind("Press ENTER to return"):][:110]
        self.check("visit1: the door's farewell was on the caller's screen", c.ever("Normal Termination of") or [
            f"not in {len(c.seen)} captures 0.1 s apart up to the board's menu",
            "the terminal got it whole; the board drew over it at once" if whole else
            f"the terminal got only: {after!r}"], f"{self.logs}/{c.tag}.raw")
        self.end_checks(c, pid, log_mark, "normal")

    def hang_up_visit(self, port):
        c = Caller(self.args.kit, port, self.board.user, self.board.password, "visit2", self.logs)
        self.callers.append(c)
        log_mark = self.door.log_size()
        pid, left = self.to_first_ball(c, checked=False)
        self.check("visit2: hang up (telnet killed) mid-game", c.hang_up() is not None or ["no telnet process"])
        self.end_checks(c, pid, log_mark, "carrier lost")
        self.score_check(c, left)

    def end_checks(self, c, pid, log_mark, reason):
        v = c.tag
        self.check(f"{v}: the door process ended", self.door.ended(pid, 15) or [f"pid {pid} still runs after 15 s"])
        self.check(f"{v}: tolvouse.flg is gone", not os.path.exists(self.door.path("tolvouse.flg")) or
                   ["tolvouse.flg is still there: " + open(self.door.path("tolvouse.flg"), "rb").read().decode("latin-1")])
        lines = self.door.log_since(log_mark)
        open(f"{self.logs}/{v}-tolvo.log", "w").write("\n".join(lines) + "\n")
        name = self.board.real_name.upper()
        problems = []
        if not any(re.search(rf"node \d+ start: {re.escape(name)}, line \S+, drop file \S+, pid {pid}$", l)
                   for l in lines):
            problems.append(f"no 'start: {name}, line ..., drop file ..., pid {pid}' line")
        if not any(re.search(rf"node \d+ end: {reason}, exit code 0, pid {pid}$", l) for l in lines):
            problems.append(f"no 'end: {reason}, exit code 0, pid {pid}' line")
        self.check(f"{v}: tolvo.log has the visit's start and end ({reason})",
                   problems + [f"its lines: {lines}"] if problems else [])

    def score_check(self, c, left):
        """The caller's record of today, with the games left the play screen showed."""
        today = datetime.date.today().strftime("%m-%d-%Y")
        name = self.board.real_name.upper()
        try:
            recs = self.door.records()
        except (OSError, ValueError) as e:
            return self.check(f"{c.tag}: tolvo.dat", [str(e)])
        mine = [r for r in recs[2:] if r[0].upper() == name]
        want = f"{name}, {today}, {left} games left"
        ok = left is not None and len(mine) == 1 and mine[0][1] == today and mine[0][2] == left
        self.check(f"{c.tag}: tolvo.dat decodes and holds {want}", ok or [f"records: {recs}"])

    def time_check(self, c, pid):
        """The time the door gives the caller is the time the board gives, held
        to the recipe's MAXTIME."""
        node = self.door.node_of(pid)
        try:
            granted, source = self.board.minutes_granted(node, self.blocks["ctl"])
        except (OSError, IndexError, ValueError, TypeError) as e:
            return self.check(f"{c.tag}: the door's time left", [f"no drop file to compare with: {e}"])
        seen = self.door.inspect(node)
        if seen is None:
            return self.check(f"{c.tag}: the door's time left", ["tolvo-inspect failed"])
        cap = re.search(r"^MAXTIME +(\d+)", self.blocks["ctl"], re.M | re.I)
        want = min(granted, int(cap.group(1))) if cap else granted
        held = f", MAXTIME {cap.group(1)}" if cap else ""
        self.check(f"{c.tag}: the door's time left is the board's ({granted:.0f} min{held})",
                   abs(seen["timeLeft"] - want) <= 1 or
                   [f"tolvo-inspect --json {node}: timeLeft {seen['timeLeft']} min; the board: {source}{held}"])


class VisitOver(Exception):
    """A screen the visit needs did not come: the rest of it cannot be played."""


def main():
    ap = argparse.ArgumentParser()
    for opt in ("--kit", "--cache", "--run", "--tolvo", "--readme"):
        ap.add_argument(opt, required=True)
    ap.add_argument("only", nargs="*", help="recipes to play (default: all)")
    args = ap.parse_args()
    found, problems = recipes.find(open(args.readme, encoding="utf-8").read())
    report = Report()
    report.check("README", "the marked recipe blocks (" + ", ".join(found) + ")", problems)
    for name in found:
        if args.only and name not in args.only:
            continue
        print(f"== {name}", flush=True)
        Recipe(name, found[name], args, report).run()
    print("== summary")
    for name, n in report.failed.items():
        print(f"{'FAIL' if n else 'PASS'}  {name}" + (f" ({n} checks failed)" if n else ""))
    print(f"logs and screens: {args.run}/<recipe>/logs/, boards: {args.run}/<recipe>/board/")
    sys.exit(1 if any(report.failed.values()) else 0)


if __name__ == "__main__":
    main()
