"""Windows programs of the build on the virtual display of a wine test, as a
user meets them: started in the background, their windows found with
xdotool, keys and clicks sent to them, and their controls read by
launcher_helper (a small Win32 reader of the launcher window and of the
message boxes it owns).

A test makes one Desktop and reads its failures at the end.
"""
import os
import shutil
import subprocess
import time


def win(path):
    """The Windows path of a Unix one, on wine's drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def shown(found):
    """The texts of the controls that show, by name."""
    return {name: c[6] for name, c in found.items() if c[0]}


def middle(control):
    """The middle of a control, as (x, y) in its window."""
    return control[2] + control[4] // 2, control[3] + control[5] // 2


def demo_machine(emulator, reader, work, vannic_exe, demo_profile, demo_rom):
    """A fresh work folder for vannic.exe and the demo: the program alone in
    its folder (no update.info: no update check), the demo's profile in
    games/ of the folder the programs start in, and the demo ROM. Gives the
    Desktop, the program's path and the ROM's."""
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "games"))
    vannic = os.path.join(work, "app", "vannic.exe")
    os.makedirs(os.path.dirname(vannic))
    shutil.copy(vannic_exe, vannic)
    shutil.copy(demo_profile, os.path.join(home, "games"))
    rom = os.path.join(work, "demo.sfc")
    shutil.copy(demo_rom, rom)
    return Desktop(emulator, reader, work, home), vannic, rom


class Desktop:
    def __init__(self, emulator, reader, work, cwd=None):
        self.emulator, self.reader, self.work, self.cwd = emulator, reader, work, cwd or work
        self.failures = []

    def check(self, what, got, want):
        if got != want:
            self.failures.append(f"{what}: got {got!r}, wanted {want!r}")

    def report(self):
        """Prints the failures; the exit status of the test."""
        for f in self.failures:
            print("FAIL", f)
        print(f"{0 if self.failures else 1} passed, {len(self.failures)} failed")
        return 1 if self.failures else 0

    def wine(self, args, env=None, **kw):
        return subprocess.run(self.emulator + args, capture_output=True, timeout=120, env=env, **kw)

    def start(self, args, env=None):
        """A program in the background; its standard output and error go to
        files, since the programs it starts inherit them and may outlive
        it."""
        with open(os.path.join(self.work, "out.txt"), "wb") as out, \
                open(os.path.join(self.work, "err.txt"), "wb") as err:
            return subprocess.Popen(self.emulator + args, cwd=self.cwd, env=env, stdout=out, stderr=err)

    def output(self, name="out.txt"):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read().decode(errors="replace").strip()

    @staticmethod
    def windows(name="^vannic$", visible=True):
        """The X windows of that title."""
        done = subprocess.run(["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", name],
                              capture_output=True)
        return [w.decode() for w in done.stdout.split()]

    def visible_window(self, name="^vannic$"):
        ids = self.windows(name)
        return ids[0] if ids else None

    def wait_for(self, what, predicate, seconds=60):
        deadline = time.time() + seconds
        while time.time() < deadline:
            got = predicate()
            if got:
                return got
            time.sleep(0.05)
        self.failures.append(f"timed out waiting for {what}")
        return None

    @staticmethod
    def settled(read, want, view=lambda got: got, seconds=60):
        """What read() gives once view() of it is want, or when the time is
        up: a window may show before its controls say what they will, the
        more so on a busy machine. For a check of view() against want."""
        deadline = time.time() + seconds
        got = read()
        while view(got) != want and time.time() < deadline:
            time.sleep(0.05)
            got = read()
        return got

    def find_window(self, what, name="^vannic$", seconds=60):
        return self.wait_for(f"the window ({what})", lambda: self.visible_window(name), seconds)

    def controls(self, caption=None):
        """{name: (visible, checked, x, y, w, h, text)} and the client size of
        the launcher window, or of the message box with that caption."""
        out = self.wine([self.reader, "read"] + ([caption] if caption else [])).stdout.decode()
        found, size = {}, None
        for line in out.splitlines():
            words = line.split(" ")
            if words[0] == "window":
                size = (int(words[2]), int(words[3]))
            elif words[0] == "control":
                cid, cls = words[1], words[2]
                name = {"1": "main", "2": "second", "3": "third", "4": "box"}.get(cid, cls.lower())
                if caption:
                    name = {"1": "ok", "2": "cancel", "6": "yes", "7": "no"}.get(cid, f"{cls.lower()} {cid}")
                text = "" if words[9] == "-" else bytes.fromhex(words[9]).decode()
                found[name] = (words[3] == "1", int(words[4]), *map(int, words[5:9]), text)
        return found, size

    @staticmethod
    def key(wid, name):
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], capture_output=True)
        subprocess.run(["xdotool", "key", name], capture_output=True)

    def key_until_ended(self, process, wid, name, tries=5):
        """Sends the key until the program ends: a key that arrives while
        wine is still giving the new window the focus is lost."""
        for _ in range(tries):
            self.key(wid, name)
            try:
                process.wait(timeout=2)
                return
            except subprocess.TimeoutExpired:
                pass

    @staticmethod
    def click(wid, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1"], capture_output=True)

    def ended(self, process, what, seconds=60):
        try:
            process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.failures.append(f"{what}: the program did not end")
            process.kill()
            process.wait()
        return process.returncode

    def close(self, process, what):
        """Closes the launcher window as its close box does; the exit code."""
        self.wine([self.reader, "close"])
        return self.ended(process, what)
