"""A scripted caller on a real board: the kit's caller.py logs on with
inetutils telnet in its private tmux (80x25, UTF-8) and stops at the doors
menu; from there this one types, waits for screens and hangs up."""
import os
import signal
import subprocess
import time

from screens import rows_of

TMUX = ["tmux", "-L", "boards"]  # the kit's caller.py uses this server


def tmux(*args, check=True):
    return subprocess.run(TMUX + list(args), check=check, capture_output=True, text=True)


class Caller:
    def __init__(self, kit, port, user, password, tag, logdir):
        self.kit, self.port, self.user, self.password = kit, port, user, password
        self.tag, self.logdir = tag, logdir  # tag names the visit in messages and files
        self.session = f"tolvo{os.getpid()}-{os.path.basename(os.path.dirname(logdir))}-{tag}"
        self.seen = []  # every distinct screen of the last wait

    def logon(self, timeout=150):
        """Runs the kit's caller to the doors menu; gives (ok, its output)."""
        tmux("kill-session", "-t", self.session, check=False)
        r = subprocess.run(
            [os.path.join(self.kit, "caller.py"), "127.0.0.1", str(self.port), self.user, self.password,
             "--name", self.session, "--timeout", str(timeout)],
            capture_output=True, text=True, timeout=timeout + 30)
        out = r.stdout + r.stderr
        self.save("logon", out)
        if r.returncode == 0:
            # Everything the terminal gets from here on, as it got it.
            tmux("pipe-pane", "-o", "-t", self.session, f"cat >> {self.logdir}/{self.tag}.raw")
        return r.returncode == 0, out.strip().splitlines()[-1] if out.strip() else ""

    def raw(self):
        try:
            with open(f"{self.logdir}/{self.tag}.raw", "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def screen(self):
        r = tmux("capture-pane", "-p", "-t", self.session, check=False)
        return rows_of(r.stdout) if r.returncode == 0 else None

    def keys(self, *keys):
        tmux("send-keys", "-t", self.session, *keys)

    def type(self, text):
        tmux("send-keys", "-t", self.session, "-l", text)
        self.keys("Enter")

    def wait(self, ready, timeout, poll=0.1):
        """The first screen for which ready(rows) holds, once it has been still
        for a moment (the door may still be drawing); None after timeout."""
        self.seen = []
        end = time.time() + timeout
        while time.time() < end:
            rows = self.screen()
            if rows is None:
                return None
            if not self.seen or self.seen[-1] != rows:
                self.seen.append(rows)
            elif ready(rows):
                return rows
            time.sleep(poll)
        return None

    def ever(self, text):
        """Whether text was on the screen at any poll of the last wait."""
        return any(text in r for rows in self.seen for r in rows)

    def save(self, what, text):
        with open(f"{self.logdir}/{self.tag}-{what}.txt", "w", encoding="utf-8") as f:
            f.write(text if isinstance(text, str) else "\n".join(text) + "\n")

    def telnet_pid(self):
        pane = tmux("display-message", "-p", "-t", self.session, "#{pane_pid}", check=False).stdout.strip()
        if not pane:
            return None
        kids = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", pane], capture_output=True, text=True).stdout
        for line in kids.splitlines():
            pid, comm = line.split(None, 1)
            if comm.strip() == "telnet":
                return int(pid)
        return None

    def hang_up(self):
        """Kills the telnet client, as a caller's line drops."""
        pid = self.telnet_pid()
        if pid:
            os.kill(pid, signal.SIGKILL)
        return pid

    def close(self):
        tmux("kill-session", "-t", self.session, check=False)
