#!/usr/bin/env python3
"""The port role end to end on Linux: the demo ROM with a profile written
here, built by the real gcc (through a wrapper that logs every call) and
run headless with SDL's dummy drivers; the second start is cached and
compiles nothing, through `vannic` and through `ostrel port` alike; the
demo saves and loads a state into the user's data folder, and next to the
ROM when that folder is a link that leads nowhere; Ctrl+C in the
terminal and a SIGTERM to vannic end the game as its own quit does, and
vannic ends with the game's status; a killed vannic takes its game with
it; what a player is told when no compiler, no SDL2, no profile or a zip
stands in the way, and when the game stops at a jump its profile does not
describe; a game cut short on disk is built again, saying why, and one
that crashes is named so; a run without launch names the game; `clean`
with the ROM removes the build.

Usage: port_end_to_end.py OSTREL DEMO_ROM DEMO_PROFILE WORK_DIR
"""
import ctypes
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import time
import zlib

ostrel, demo_rom, demo_profile, work = sys.argv[1:5]
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, wanted {want!r}")


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
vannic = os.path.join(work, "vannic")
shutil.copy(ostrel, vannic)
rom = os.path.join(work, "demo.sfc")
shutil.copy(demo_rom, rom)
with open(rom, "rb") as f:
    crc = zlib.crc32(f.read())
# The demo's entries under a [game] of this test's own.
with open(demo_profile) as f:
    entries = f.read().split("[game]", 1)[1].split("\n[", 1)[1]
profile = os.path.join(work, "mine.toml")
with open(profile, "w") as f:
    f.write(f'[game]\nid = "mine"\nname = "MINE"\ncrc32 = "{crc:08X}"\n\n[' + entries)

log = os.path.join(work, "cc.log")
wrapper = os.path.join(work, "logging-cc")
with open(wrapper, "w") as f:
    f.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{log}"\nexec gcc "$@"\n')
os.chmod(wrapper, 0o755)
cache = os.path.join(work, "cache")
data = os.path.join(work, "data")
env = dict(os.environ, CC=wrapper, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=os.path.join(work, "home"),
           XDG_DATA_HOME=data)
env.pop("VANNIC_CACHE", None)
env.pop("SDL2_DIR", None)


def port(program, *args, extra_env=None, out=None):
    done = subprocess.run(program + list(args), cwd=work, env=dict(env, **(extra_env or {})), capture_output=True,
                          timeout=900)
    if out is not None:
        out.append(done.stdout.decode(errors="replace"))
    return done.returncode, done.stderr.decode(errors="replace")


def calls():
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return f.read().splitlines()


RUN = [rom, "--cache", cache, "--game", profile, "--", "--frames", "120", "--no-window"]
code, err = port([vannic], *RUN)
check("the first run", code, 0)
check("the first run prints the first-build line", "Building MINE for the first time" in err, True)
builds = [d for d in os.listdir(cache) if d.startswith(f"{crc:08x}-") and not d.endswith("lock")]
check("one build", len(builds), 1)
marker = os.path.join(cache, builds[0] if builds else "?", ".complete")
stamp = os.stat(marker).st_mtime_ns if os.path.exists(marker) else None

for name, program in (("vannic", [vannic]), ("ostrel port", [vannic.replace("vannic", "ostrel"), "port"])):
    if name == "ostrel port":
        shutil.copy(ostrel, program[0])
    os.remove(log)
    code, err = port(program, *RUN)
    check(f"{name}: the cached run", code, 0)
    check(f"{name}: no build line", "Building" in err, False)
    check(f"{name}: the marker untouched", os.stat(marker).st_mtime_ns if os.path.exists(marker) else None, stamp)
    check(f"{name}: no compile, only the probe", [c for c in calls() if c != "--version"], [])

# The demo's profile has its resume point: a state saved and loaded, in the
# user's data folder (never beside the program).
out = []
code, err = port([vannic], *RUN[:-4], "--", "--frames", "200", "--no-window", "--state-script", "save@60,load@120",
                 out=out)
check("save states: the run", code, 0)
notices = [line for line in out[0].splitlines() if line.startswith("state: ")]
check("save states: the notices", notices, ["state: State saved (slot 1) (frame 61)",
                                            "state: State loaded (slot 1) (frame 121)"])
saves = os.path.join(data, "vannic", "saves")
check("save states: the slot in the data folder", os.path.exists(os.path.join(saves, "demo.s1.sst")), True)
check("save states: nothing beside the program", os.path.exists(os.path.join(work, "saves")), False)

# A saves folder that is a link to a drive that is not mounted is still
# given to the game, which says so at its start and saves next to the ROM.
gone = os.path.join(work, "data-gone")
os.makedirs(os.path.join(gone, "vannic"))
os.symlink(os.path.join(work, "not-mounted"), os.path.join(gone, "vannic", "saves"))
code, err = port([vannic], *RUN[:-4], "--", "--frames", "100", "--no-window", "--state-script", "save@60",
                 extra_env={"XDG_DATA_HOME": gone})
check("a saves link to nowhere", (code, err.splitlines()[:1], os.path.exists(os.path.join(work, "demo.s1.sst"))),
      (0, [f"warning: cannot create {os.path.join(gone, 'vannic', 'saves')}: the saves stay next to the ROM"], True))

# Stopping: Ctrl+C in the terminal (SIGINT to the foreground group) and a
# SIGTERM to vannic alone. The game (waited for until its first state save,
# its handlers set by then) stops as at its own quit, and vannic ends with
# its status as shells report it; no process of the run is left.
for what, sig, to_group, status in (("Ctrl+C", signal.SIGINT, True, 130),
                                    ("SIGTERM to vannic", signal.SIGTERM, False, 143)):
    data_dir = os.path.join(work, f"data-{sig}")
    p = subprocess.Popen([vannic, *RUN[:-4], "--", "--frames", "1000000000", "--no-window", "--state-script",
                          "save@30"], cwd=work, env=dict(env, XDG_DATA_HOME=data_dir), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, start_new_session=True)
    state = os.path.join(data_dir, "vannic", "saves", "demo.s1.sst")
    deadline = time.time() + 60
    while not os.path.exists(state) and p.poll() is None and time.time() < deadline:
        time.sleep(0.05)
    check(f"{what}: the game runs", (os.path.exists(state), p.poll()), (True, None))
    if to_group:
        os.killpg(p.pid, sig)
    else:
        os.kill(p.pid, sig)
    try:
        out, err = p.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        out, err = b"", b"vannic did not end"
    check(f"{what}: vannic's status", p.returncode, status)
    check(f"{what}: the game's own stop", "stop: interrupted" in out.decode(errors="replace"), True)
    try:
        os.killpg(p.pid, signal.SIGKILL)  # what is left of the run, if anything
        left = True
    except ProcessLookupError:
        left = False
    check(f"{what}: nothing of the run left", left, False)
    if p.returncode is None:
        p.wait()

# A vannic that is killed (SIGKILL, as the out-of-memory killer does) takes
# its game with it: the game gets its own quit (its saves written, whatever
# it still had to print lost with vannic) and ends by that signal. The test
# takes the orphaned game as its own child to see how it ended.
ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
data_dir = os.path.join(work, "data-killed")
p = subprocess.Popen([vannic, *RUN[:-4], "--", "--frames", "1000000000", "--no-window", "--state-script", "save@30"],
                     cwd=work, env=dict(env, XDG_DATA_HOME=data_dir), stdout=subprocess.PIPE,
                     stderr=subprocess.DEVNULL, start_new_session=True)
state = os.path.join(data_dir, "vannic", "saves", "demo.s1.sst")
deadline = time.time() + 60
while not os.path.exists(state) and p.poll() is None and time.time() < deadline:
    time.sleep(0.05)
check("vannic killed: the game runs", (os.path.exists(state), p.poll()), (True, None))
p.kill()
p.wait()
p.stdout.close()
ended = None
deadline = time.time() + 30
while ended is None and time.time() < deadline:
    try:
        pid, status = os.waitpid(-1, os.WNOHANG)
    except ChildProcessError:
        ended = "not the test's child"
        break
    if pid:
        ended = os.WTERMSIG(status) if os.WIFSIGNALED(status) else f"exit {os.WEXITSTATUS(status)}"
    else:
        time.sleep(0.05)
check("vannic killed: the game ends by its quit on SIGTERM", ended, signal.SIGTERM)
if ended is None:  # a game that outlived vannic
    os.killpg(p.pid, signal.SIGKILL)
    os.waitpid(-1, 0)

# What stands in the player's way, in Linux's words. A fresh cache needs a
# build.
fresh = ["--cache", os.path.join(work, "fresh"), "--game", profile]
no_cc = {"VANNIC_NO_LOCAL_COMPILER": "1"}
code, err = port([vannic], rom, *fresh, extra_env=no_cc)
check("no compiler", (code, err), (3, "error: no C compiler found. Install gcc or clang (on Debian or Ubuntu: sudo "
                                      "apt install gcc), or set CC to the compiler to use, and run this again.\n"))
code, err = port([vannic], rom, *fresh, "--download-compiler", extra_env=no_cc)
check("no compiler, --download-compiler", err.splitlines()[0] if err else "",
      "--download-compiler: there is no compiler download on this system; install gcc or clang instead.")
nothing = os.path.join(work, "nothing")
code, err = port([vannic], rom, *fresh, extra_env={"SDL2_DIR": nothing})
check("SDL2_DIR names no SDL2 folder", (code, err),
      (3, f"error: SDL2_DIR names {nothing}, which is no SDL2 development folder (it has no include/SDL.h). Unset "
          "SDL2_DIR to build with the system's SDL2 development files (on Debian or Ubuntu: sudo apt install "
          "libsdl2-dev, which brings sdl2-config).\n"))
code, err = port([vannic], rom, *fresh[:2])
games = os.path.join(work, "games")
check("no profile at all", (code, err.split("Supported games:\n", 1)[-1]),
      (2, f"  none: no profile in {games}\n"
          f'A profile for this ROM (crc32 = "{crc:08X}") can also be written: see "Recompiling a game of your own" '
          "in the README.\n\n"))
check("no profile at all: the Part's paragraph", "(for OSTREL DEMO: ostrel); put its games/ folder next to the vannic "
      "program.\n" in err, True)
archive = os.path.join(work, "demo.zip")
with open(archive, "wb") as f:
    f.write(b"PK\x03\x04" + bytes(100))
code, err = port([vannic], archive, *fresh)
check("a zip", (code, err), (1, "this is a zip archive, not a ROM image: unpack it and give the .sfc or .smc file it "
                                "holds\n"))

# The built game cut short on disk, its first bytes intact: it would crash
# at every start, so it is built again, and the player is told why.
game = os.path.join(cache, builds[0] if builds else "?", "snes_play")
built_size = os.path.getsize(game) if os.path.exists(game) else 0
os.truncate(game, 4096)
code, err = port([vannic], *RUN)
check("a game cut short: built again, and it runs", (code, os.path.getsize(game)), (0, built_size))
check("a game cut short: why", err.splitlines()[:1],
      [f"Building MINE again because the built game was damaged (snes_play is 4096 bytes, {built_size} when it was "
       "built): this takes a few minutes."])
with open(rom, "rb") as f:
    check("a game cut short: the ROM as it was", zlib.crc32(f.read()), crc)


def plant_game(script):
    """The built game replaced by a script, recorded as built."""
    with open(game, "w") as f:
        f.write(script)
    os.chmod(game, 0o755)
    with open(game, "rb") as f:
        data = f.read()
    with open(os.path.join(os.path.dirname(game), ".complete"), "w") as f:
        f.write(f"size={len(data)}\nsha256={hashlib.sha256(data).hexdigest()}\n")


# A game that crashes is never left without a word.
plant_game("#!/bin/sh\nkill -SEGV $$\n")
code, err = port([vannic], *RUN)
check("a crash", (code, err), (139, f'error: the game crashed (SIGSEGV). Its build may be damaged: `vannic clean "{rom}" '
                                    f'--cache "{cache}"` deletes it, and the next run builds it again.\n'))

# A game that stops at a jump its profile does not describe (the built
# game replaced by one that stops so): its lines reach the console, and the
# port says what the stop means.
plant_game("#!/bin/sh\necho 'UNRESOLVED site=008015 target=00801C'\necho '== report =='\nexit 5\n")
out = []
code, err = port([vannic], *RUN, out=out)
check("a stop: the code and the game's lines", (code, out[0]), (5, "UNRESOLVED site=008015 target=00801C\n== report ==\n"))
check("a stop: explained", err, "error: the game stopped at 00:8015 (UNRESOLVED site=008015 target=00801C): an "
      "indirect jump that its profile does not describe.\nThe jump at 00:8015 went to 00:801C, a target the profile "
      "does not list: the profile needs a [[table]] for the jump\nat 00:8015 (00:801C is one of its targets), or a "
      "hook there where no table fits; see \"When a run stops\" in the README.\n")

# A run that does not launch names the game at its end; with nothing to
# build, a CC that names nothing usable is not looked at.
code, err = port([vannic], rom, "--cache", cache, "--game", profile, "--no-launch", extra_env={"CC": "/bin/false"})
check("--no-launch, built already", (code, err),
      (0, f"MINE is ready: {os.path.join(os.path.dirname(marker), 'snes_play')}\n"))

code, err = port([vannic], "clean", rom, "--cache", cache)
check("clean with the ROM", (code, os.path.exists(os.path.dirname(marker))), (0, False))

for f in failures:
    print("FAIL", f)
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
