#!/usr/bin/env python3
"""The self-update as the user meets it: vannic.exe under wine on a virtual
display, beside an update.info of version 1.0.0, against a release service
that this script starts on 127.0.0.1 (and no other address); curl.exe and
tar.exe are port_helper under those names, running the Linux curl and
bsdtar. The release 1.1.0 holds the same program.

- ticking the update box when the latest release is not newer: "You are up
  to date.";
- the automatic check with the service holding its answer: the window is
  there before the answer; Cancel in "New version" stores the tag as
  skipped;
- Yes to a package (a tar archive made here) that holds a file under two
  names: "Could not update:" with the refusal, the program folder as it
  was and the work folder gone;
- ticking the box: "New version"; Yes moves the running vannic.exe to
  vannic.exe.old and puts the new one in place, and a new launcher opens;
  a later start removes the .old file, and only it: the player's own
  *.old files stay.

Usage: update_window.py VANNIC_EXE LAUNCHER_HELPER PORT_HELPER WORK_DIR EMULATOR...
"""
import os
import shutil
import sys
import threading

from release_service import LATEST, ReleaseService, tar_of, zip_of
from wine_desktop import Desktop, win

vannic_exe, reader, port_helper, work = sys.argv[1:5]
emulator = sys.argv[5:]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
desktop = Desktop(emulator, reader, work)
check = desktop.check

app = os.path.join(work, "app")
os.makedirs(app)
vannic = os.path.join(app, "vannic.exe")
shutil.copy(vannic_exe, vannic)
INFO_1_0 = "repo=o/p\nversion=1.0.0\n"
INFO_1_1 = "repo=o/p\nversion=1.1.0\n"
with open(os.path.join(app, "update.info"), "w") as f:
    f.write(INFO_1_0)
tools = os.path.join(work, "tools")
os.makedirs(tools)
for tool in ("curl.exe", "tar.exe"):
    shutil.copy(port_helper, os.path.join(tools, tool))
data = os.path.join(work, "data")
os.makedirs(data)
STATE = os.path.join(data, "update.txt")

service = ReleaseService()
with open(vannic_exe, "rb") as f:
    PACKAGE_1_1 = zip_of({"vannic/vannic.exe": f.read(), "vannic/update.info": INFO_1_1})
service.publish(os.path.join(work, "store"), ["vannic-1.1.0-win64.zip"], PACKAGE_1_1)
LATEST_1_1 = service.files[LATEST]
ENV = dict(os.environ, LC_ALL="en_US.UTF-8", VANNIC_CACHE=win(data), VANNIC_UPDATE_API=service.base,
           WINEPATH=win(tools))
CAPTION = "^New version$"
OFFER = ("Version v1.1.0 is available (you have 1.0.0).\n\nYes: download and install it now (your saves stay).\n"
         "No: not now.\nCancel: skip this version.")


def read(path):
    with open(path) as f:
        return f.read()


def launcher(what):
    """vannic.exe without arguments and its window."""
    p = desktop.start([vannic], ENV)
    return p, desktop.find_window(what)


def tick(wid):
    found, _ = desktop.controls()
    box = found.get("box")
    if box and box[0]:
        desktop.click(wid, box[2] + 8, box[3] + box[5] // 2)
    else:
        desktop.failures.append("the update box does not show")


def message(what, seconds=60):
    """The message box's window and its text."""
    box = desktop.find_window(what, CAPTION, seconds)
    if not box:
        return None, None
    found, _ = desktop.controls("New version")
    texts = [c[6] for name, c in found.items() if name.startswith("static") and c[6]]
    return box, texts[0] if texts else None


def answer(box, key):
    """Presses the key in the message box and waits until it is gone."""
    if box:
        desktop.key(box, key)
        desktop.wait_for("the message box gone", lambda: box not in desktop.windows(CAPTION), 60)


def closed(p, what):
    check(f"{what}: exit", desktop.close(p, what), 0)


# ---- not newer: "You are up to date." ----

service.release("v1.0.0")
p, wid = launcher("up to date")
if wid:
    tick(wid)
    box, text = message("up to date")
    check("not newer: the box", text, "You are up to date.")
    answer(box, "Return")
    check("not newer: the ticked box is stored", read(STATE).splitlines()[0], "check=1")
    closed(p, "not newer")

# ---- the automatic check, its answer held until the window shows; Cancel skips ----

service.files[LATEST] = LATEST_1_1
with open(STATE, "w") as f:
    f.write("check=1\nlast=0\ntag=\npage=\nskipped=\n")
answer_held = threading.Event()
service.held[LATEST] = answer_held
service.requests.clear()
p = desktop.start([vannic], ENV)
asked = desktop.wait_for("the automatic check's request", lambda: LATEST in service.requests, 60)
wid = desktop.find_window("while the service holds its answer", seconds=60)
answer_held.set()
if asked and wid:
    box, text = message("the automatic check")
    check("a newer version: the question", text, OFFER)
    answer(box, "Escape")
    desktop.wait_for("the skipped tag", lambda: "skipped=v1.1.0" in read(STATE), 60)
    closed(p, "cancel")
else:
    p.kill()
service.held.clear()


def files(folder):
    """Every file below the folder with its bytes."""
    out = {}
    for root, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(root, name), "rb") as f:
                out[os.path.relpath(os.path.join(root, name), folder)] = f.read()
    return out


def accepted(what):
    """A launcher whose ticked box finds the release, and Yes to it: the
    launcher, and the install's box with its text when it shows."""
    with open(STATE, "w") as f:
        f.write("check=0\nlast=0\ntag=\npage=\nskipped=\n")
    p, wid = launcher(what)
    if not wid:
        p.kill()
        return None, None, None
    tick(wid)
    box, text = message(what)
    check(f"{what}: the question", text, OFFER)
    if not box:
        return p, None, None
    answer(box, "Return")
    box, text = message(f"{what}: the install", 60)
    return p, box, text


# ---- Yes to a package of hard links: refused, nothing changed ----

# Each name of the file would be copied in full into the program folder.
service.publish(os.path.join(work, "store"), ["vannic-1.1.0-win64.zip"],
                tar_of({"vannic/update.info": INFO_1_1.encode(), "vannic/big": bytes(1 << 20)},
                       {"vannic/big2": "vannic/big"}))
before = files(app)
p, box, text = accepted("hard links")
if box:
    refusals = [f'Could not update: the package holds a hard link ("vannic/{name}"): not installing'
                for name in ("big", "big2")]
    check("hard links: the refusal", (text, text in refusals), (text, True))
    answer(box, "Return")
    check("hard links: the program folder", files(app) == before, True)
    check("hard links: the work folder is gone", os.path.exists(os.path.join(data, "update-work")), False)
    closed(p, "hard links")
elif p:
    p.kill()
service.publish(os.path.join(work, "store"), ["vannic-1.1.0-win64.zip"], PACKAGE_1_1)

# ---- Yes: the install and the restart ----

p, box, text = accepted("yes")
if box:
    check("the install: the box", text, "Updated. The launcher restarts.")
    check("the install: the program folder",
          (os.path.exists(vannic + ".old"), os.path.exists(vannic), read(os.path.join(app, "update.info"))),
          (True, True, INFO_1_1))
    answer(box, "Return")
    check("the install: the old launcher's exit", desktop.ended(p, "the old launcher"), 0)
    if desktop.find_window("the restarted launcher"):
        desktop.wine([reader, "close"])
        desktop.wait_for("the restarted launcher closed", lambda: not desktop.windows(visible=False))
    players = {os.path.join(app, "saves", "x.srm.old"): "a save", os.path.join(app, "notes.old"): "notes"}
    os.makedirs(os.path.join(app, "saves"), exist_ok=True)
    for name, text in players.items():
        with open(name, "w") as f:
            f.write(text)
    p, wid = launcher("a later start")
    if wid:
        check("a later start removes the .old file", os.path.exists(vannic + ".old"), False)
        check("a later start keeps the player's .old files",
              {name: os.path.exists(name) and read(name) for name in players}, players)
        closed(p, "a later start")
elif p:
    p.kill()

service.shutdown()
sys.exit(desktop.report())
