#!/usr/bin/env python3
"""The update check and install against a small release service that this
script starts on 127.0.0.1 (and no other address), through update_helper
run as a child with VANNIC_UPDATE_API naming the server; the real curl,
wget and bsdtar; packages made with zipfile and listed by sha256sum.

Usage: update_service.py UPDATE_HELPER WORK_DIR
"""
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

from release_service import LATEST, ReleaseService, tar_of, zip_of

helper, work = sys.argv[1:3]
failures = []
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, wanted {want!r}")


service = ReleaseService()
FILES, REQUESTS, BASE, release = service.files, service.requests, service.base, service.release
ENV = dict(os.environ, VANNIC_UPDATE_API=BASE)


def helper_run(args, env=None):
    done = subprocess.run([helper] + args, capture_output=True, timeout=120, env=env or ENV)
    return done.stdout.decode(errors="replace").strip()


# ---- the latest release ----

FILES[LATEST] = json.dumps({
    "tag_name": "v1.2.3", "html_url": "https://example.org/r",
    "assets": [
        {"name": "a-win64.zip", "browser_download_url": "https://example.org/a"},
        {"name": 7, "browser_download_url": "https://example.org/seven"},
        {"name": "remote", "browser_download_url": "http://example.org/plain"},
        {"name": "tricky", "browser_download_url": "http://localhost.evil.example/x"},
        {"name": "local", "browser_download_url": f"{BASE}/local"},
        "not an object",
    ]}).encode()
GOOD = f"tag v1.2.3\npage https://example.org/r\nasset a-win64.zip https://example.org/a\nasset local {BASE}/local"
check("a good release", helper_run(["latest", "o/p"]), GOOD)

# wget when curl cannot be started: a PATH that holds only wget.
only_wget = os.path.join(work, "only-wget")
os.makedirs(only_wget)
os.symlink(shutil.which("wget"), os.path.join(only_wget, "wget"))
check("through wget", helper_run(["latest", "o/p"], dict(ENV, PATH=only_wget)), GOOD)
check("neither tool", helper_run(["latest", "o/p"], dict(ENV, PATH=os.path.join(work, "nothing"))),
      "error: neither curl nor wget is available")
check("an outside API address is ignored",
      helper_run(["latest", "o/p"], dict(ENV, VANNIC_UPDATE_API="http://127.0.0.1.evil.example:1")).startswith(
          "error: https://api.github.com/repos/o/p/releases/latest"), True)

cases = [
    ("no tag_name", json.dumps({"html_url": "https://x"}).encode(), "error: no tag_name"),
    ("a numeric tag_name", json.dumps({"tag_name": 12, "html_url": "https://x"}).encode(), "error: no tag_name"),
    ("not an object", b"[1, 2]", "error: no tag_name"),
    ("no html_url", json.dumps({"tag_name": "v1"}).encode(), "error: no html_url"),
    ("a beta tag", json.dumps({"tag_name": "v1.2.3-beta", "html_url": "https://x"}).encode(),
     "error: unusable release v1.2.3-beta"),
    ("a plain-http page", json.dumps({"tag_name": "v1", "html_url": "http://example.org"}).encode(),
     "error: unusable release v1"),
    ("white space after the value", json.dumps({"tag_name": "1", "html_url": "https://x"}).encode() + b" \r\n\t",
     "tag 1\npage https://x"),
]
for what, body, want in cases:
    FILES[LATEST] = body
    check(what, helper_run(["latest", "o/p"]), want)
FILES[LATEST] = json.dumps({"tag_name": "1", "html_url": "https://x"}).encode() + b" x"
got = helper_run(["latest", "o/p"])
check("trailing garbage", got.startswith("error: not a release: ") and "parse error" in got, True)
del FILES[LATEST]
check("a failed query", helper_run(["latest", "o/p"]), f"error: {BASE}{LATEST}:")

# ---- checks: the throttle and the remembered tag ----

data = os.path.join(work, "data")
os.makedirs(data)
STATE = os.path.join(data, "update.txt")


def state(check_on, last, tag, skipped=""):
    with open(STATE, "w") as f:
        f.write(f"check={check_on}\nlast={last}\ntag={tag}\npage=\nskipped={skipped}\n")


release("v1.1.0")
now = int(time.time())
rows = [
    # (update.txt, mode, outcome, requests made)
    ((1, now - 100, "v2.0"), "auto", "available v2.0", 0),
    ((1, now - 100, "v2.0", "v2.0"), "auto", "skipped v2.0", 0),
    ((1, now - 100, "v2.0", "v2.0"), "manual", "available v1.1.0", 1),
    ((1, now - 100, ""), "auto", "available v1.1.0", 1),
    ((1, now - 86400, "v2.0"), "auto", "available v1.1.0", 1),
    ((0, 0, "v2.0"), "auto", "nothing", 0),
    ((1, now - 100, "v1.0"), "auto", "nothing", 0),
]
for row in rows:
    stored, mode, want, asked = row
    state(*stored)
    REQUESTS.clear()
    check(f"check {row}", helper_run(["check", data, "o/p", "1.0", mode]), want)
    check(f"requests of {row}", len(REQUESTS), asked)
state(1, 5, "v0.9")
helper_run(["check", data, "o/p", "1.0", "manual"])
with open(STATE) as f:
    lines = f.read().splitlines()
check("a query rewrites last, tag and page", (lines[0], lines[2:]),
      ("check=1", ["tag=v1.1.0", "page=https://example.org/o/p/1.1.0", "skipped="]))
check("... at the time of the query", abs(int(lines[1][5:]) - time.time()) < 60, True)

# ---- installs ----


PROGRAM_FILES = {"vannic": b"old program", "update.info": b"repo=o/p\nversion=1.0.0\n", "games/a.toml": b"a"}


def program_folder(name, files=PROGRAM_FILES):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    for rel, content in files.items():
        os.makedirs(os.path.dirname(os.path.join(folder, rel)), exist_ok=True)
        with open(os.path.join(folder, rel), "wb") as f:
            f.write(content)
    return folder


def tree(folder):
    """Every entry below the folder: a folder, a file's digest, or a link's
    target (never entered)."""
    out = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            entry = os.path.join(root, name)
            if os.path.islink(entry):
                out[os.path.relpath(entry, folder)] = "link " + os.readlink(entry)
            elif name in dirs:
                out[os.path.relpath(entry, folder)] = "folder"
            else:
                with open(entry, "rb") as fh:
                    out[os.path.relpath(entry, folder)] = hashlib.sha256(fh.read()).hexdigest()
    return out


def publish(package_names, package, sums=None):
    service.publish(os.path.join(work, "store"), package_names, package, sums)


NEW = {"top/vannic": b"new program", "top/update.info": b"repo=o/p\nversion=1.1.0\n",
       "top/games/new/b.toml": b"nested", "beside.txt": b"ignored"}
BARE = {"top/vannic": b"new program", "top/update.info": b"repo=o/p\nversion=1.1.0\n"}
CLASH_OWN = 'error: the package holds "{}", a name the install uses for its own copies (.new, .old): not installing'
CLASH_FILE = 'error: the package holds a file "{}" where the program folder has a folder: not installing'
install_rows = [
    # (what, asset names, package, SHA256SUMS text or None, program files, outcome)
    ("only a package for another system", ["pkg-linux.zip"], zip_of(NEW), None, PROGRAM_FILES,
     "error: the release v1.1.0 has no package for this system"),
    ("names that leave the work folder", ["../x-win64.zip", "C:x-win64.zip", "a/b-win64.zip", "..\\c-win64.zip"],
     zip_of(NEW), None, PROGRAM_FILES, "error: the release v1.1.0 has no package for this system"),
    ("a wrong digest", ["pkg-win64.zip"], zip_of(NEW), "0" * 64 + "  pkg-win64.zip\n", PROGRAM_FILES, None),
    ("no update.info in the package", ["pkg-win64.zip"], zip_of({"top/vannic": b"x"}), None, PROGRAM_FILES,
     "error: the package has no update.info: not installing"),
    ("a file where the package has a folder", ["pkg-win64.zip"], zip_of(NEW), None,
     {"vannic": b"old program", "update.info": b"repo=o/p\nversion=1.0.0\n", "games": b"a file"},
     'error: the package holds a folder "games" where the program folder has a file: not installing'),
    # The install's own names in the package: x.new would be taken for x's
    # copy, and x would get its bytes.
    ("x with x.new", ["pkg-win64.zip"], zip_of({**NEW, "top/vannic.new": b"other"}), None, PROGRAM_FILES,
     CLASH_OWN.format("vannic.new")),
    ("x with x.new in a folder", ["pkg-win64.zip"], zip_of({**NEW, "top/games/new/b.toml.new": b"other"}), None,
     PROGRAM_FILES, CLASH_OWN.format("games/new/b.toml.new")),
    # A file where the player's folders are: they would be moved aside.
    ("a file at saves", ["pkg-win64.zip"], zip_of({**BARE, "top/saves": b"a file"}), None,
     {**PROGRAM_FILES, "saves/x.srm": b"the player's"}, CLASH_FILE.format("saves")),
    ("a file at games", ["pkg-win64.zip"], zip_of({**BARE, "top/games": b"a file"}), None,
     {**PROGRAM_FILES, "games/mine.toml": b"the player's"}, CLASH_FILE.format("games")),
]
for what, names, package, sums, files, want in install_rows:
    program = program_folder("program", files)
    before = tree(program)
    publish(names, package, sums)
    got = helper_run(["install", program, os.path.join(work, "update-work"), "o/p", "1.0.0"])
    if want:
        check(f"{what}: the outcome", got, want)
    else:
        check(f"{what}: fails", got.startswith("error: "), True)
    check(f"{what}: the program is untouched", tree(program), before)
    check(f"{what}: the work folder is gone", os.path.exists(os.path.join(work, "update-work")), False)
# A good package after the names that would leave the work folder.
program = program_folder("program")
publish(["../x-win64.zip", "pkg-win64.zip"], zip_of(NEW))
check("an install", helper_run(["install", program, os.path.join(work, "update-work"), "o/p", "1.0.0"]),
      "installed 1.1.0")
want = {k[4:]: hashlib.sha256(v).hexdigest() for k, v in NEW.items() if k.startswith("top/")}
want.update({"games": "folder", "games/new": "folder", "games/a.toml": hashlib.sha256(b"a").hexdigest()})
check("the installed program", tree(program), want)
check("the work folder is gone", os.path.exists(os.path.join(work, "update-work")), False)
check("the same version again", helper_run(["install", program, os.path.join(work, "update-work"), "o/p", "1.1.0"]),
      "error: there is no newer version")

# ---- hostile services: every answer bounded in size and time, the program
# folder untouched ----

import resource
import threading

MIB = 1 << 20


def limited(megabytes):
    """Run the child under an address-space limit (curl and wget inherit it)."""
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (megabytes * MIB, megabytes * MIB))
    return apply


def install_row(what, want, env=None, memory=None, seconds=(0, 60), name="program"):
    program = program_folder(name)
    before = tree(program)
    work_dir = os.path.join(work, name + "-work")
    started = time.monotonic()
    done = subprocess.run([helper, "install", program, work_dir, "o/p", "1.0.0"], capture_output=True, timeout=120,
                          env=env or ENV, preexec_fn=limited(memory) if memory else None)
    took = time.monotonic() - started
    got = done.stdout.decode(errors="replace").strip()
    if callable(want):
        check(f"{what}: the outcome", (got, want(got)), (got, True))
    else:
        check(f"{what}: the outcome", got, want)
    check(f"{what}: the exit code", done.returncode, 1 if got.startswith("error: ") else 0)
    check(f"{what}: the program is untouched", tree(program), before)
    check(f"{what}: within {seconds} s", seconds[0] <= took <= seconds[1], True)
    check(f"{what}: the work folder is gone", os.path.exists(work_dir), False)


ONLY_WGET = dict(ENV, PATH=only_wget)
ENDLESS = (b'{"tag_name": "v1.1.0", "html_url": "https://x", "body": "', b"a" * 65536, 40000, 0)

# An endless release page, with 256 MiB of address space: read up to its cap.
FILES.pop(LATEST, None)
service.streams[LATEST] = ENDLESS
install_row("an endless release page", f"error: {BASE}{LATEST}: the answer is larger than 512 KiB", memory=256)
install_row("an endless release page, through wget", f"error: {BASE}{LATEST}: the answer is larger than 512 KiB",
            env=ONLY_WGET, memory=256)
del service.streams[LATEST]

# An endless checksum list.
publish(["pkg-win64.zip"], zip_of(NEW))
del FILES["/dl/sums"]
service.streams["/dl/sums"] = (b"", b"0" * 65536, 40000, 0)
install_row("an endless SHA256SUMS", f"error: {BASE}/dl/sums: the answer is larger than 16 KiB", memory=256)
del service.streams["/dl/sums"]

# A package over the cap: announced (refused before a byte is read), and
# streamed without a length (refused at the cap).
BIG = b"\0" * (64 * MIB + 1)
publish(["pkg-win64.zip"], BIG)
TOO_BIG = f"error: the download of {BASE}/dl/0 is larger than 64 MiB: refused"
install_row("a package over 64 MiB", TOO_BIG)
del FILES["/dl/0"]
service.streams["/dl/0"] = (b"", b"\0" * 65536, 4 * 1024, 0)
install_row("a package over 64 MiB without a length", TOO_BIG, memory=512)
del service.streams["/dl/0"]
BIG = None

# A server that sends a byte every 5 seconds: curl ends at its 20 seconds,
# wget is ended there. Both rows at once.
service.streams[LATEST] = (b"", b"{", 1000, 5)
slow = [threading.Thread(target=install_row, args=row) for row in [
    ("a slow server", f"error: {BASE}{LATEST}: no answer within 20 seconds", None, None, (15, 60), "slow-curl"),
    ("a slow server, through wget", f"error: {BASE}{LATEST}: no answer within 20 seconds", ONLY_WGET, None,
     (15, 60), "slow-wget")]]
for t in slow:
    t.start()
for t in slow:
    t.join()
del service.streams[LATEST]

# Links in the package: a member that is a link, and a top folder that is
# one. Neither is followed into the program folder.
outside = os.path.join(work, "outside")
os.makedirs(outside, exist_ok=True)
with open(os.path.join(outside, "update.info"), "w") as f:
    f.write("repo=o/p\nversion=1.1.0\n")
with open(os.path.join(outside, "secret"), "w") as f:
    f.write("the user's")
publish(["pkg-win64.zip"], zip_of(NEW, links={"top/games/secret": os.path.join(outside, "secret")}))
install_row("a member that is a link", 'error: the package holds a link ("top/games/secret"): not installing')
publish(["pkg-win64.zip"], zip_of({"beside.txt": b"x"}, links={"top": outside}))
install_row("a top folder that is a link", 'error: the package holds a link ("top"): not installing')

# Planted links, packages that are more than plain files and folders, and
# archives that unpack to far more than they download: the victim (a folder
# of the user's, outside the program folder) keeps its bytes, and a refusal
# says why, exits 1, leaves the program folder as it was and removes the
# work folder.
victim = os.path.abspath(os.path.join(work, "victim"))
BOMB = io.BytesIO()
with zipfile.ZipFile(BOMB, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr("top/update.info", NEW["top/update.info"])
    with z.open("top/zeros", "w") as member:
        for _ in range(512):
            member.write(bytes(MIB))
MANY = zip_of({**{f"top/{i}": b"" for i in range(10000)}, "top/update.info": NEW["top/update.info"]})
# 20 KiB that the bounds count as 20 MiB, and a copy of each name would make
# 620 MiB.
HARD = tar_of({"top/update.info": NEW["top/update.info"], "top/big": bytes(20 * MIB)},
              {f"top/{i}": "top/big" for i in range(30)})
PROFILES = zip_of({**NEW, "top/games/a.toml": b"the package's"})
INSTALL = ["install", "{program}", "{work}", "o/p", "1.0.0"]
LINKED = ('error: the program folder holds a link ("{}"): not installing; remove the link (what it leads to stays as '
          'it is) and update again')
planted_rows = [
    # (what, package or None, (a link at this name, to the victim or a file of it), command, outcome, exit code)
    ("a link at update.txt", None, ("{data}/update.txt", "{victim}/a.toml"),
     ["check", "{data}", "o/p", "1.0", "manual"], "available v1.1.0", 0),
    ("a link at a staged file's name", zip_of(NEW), ("{program}/vannic.new", "{victim}/a.toml"), INSTALL,
     "installed 1.1.0", 0),
    ("a link at a file the package brings", PROFILES, ("{program}/vannic", "{victim}/a.toml"), INSTALL,
     LINKED.format("vannic"), 1),
    ("a folder link at a folder the package brings", PROFILES, ("{program}/games", "{victim}"), INSTALL,
     LINKED.format("games"), 1),
    ("a package of hard links", HARD, None, INSTALL,
     lambda got: re.fullmatch(r'error: the package holds a hard link \("top/(big|\d+)"\): not installing', got), 1),
    ("a package that unpacks to 512 MiB", BOMB.getvalue(), None, INSTALL,
     "error: the package unpacks to more than 256 MiB: not installing", 1),
    ("a package of 10001 entries", MANY, None, INSTALL,
     "error: the package holds more than 10000 entries: not installing", 1),
]
for what, package, link, command, want, code in planted_rows:
    names = {"program": program_folder("planted-program"), "data": os.path.join(work, "planted-data"),
             "work": os.path.join(work, "planted-work"), "victim": victim}
    for folder in (names["data"], victim):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    with open(os.path.join(victim, "a.toml"), "wb") as f:
        f.write(b"the user's")
    victim_before = tree(victim)
    if package:
        publish(["pkg-win64.zip"], package)
    else:
        release("v1.1.0")
    if link:
        at, to = (name.format(**names) for name in link)
        # The link takes the place of what the program folder has there.
        if os.path.isdir(at):
            shutil.rmtree(at)
        elif os.path.exists(at):
            os.remove(at)
        os.symlink(to, at)
    before = tree(names["program"])
    done = subprocess.run([helper] + [a.format(**names) for a in command], capture_output=True, timeout=120, env=ENV)
    got = done.stdout.decode(errors="replace").strip()
    if callable(want):
        check(f"{what}: the outcome", (got, bool(want(got))), (got, True))
    else:
        check(f"{what}: the outcome", got, want)
    check(f"{what}: the exit code", done.returncode, code)
    check(f"{what}: the victim", tree(victim), victim_before)
    if code:
        check(f"{what}: the program is untouched", tree(names["program"]), before)
        check(f"{what}: the work folder is gone", os.path.exists(names["work"]), False)
    elif link:
        check(f"{what}: no link at the name", os.path.islink(at), False)
BOMB = MANY = HARD = PROFILES = None

# A release page with a line break would write lines of its own into
# update.txt.
release("v1.1.0", page="https://example.org/r\nskipped=v1.1.0")
state(1, 5, "v0.9")
with open(STATE) as f:
    stored = f.read()
check("a page with a line break", helper_run(["check", data, "o/p", "1.0", "manual"]), "error: unusable release v1.1.0")
with open(STATE) as f:
    check("a page with a line break: update.txt", f.read(), stored)
install_row("a page with a line break", "error: unusable release v1.1.0")

service.shutdown()
for f in failures:
    print("FAIL", f)
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
