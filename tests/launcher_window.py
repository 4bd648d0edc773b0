#!/usr/bin/env python3
"""The launcher window as a user meets it, under wine on a virtual display:
launcher_helper opens the real launcher code with a chosen data folder and
state, xdotool finds the window and sends keys and clicks, xwd takes its
picture, and launcher_helper's reader prints its controls and the
clipboard.

- every state's controls with their texts, in English and in Spanish
  (LC_ALL=es_ES.UTF-8), the update box beside a valid update.info;
- the header band, its strip and the main button in pictures, at 96 DPI and
  at 144 (wine's LogPixels);
- Enter and Escape in a question and in a failure without the ROM choice,
  closing with the stored exit code, "Copy details" twice;
- jobs through the real port request on caches made here: a built game
  that ends with 0 or -1, an unknown ROM, a game that cannot start.

Usage: launcher_window.py LAUNCHER_HELPER PORT_HELPER PROCESS_CHILD DEMO_ROM
                          DEMO_PROFILE WORK_DIR EMULATOR...
"""
import hashlib
import os
import shutil
import subprocess
import sys
import zlib

from wine_desktop import Desktop, middle, shown, win

helper, port_helper, child, demo_rom, demo_profile, work = sys.argv[1:7]
emulator = sys.argv[7:]
home = os.path.join(work, "home")
desktop = Desktop(emulator, helper, work, home)
failures = desktop.failures
check, wine, output, visible_window = desktop.check, desktop.wine, desktop.output, desktop.visible_window
wait_for, find_window, controls, settled = desktop.wait_for, desktop.find_window, desktop.controls, desktop.settled
key, click, ended, close = desktop.key, desktop.click, desktop.ended, desktop.close


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

# The launcher beside a valid update.info, started from a folder whose
# games/ holds the demo's profile.
app = os.path.join(work, "app")
os.makedirs(app)
launcher = os.path.join(app, "launcher_helper.exe")
shutil.copy(helper, launcher)
with open(os.path.join(app, "update.info"), "w") as f:
    f.write("repo=ostrel/vannic\nversion=1.0.0\n")
os.makedirs(os.path.join(home, "games"))
shutil.copy(demo_profile, os.path.join(home, "games"))


def environment(spanish=False, extra=None):
    env = dict(os.environ, LC_ALL="es_ES.UTF-8" if spanish else "en_US.UTF-8")
    env.update(extra or {})
    return env


def start(args, spanish=False, extra=None):
    return desktop.start(args, environment(spanish, extra))


def picture(wid):
    ppm = subprocess.run(f"xwd -silent -id {wid} | convert xwd:- -depth 8 ppm:-", shell=True,
                         capture_output=True).stdout
    # P6, width, height and 255 (comment lines between), one white space,
    # then the pixels.
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        if ppm[at:at + 1] == b"#":
            at = ppm.index(b"\n", at)
            continue
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[at + 1:]


def pixel(pic, x, y):
    width, _, data = pic
    at = 3 * (y * width + x)
    return "#%02X%02X%02X" % tuple(data[at:at + 3])


def runs(pixels):
    """[(colour, length)] of a line of pixels."""
    out = []
    for p in pixels:
        if out and out[-1][0] == p:
            out[-1][1] += 1
        else:
            out.append([p, 1])
    return [tuple(r) for r in out]


def column(pic, x):
    return [pixel(pic, x, y) for y in range(pic[1])]


def row(pic, y):
    return [pixel(pic, x, y) for x in range(pic[0])]


# ---- the states and their texts ----

EN = {
    "intro": "Choose your ROM to play. It stays where it is: nothing is copied or sent anywhere.",
    "ready": "Ready to play with:", "choose": "Choose ROM...", "play": "Play", "change": "Change ROM...",
    "download": "Download", "not now": "Not now", "another": "Choose another ROM...", "close": "Close",
    "copy": "Copy details", "box": "Check for updates (uses the Internet)",
}
ES = {
    "intro": "Elige tu ROM para jugar. Se queda donde está: no se copia ni se envía a ningún sitio.",
    "ready": "Lista para jugar con:", "choose": "Elegir ROM...", "play": "Jugar", "change": "Cambiar ROM...",
    "download": "Descargar", "not now": "Ahora no", "another": "Elegir otra ROM...", "close": "Cerrar",
    "copy": "Copiar detalle", "box": "Buscar actualizaciones (usa Internet)",
}
data = os.path.join(work, "data")
os.makedirs(data)
rom = os.path.join(work, "roms", "my game.sfc")
os.makedirs(os.path.dirname(rom))
shutil.copy(demo_rom, rom)
with open(os.path.join(data, "last-rom.txt"), "w") as f:
    f.write(win(rom) + "\n")
DETAIL = "first line\nsecond line\r\nthird line"
CLIPPED = "first line\r\nsecond line\r\nthird line"
COPIED = "Copied to the clipboard."


def clipboard():
    text = wine([helper, "clipboard"]).stdout.decode().strip()
    return bytes.fromhex(text).decode() if text != "-" else ""


def third_button():
    return shown(controls()[0]).get("third")


pictures = {}
for spanish in (False, True):
    t = ES if spanish else EN
    lang = "es" if spanish else "en"
    cases = [
        ("intro", ["intro"], {"static": "OSTREL DEMO\n\n" + t["intro"], "main": t["choose"], "box": t["box"]}),
        ("ready", ["initial"], {"static": t["ready"] + "\n\nmy game.sfc", "main": t["play"], "second": t["change"],
                                "box": t["box"]}),
        ("busy", ["busy", "Working hard"], {"static": "Working hard"}),
        ("ask", None, {"static": "Go on?", "main": t["download"], "second": t["not now"]}),
        ("failed", ["failed", "ROM not recognised", DETAIL],
         {"edit": DETAIL.replace("\r\n", "\n").replace("\n", "\r\n"), "main": t["another"], "second": t["close"],
          "third": t["copy"]}),
    ]
    for name, state, want in cases:
        what = f"{name} ({lang})"
        args = [launcher, "ask", win(data), "Go on?"] if state is None else [launcher, "open", win(data), "--exit",
                                                                               "3"] + state
        p = start(args, spanish)
        wid = find_window(what)
        if not wid:
            p.kill()
            continue
        found, size = settled(controls, (want, (540, 340)), lambda got: (shown(got[0]), got[1]))
        check(f"{what}: the controls that show", shown(found), want)
        check(f"{what}: client size", size, (540, 340))
        if name in ("intro", "failed") and not spanish:
            pictures[name] = picture(wid)
        if name == "ask":
            # Enter answers yes, Escape no.
            desktop.key_until_ended(p, wid, "Return" if not spanish else "Escape")
            check(f"{what}: the answer", ended(p, what), 11 if spanish else 10)
        elif name == "failed" and not spanish:
            # "Copy details" twice, each answered on the clipboard and the
            # button (a failed second copy would end the program).
            for _ in range(2):
                click(wid, *middle(found["third"]))
            check(f"{what}: the clipboard", settled(clipboard, CLIPPED), CLIPPED)
            check(f"{what}: the third button", settled(third_button, COPIED), COPIED)
            desktop.key_until_ended(p, wid, "Escape")
            check(f"{what}: Escape closes with the stored code", ended(p, what), 3)
        elif name == "intro" and not spanish:
            # Ticking the update box stores the choice.
            box = found["box"]
            click(wid, box[2] + 8, box[3] + box[5] // 2)
            wait_for("update.txt", lambda: os.path.exists(os.path.join(data, "update.txt")), 60)
            with open(os.path.join(data, "update.txt")) as f:
                check("the ticked box: update.txt", f.read().splitlines()[0], "check=1")
            check(f"{what}: closed with the stored code", close(p, what), 3)
        else:
            check(f"{what}: closed with the stored code", close(p, what), 3)
os.remove(os.path.join(data, "update.txt"))

# ---- pictures at 96 DPI ----

BAND, STRIP, BACKGROUND, FACE = "#14223B", "#4FD8E6", "#F5F7FA", "#1B8CA8"
if "intro" in pictures:
    pic = pictures["intro"]
    check("intro: the header's column", runs(column(pic, 10))[:3], [(BAND, 84), (STRIP, 3), (BACKGROUND, 253)])
    button_row = row(pic, 286 + 17)
    faces = [x for x, p in enumerate(button_row) if p == FACE]
    check("intro: the main button's middle row", (faces[0], faces[-1] - faces[0] + 1) if faces else None, (204, 150))
    check("intro: a row of the button above its text", runs(row(pic, 286 + 6)[204:354]), [(FACE, 150)])
if "failed" in pictures:
    check("failed: the header's column", runs(column(pictures["failed"], 10))[:2], [("#5A1E22", 84), ("#E05858", 3)])

# ---- a failure without the ROM choice: Enter does nothing ----

p = start([launcher, "open", win(data), "--drop", "--exit", "7", "failed", "The game stopped with an error", "x"])
wid = find_window("failed without the ROM choice")
if wid:
    found, _ = settled(controls, ["second", "third"], lambda got: sorted(n for n in shown(got[0]) if n != "edit"))
    check("without the ROM choice: the buttons", sorted(n for n in shown(found) if n != "edit"), ["second", "third"])
    # The window takes its input in order: once the click on "Copy details"
    # after Enter is answered, Enter was handled, and did nothing.
    key(wid, "Return")
    click(wid, *middle(found["third"]))
    check("without the ROM choice: Enter does nothing",
          (settled(third_button, COPIED), p.poll(), visible_window() is not None), (COPIED, None, True))
    desktop.key_until_ended(p, wid, "Escape")
    check("without the ROM choice: Escape closes with the stored code", ended(p, "Escape"), 7)

# ---- 144 DPI ----

DPI_KEY = ["reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f"]
try:
    wine(DPI_KEY)
    p = start([launcher, "open", win(data), "--exit", "0", "intro"])
    wid = find_window("144 DPI")
    if wid:
        found, size = settled(controls, (810, 510), lambda got: got[1])
        check("144 DPI: client size", size, (810, 510))
        check("144 DPI: the main button", found["main"][2:6], (306, 429, 225, 51))
        pic = picture(wid)
        check("144 DPI: the header's column", runs(column(pic, 10))[:2], [(BAND, 126), (STRIP, 4)])
        faces = [x for x, px in enumerate(row(pic, 429 + 9)) if px == FACE]
        check("144 DPI: a row of the main button", (faces[0], len(faces)) if faces else None, (306, 225))
        close(p, "144 DPI")
finally:
    wine(["reg", "delete", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/f"])

# ---- jobs through the port request ----


def fingerprint():
    out = wine([port_helper, "fingerprint", "full", win(demo_profile)]).stdout.decode().strip()
    return out


with open(demo_rom, "rb") as f:
    crc = zlib.crc32(f.read())
key_name = f"{crc:08x}-{fingerprint()}"


def cache(name, rom_path, game=True):
    """A cache folder whose demo build is complete, with the record of its
    game (its size and SHA-256), and whose last-rom.txt names the ROM."""
    folder = os.path.join(work, name)
    os.makedirs(os.path.join(folder, key_name))
    if game:
        shutil.copy(child, os.path.join(folder, key_name, "game.exe"))
    else:
        # A game that cannot start: a file that begins as a program does and
        # is none (a build whose game is missing or is no program is built
        # again, and wine takes a file of text for a program of another
        # system and waits).
        with open(os.path.join(folder, key_name, "game.exe"), "wb") as f:
            f.write(b"MZ" + bytes(4094))
    with open(os.path.join(folder, key_name, "game.exe"), "rb") as f:
        built = f.read()
    with open(os.path.join(folder, key_name, ".complete"), "w") as f:
        f.write(f"size={len(built)}\nsha256={hashlib.sha256(built).hexdigest()}\n")
    with open(os.path.join(folder, "last-rom.txt"), "w") as f:
        f.write(win(rom_path))
    return folder


def header_rows(pic):
    width, _, data = pic
    return data[:3 * width * 87]


def job(name, rom_path, game=True, exit_code=0, header=None):
    """Play on a prepared cache: the exit code as Windows gives it, and the
    window's controls once it shows the failure (None when it did not),
    with the picture of the window once its header is that of the picture
    `header`, when given."""
    folder = cache(name, rom_path, game)
    p = start([helper, "exitcode", launcher, "open", win(folder), "initial"],
              extra={"CHILD_EXIT": str(exit_code), "CHILD_SLEEP_MS": "4000"})
    wid = find_window(name)
    found = None
    if wid:
        key(wid, "Return")
        if game and rom_path == demo_rom:
            wait_for(f"{name}: the window hidden while the game runs", lambda: visible_window() is None, 60)
        if exit_code != 0 or not game or rom_path != demo_rom:
            wid = find_window(f"{name}: the failure")
            if wid:
                every = settled(lambda: controls()[0], True, lambda got: "edit" in shown(got))
                found = shown(every)
                if header:
                    found["header"] = settled(lambda: picture(wid), header_rows(header), header_rows)
                # "Close"
                close_button = every["second"]
                click(wid, close_button[2] + close_button[4] // 2, close_button[3] + close_button[5] // 2)
    ended(p, name)
    return output(), found


out, found = job("job-exit-0", demo_rom)
check("a game that ends with 0: the process", out, "exit 0")

out, found = job("job-exit-minus-1", demo_rom, exit_code=-1)
check("a game that ends with -1: the process", out, "exit -1")
check("a game that ends with -1: the detail", found and found.get("edit"), "The game ended with exit code -1.")


unknown = os.path.join(work, "roms", "unknown.sfc")
with open(unknown, "wb") as f:
    f.write(bytes((i * 7 + 3) & 0xFF for i in range(32768)))
out, found = job("job-unknown", unknown, header=pictures.get("failed"))
check("an unknown ROM: the process", out, "exit 2")
if found:
    check("an unknown ROM: the detail", found.get("edit", "").startswith(
        "error: unknown ROM: CRC32 %08X\r\nSupported games:\r\n  OSTREL DEMO (CRC32 9E556981)" %
        zlib.crc32(open(unknown, "rb").read())), True)
    if "failed" in pictures:
        check("an unknown ROM: the header shows \"ROM not recognised\"",
              header_rows(found["header"]) == header_rows(pictures["failed"]), True)

out, found = job("job-no-game", demo_rom, game=False)
check("a game that cannot start: the process", out, "exit 4")
check("a game that cannot start: the detail",
      (found or {}).get("edit", "").startswith("error: cannot start the game: "), True)

sys.exit(desktop.report())
