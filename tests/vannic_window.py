#!/usr/bin/env python3
"""vannic.exe itself under wine on a virtual display, where it has no
console: a dropped ROM and the launcher started without arguments, on
caches made here whose stand-in game (process_child) ends with a chosen
code; and `clean` of a cache whose entry a Windows program holds open.

- a dropped ROM whose build is complete and whose game ends with 0: no
  window ever (no console window of the game's either), exit 0; ending
  with 3: the failure window, Escape closes it, exit 3; stopping at a jump the profile does not describe (5): the
  failure window says what the stop means; a first build (a stand-in
  compiler): the busy window with the first-build text, closed when the
  build is done; a build made again (the ROM built before under another
  key): the busy window with its own text;
- no arguments: one window, in Ready from last-rom.txt; Play runs the job,
  whose status line (a profile's warning) opens no second window, and the
  game's 0 ends the process with 0;
- clean with an entry held open: "error: PATH: REASON", exit 1.

Usage: vannic_window.py VANNIC_EXE LAUNCHER_HELPER PORT_HELPER PROCESS_CHILD DEMO_ROM
                        DEMO_PROFILE WORK_DIR EMULATOR...
"""
import hashlib
import os
import shutil
import subprocess
import sys
import time
import zlib

from wine_desktop import demo_machine, shown, win

vannic_exe, reader, port_helper, child, demo_rom, demo_profile, work = sys.argv[1:8]
emulator = sys.argv[8:]
desktop, vannic, rom = demo_machine(emulator, reader, work, vannic_exe, demo_profile, demo_rom)
home = desktop.cwd
check = desktop.check
with open(rom, "rb") as f:
    crc = zlib.crc32(f.read())
fingerprint = desktop.wine([port_helper, "fingerprint", "full", win(demo_profile)]).stdout.decode().strip()
KEY = f"{crc:08x}-{fingerprint}"
FIRST_BUILD = "Getting the game ready for the first time. This can take a few minutes and only happens once."
BUILD_AGAIN = "Getting the game ready again, as the program or its settings changed. This can take a few minutes."


def cache(name, built=True):
    """A cache folder; with built, marked as the program marks the folders it
    makes, the demo's build complete with the record of its game, the
    stand-in, and last-rom.txt naming the demo."""
    folder = os.path.join(work, name)
    os.makedirs(folder)
    if built:
        with open(os.path.join(folder, "vannic-cache.txt"), "w") as f:
            f.write("This folder is vannic's cache.\n")
        os.makedirs(os.path.join(folder, KEY))
        shutil.copy(child, os.path.join(folder, KEY, "game.exe"))
        with open(child, "rb") as f:
            game = f.read()
        with open(os.path.join(folder, KEY, ".complete"), "w") as f:
            f.write(f"size={len(game)}\nsha256={hashlib.sha256(game).hexdigest()}\n")
        with open(os.path.join(folder, "last-rom.txt"), "w") as f:
            f.write(win(rom))
    return folder


def shown_controls():
    return shown(desktop.controls()[0])


def environment(**extra):
    return dict(os.environ, LC_ALL="en_US.UTF-8", **extra)


def watch(process, seconds=60, consoles=None):
    """Every launcher window seen (visible or not) and every visible one,
    until the program ends; the visible windows titled with the game's
    path (a console window of its own) go into `consoles`."""
    seen, visible = set(), set()
    deadline = time.time() + seconds
    while process.poll() is None and time.time() < deadline:
        seen.update(desktop.windows(visible=False))
        visible.update(desktop.windows())
        if consoles is not None:
            consoles.update(desktop.windows(r"game\.exe"))
        time.sleep(0.05)
    return seen, visible


# ---- a dropped ROM ----

# The game, a console program, is started without a console window of its
# own: vannic.exe has none to share, and the game's output comes through it.
# (wine makes a console window seconds after the program starts: the game
# runs long enough for it to show.)
p = desktop.start([vannic, win(rom), "--cache", win(cache("dropped-0"))],
                  environment(CHILD_EXIT="0", CHILD_SLEEP_MS="3000"))
consoles = set()
_, visible = watch(p, consoles=consoles)
check("a dropped ROM whose game ends with 0: windows", visible, set())
check("a dropped ROM whose game ends with 0: no console window over the game", consoles, set())
check("a dropped ROM whose game ends with 0: exit", desktop.ended(p, "exit 0"), 0)

p = desktop.start([vannic, win(rom), "--cache", win(cache("dropped-3"))], environment(CHILD_EXIT="3"))
wid = desktop.find_window("a game that ends with 3")
if wid:
    want = {"edit": "The game ended with exit code 3.", "second": "Close", "third": "Copy details"}
    check("a game that ends with 3: the failure", desktop.settled(shown_controls, want), want)
    # A click on the header makes the window the active one for the key.
    desktop.click(wid, 270, 40)
    desktop.key_until_ended(p, wid, "Escape")
check("a game that ends with 3: exit", desktop.ended(p, "exit 3"), 3)

# A game that stops at a jump its profile does not describe: the window
# says what the stop means.
p = desktop.start([vannic, win(rom), "--cache", win(cache("dropped-5"))],
                  environment(CHILD_EXIT="5", CHILD_OUT_TEXT="frames: 3\nUNRESOLVED site=008015 target=00801C\n"))
wid = desktop.find_window("a game that stops at a jump")
if wid:
    want = ("The game ended with exit code 5.\r\n\r\nerror: the game stopped at 00:8015 (UNRESOLVED site=008015 "
            "target=00801C): an indirect jump that its profile does not describe.\r\nThe jump at 00:8015 went to "
            "00:801C, a target the profile does not list: the profile needs a [[table]] for the jump\r\nat 00:8015 "
            "(00:801C is one of its targets), or a hook there where no table fits; see \"When a run stops\" in the "
            "README.")
    check("a game that stops at a jump: the failure",
          desktop.settled(shown_controls, want, lambda got: got.get("edit")).get("edit"), want)
    desktop.click(wid, 270, 40)
    desktop.key_until_ended(p, wid, "Escape")
check("a game that stops at a jump: exit", desktop.ended(p, "exit 5"), 5)

# Builds through a stand-in compiler that takes its time; nothing is
# launched.
standin = os.path.join(work, "tools", "standin-cc.exe")
os.makedirs(os.path.dirname(standin))
shutil.copy(port_helper, standin)
sdl2 = os.path.join(work, "sdl2")
for rel in ("include/SDL.h", "lib/x64/SDL2.dll"):
    os.makedirs(os.path.dirname(os.path.join(sdl2, rel)), exist_ok=True)
    open(os.path.join(sdl2, rel), "w").close()
# A first build, and a build made again (the cache holds the ROM built by
# another program or profile): the busy window says which, then closes.
other = KEY[:-1] + ("0" if KEY[-1] != "0" else "1")
for what, planted, text in (("a first build", None, FIRST_BUILD), ("a build made again", other, BUILD_AGAIN)):
    folder = cache(what.replace(" ", "-"), built=False)
    if planted:
        os.makedirs(os.path.join(folder, planted))
        open(os.path.join(folder, planted, ".complete"), "w").close()
        shutil.copy(child, os.path.join(folder, planted, "game.exe"))
    p = desktop.start([vannic, win(rom), "--cache", win(folder), "--no-launch"],
                      environment(CC=win(standin), SDL2_DIR=win(sdl2), STANDIN_SLEEP_MS="700"))
    wid = desktop.find_window(what)
    if wid:
        check(f"{what}: the busy window", desktop.settled(shown_controls, {"static": text}), {"static": text})
        desktop.wait_for(f"{what}: the window closed", lambda: p.poll() is not None, 60)
    check(f"{what}: exit", desktop.ended(p, what), 0)
    check(f"{what}: complete", os.path.exists(os.path.join(folder, KEY, ".complete")), True)

# ---- the launcher: Ready, Play, a status line, the game's 0 ----

with open(os.path.join(home, "games", "broken.toml"), "w") as f:
    f.write("[game\n")
p = desktop.start([vannic], environment(VANNIC_CACHE=win(cache("launcher")), CHILD_EXIT="0", CHILD_SLEEP_MS="2500"))
wid = desktop.find_window("the launcher")
if wid:
    want = {"static": "Ready to play with:\n\ndemo.sfc", "main": "Play", "second": "Change ROM..."}
    check("the launcher: Ready from last-rom.txt", desktop.settled(shown_controls, want), want)
    desktop.key(wid, "Return")
    seen, _ = watch(p)
    check("the launcher: windows during the job", seen, {wid})
check("the launcher: exit", desktop.ended(p, "the launcher"), 0)
os.remove(os.path.join(home, "games", "broken.toml"))

# ---- clean while a Windows program holds an entry open ----

held_cache = cache("held")
held = os.path.join(held_cache, "last-rom.txt")
holder = subprocess.Popen(emulator + [reader, "hold", win(held), "20000"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)
check("the holder", holder.stdout.readline().decode().strip(), "held")
done = desktop.wine([vannic, "clean", "--cache", win(held_cache)], env=environment())
err = done.stderr.decode(errors="replace")
check("clean with an entry held open: exit", done.returncode, 1)
check("clean with an entry held open: the message",
      (err.startswith(f"error: {win(held)}: ") and err.count("\n") == 1 and len(err) > len(win(held)) + 12), True)
check("clean with an entry held open: the entry stays", os.path.exists(held), True)
holder.kill()
holder.wait()

sys.exit(desktop.report())
