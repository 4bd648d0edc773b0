#!/usr/bin/env python3
"""The port's Windows compilers for real, under wine on a virtual display:
vannic.exe (built with a record of the TinyCC archive that
tools/build_tcc_mingw.sh made, on this test's server at 127.0.0.1) on a
machine with no C compiler, the demo ROM dropped on it, and Visual Studio's
driver through stand-ins of cl.exe and link.exe. The games built run a
scripted run whose picture and sound must be the bytes of the Linux build's
(the Linux ostrel's port with gcc, run first).

- the archive altered (its digest wrong): the question, Download, the
  error in the failure window, nothing unpacked; the next start asks again;
- the transfer cut short (a truncated archive): the same;
- then the archive whole: asked again, Download, verified, unpacked, the
  real tcc.exe builds the game against SDL2 for MinGW, the game's run;
  a second start builds nothing and asks nothing; a start that needs
  another build (--fast) uses the cached compiler without asking;
- Visual Studio (vswhere.exe, vcvars64.bat, cl.exe and link.exe are
  stand-ins: MSVC cannot be had here; cl.exe and link.exe compile and link
  with MinGW's gcc): the build.bat the driver writes builds the game, which
  runs.

Usage: port_compilers.py VANNIC_OFFER_EXE LAUNCHER_HELPER PORT_HELPER MSVC_STANDIN
                         LINUX_OSTREL DEMO_ROM DEMO_PROFILE TCC_ZIP PORT SDL2_BUILD
                         WORK_DIR EMULATOR...
"""
import glob
import hashlib
import http.server
import os
import shutil
import subprocess
import sys
import threading
import time

from wine_desktop import demo_machine, shown, win

(vannic_exe, reader, port_helper, msvc_standin, linux_ostrel, demo_rom, demo_profile, tcc_zip, port, sdl2_build,
 work) = sys.argv[1:12]
emulator = sys.argv[12:]
desktop, vannic, rom = demo_machine(emulator, reader, work, vannic_exe, demo_profile, demo_rom)
check = desktop.check
started = time.time()

ARCHIVE = open(tcc_zip, "rb").read()
PATH = "/releases/tinycc/tcc-0.9.27-win64-bin.zip"
URL = f"http://127.0.0.1:{port}{PATH}"

# ---- the server: the archive whole, altered or cut short ----

mode = "whole"
requests = []


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        requests.append((self.path, mode))
        if self.path != PATH:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = ARCHIVE
        if mode == "altered":
            body = body[:1000] + bytes([body[1000] ^ 1]) + body[1001:]
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        # Cut short: half the bytes, then the connection closes.
        self.wfile.write(body[:len(body) // 2] if mode == "cut" else body)
        self.wfile.flush()
        self.close_connection = True


try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), Handler)
except OSError as e:
    print(f"FAIL the server cannot listen on 127.0.0.1:{port}: {e}")
    sys.exit(1)
threading.Thread(target=server.serve_forever, daemon=True).start()

# ---- the machine: the program alone, the tools wine lacks, SDL2 ----

# curl.exe and tar.exe (Windows has them, wine does not): the Linux curl
# and bsdtar through port_helper.
tools = os.path.join(work, "tools")
os.makedirs(tools)
for tool in ("curl", "tar"):
    shutil.copy(port_helper, os.path.join(tools, tool + ".exe"))
# SDL2 for MinGW in the layout of SDL2's development package for Visual
# Studio: its include is the source's (whose SDL_config.h is the one for
# Windows, not the one the MinGW build made), and lib/x64 holds the DLL and
# its import library.
sdl2 = os.path.join(work, "sdl2")
sdl2_prefix = os.path.join(sdl2_build, "prefix")
shutil.copytree(glob.glob(os.path.join(sdl2_build, "source", "libsdl2-*", "include"))[0],
                os.path.join(sdl2, "include"))
os.makedirs(os.path.join(sdl2, "lib", "x64"))
shutil.copy(os.path.join(sdl2_prefix, "bin", "SDL2.dll"), os.path.join(sdl2, "lib", "x64", "SDL2.dll"))
shutil.copy(os.path.join(sdl2_prefix, "lib", "libSDL2.dll.a"), os.path.join(sdl2, "lib", "x64", "SDL2.lib"))


def environment(**extra):
    return dict(os.environ, LC_ALL="en_US.UTF-8", SDL2_DIR=win(sdl2), WINEPATH=win(tools), SDL_AUDIODRIVER="dummy",
                **extra)


# The scripted run: 120 frames without a window, the last picture and the
# sound kept.
def run_args(folder, to_path):
    os.makedirs(folder, exist_ok=True)
    return ["--no-window", "--frames", "120", "--screenshot", to_path(os.path.join(folder, "shot.png")), "--wav",
            to_path(os.path.join(folder, "sound.wav"))]


def records(folder):
    out = {}
    for name in ("shot.png", "sound.wav"):
        try:
            out[name] = hashlib.sha256(open(os.path.join(folder, name), "rb").read()).hexdigest()
        except OSError:
            out[name] = None
    return out


# ---- the Linux build's run, the reference ----

linux = os.path.join(work, "linux")
scratch = os.path.join(work, "linux-home")
os.makedirs(scratch)
done = subprocess.run([linux_ostrel, "port", rom, "--cache", os.path.join(linux, "cache"), "--game", demo_profile,
                       "--fast", "--"] + run_args(os.path.join(linux, "run"), os.path.abspath),
                      capture_output=True, timeout=600,
                      env=dict(os.environ, HOME=scratch, XDG_CACHE_HOME=scratch, XDG_DATA_HOME=scratch,
                               SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"))
check("the Linux build: exit", done.returncode, 0)
if done.returncode != 0:
    print(done.stderr.decode(errors="replace")[-3000:])
REFERENCE = records(os.path.join(linux, "run"))
check("the Linux build: its records", None in REFERENCE.values(), False)
print(f"the Linux reference after {time.time() - started:.0f} s")

QUESTION = (f"No C compiler was found on this machine. To build the game, TinyCC 0.9.27 ({len(ARCHIVE) // 1024} KiB) "
            f"can be downloaded from {URL} and kept in ")


def cache(name):
    folder = os.path.join(work, name)
    os.makedirs(folder)
    return folder


def builds(folder):
    """The complete build folders of a cache."""
    return sorted(os.path.basename(os.path.dirname(m)) for m in glob.glob(os.path.join(folder, "*", ".complete")))


def start(cache_dir, *args, **env):
    return desktop.start([vannic, win(rom), "--cache", win(cache_dir)] + list(args), environment(**env))


def asked(p, what):
    """The question in the window; its id, or None (the program killed)."""
    wid = desktop.find_window(what, seconds=60)
    if not wid:
        p.kill()
        return None
    found, _ = desktop.controls()
    got = shown(found)
    text = got.get("static", "").replace("\r\n", "\n")
    check(f"{what}: the question", text.startswith(QUESTION) and text.endswith(
        ".\n\nNothing about your ROM is sent; it is the only download."), True)
    check(f"{what}: the buttons", (got.get("main"), got.get("second")), ("Download", "Not now"))
    return wid


def failed(p, wid, what, detail):
    """The failure window shows the detail; Escape ends the program with 3."""
    edit = desktop.wait_for(f"{what}: the failure", lambda: shown(desktop.controls()[0]).get("edit"), 60)
    if edit is not None:
        check(f"{what}: the error shown", detail in edit.replace("\r\n", "\n"), True)
        if detail not in edit:
            print(f"{what}: the window shows {edit!r}")
    desktop.key_until_ended(p, wid, "Escape")
    check(f"{what}: exit", desktop.ended(p, what), 3)


def build_ended(p, what, seconds):
    """The exit of a start that builds the game; a failed build's window
    shows its error at once, and Escape ends it, rather than the wait
    running out."""
    deadline = time.time() + seconds
    while p.poll() is None and time.time() < deadline:
        wid = desktop.visible_window()
        edit = shown(desktop.controls()[0]).get("edit") if wid else None
        if edit:
            print(f"{what}: the failure window shows:\n{edit}")
            desktop.key_until_ended(p, wid, "Escape")
            break
        time.sleep(1)
    return desktop.ended(p, what, max(1, deadline - time.time()))


def nothing_unpacked(folder, what):
    toolchain = os.path.join(folder, "toolchain")
    left = sorted(os.listdir(toolchain)) if os.path.isdir(toolchain) else []
    check(f"{what}: nothing unpacked", [n for n in left if n != "lock"], [])


def asks_again(folder, what):
    """The next start asks again; Not now (Escape) ends it with 3."""
    before = len(requests)
    p = start(folder)
    wid = asked(p, what)
    if wid:
        desktop.key(wid, "Escape")
        failed(p, wid, what, "error: no C compiler found")
    check(f"{what}: no download", len(requests), before)


# ---- TinyCC: the archive altered ----

mode = "altered"
altered = cache("tcc-altered")
p = start(altered)
wid = asked(p, "the archive altered")
if wid:
    check("the archive altered: nothing fetched before the answer", requests, [])
    desktop.key(wid, "Return")
    got = hashlib.sha256(ARCHIVE[:1000] + bytes([ARCHIVE[1000] ^ 1]) + ARCHIVE[1001:]).hexdigest()
    failed(p, wid, "the archive altered",
           f"error: the downloaded file does not have the expected SHA-256 (expected "
           f"{hashlib.sha256(ARCHIVE).hexdigest()}, got {got}): discarded")
check("the archive altered: one download", requests, [(PATH, "altered")])
nothing_unpacked(altered, "the archive altered")
asks_again(altered, "the archive altered, the next start")

# ---- TinyCC: the transfer cut short ----

mode = "cut"
whole = cache("tcc")
del requests[:]
p = start(whole)
wid = asked(p, "the archive cut short")
if wid:
    desktop.key(wid, "Return")
    failed(p, wid, "the archive cut short", f"error: the download of {URL} failed: curl: (18)")
check("the archive cut short: four attempts", requests, [(PATH, "cut")] * 4)
nothing_unpacked(whole, "the archive cut short")

# ---- TinyCC: the archive whole, asked again ----

mode = "whole"
del requests[:]
tcc_run = os.path.join(work, "tcc-run")
p = start(whole, "--", *run_args(tcc_run, win))
wid = asked(p, "the archive whole")
if wid:
    desktop.key(wid, "Return")
    # The first build's text shows while tcc.exe works.
    desktop.wait_for("the archive whole: the first build", lambda: shown(desktop.controls()[0]).get("static", "")
                     .startswith("Getting the game ready for the first time."), 120)
check("the archive whole: exit", build_ended(p, "the archive whole", 300), 0)
if p.returncode != 0:
    print(desktop.output("err.txt")[-3000:])
check("the archive whole: one download", requests, [(PATH, "whole")])
toolchain = os.path.join(whole, "toolchain")
unpacked = [("tcc", "tcc.exe"), ("tcc", "lib", "libtcc1-64.a"), ("tcc", "include", "stdio.h")]
check("the archive whole: unpacked", [os.path.isfile(os.path.join(toolchain, *f)) for f in unpacked], [True] * 3)
check("the archive whole: the archive gone",
      [n for n in (os.listdir(toolchain) if os.path.isdir(toolchain) else []) if n.startswith("compiler.")], [])
built = builds(whole)
check("the archive whole: one build", len(built), 1)
if built:
    game = os.path.join(whole, built[0])
    check("the archive whole: the build's folder", [os.path.exists(os.path.join(game, f)) for f in
                                                   ("game.exe", "SDL2.dll", "SDL2.def", "obj")],
          [True, True, False, False])
check("the archive whole: the run is the Linux build's", records(tcc_run), REFERENCE)
print(f"TinyCC's build and run after {time.time() - started:.0f} s")

# A second start: nothing asked, fetched or built; the game runs again.
if built:
    exe = os.path.join(whole, built[0], "game.exe")
    stamp = os.stat(exe).st_mtime_ns
    second = os.path.join(work, "tcc-run-2")
    p = start(whole, "--", *run_args(second, win))
    seen = set()
    while p.poll() is None:
        seen.update(desktop.windows())
        time.sleep(0.05)
    check("a second start: windows", seen, set())
    check("a second start: exit", desktop.ended(p, "a second start"), 0)
    check("a second start: nothing fetched", requests, [(PATH, "whole")])
    check("a second start: nothing built", (builds(whole), os.stat(exe).st_mtime_ns), (built, stamp))
    check("a second start: the run", records(second), REFERENCE)

# Another build (--fast has a cache key of its own, whose build replaces
# the ROM's other one): the cached compiler, no question, no download.
p = start(whole, "--fast", "--no-launch")
wid = desktop.find_window("another build", seconds=60)
if wid:
    check("another build: the window", shown(desktop.controls()[0]).get("main"), None)
check("another build: exit", build_ended(p, "another build", 300), 0)
now = builds(whole)
check("another build: built", (len(now), now != built), (1, True))
check("another build: nothing fetched", requests, [(PATH, "whole")])
print(f"TinyCC done after {time.time() - started:.0f} s")

# ---- Visual Studio through stand-ins ----

# vswhere.exe where Visual Studio's installer puts it, in this test's wine
# prefix for the time of the test (no other test of the prefix runs beside
# this one); it names the installation STANDIN_VSWHERE holds.
installer = os.path.join(os.environ["WINEPREFIX"], "drive_c", "Program Files (x86)", "Microsoft Visual Studio",
                         "Installer")
vswhere = os.path.join(installer, "vswhere.exe")
vs = os.path.join(work, "vs")
vs_bin = os.path.join(vs, "VC", "Tools", "bin")
os.makedirs(vs_bin)
for tool in ("cl", "link"):
    shutil.copy(msvc_standin, os.path.join(vs_bin, tool + ".exe"))
vcvars = os.path.join(vs, "VC", "Auxiliary", "Build", "vcvars64.bat")
os.makedirs(os.path.dirname(vcvars))
with open(vcvars, "w", newline="") as f:
    f.write(f'@echo off\r\nset "PATH={win(vs_bin)};%PATH%"\r\n')
os.makedirs(installer, exist_ok=True)
shutil.copy(port_helper, vswhere)
try:
    msvc = cache("msvc")
    msvc_run = os.path.join(work, "msvc-run")
    log = os.path.join(work, "msvc.log")
    p = start(msvc, "--", *run_args(msvc_run, win), STANDIN_VSWHERE=win(vs), MSVC_STANDIN_LOG=log)
    check("Visual Studio: exit", build_ended(p, "Visual Studio", 600), 0)
finally:
    os.remove(vswhere)
built = builds(msvc)
check("Visual Studio: one build", len(built), 1)
if built:
    game = os.path.join(msvc, built[0])
    check("Visual Studio: the build's folder", [os.path.exists(os.path.join(game, f)) for f in
                                               ("game.exe", "SDL2.dll", "build.bat", "build.log", "obj")],
          [True, True, True, True, False])
    if p.returncode != 0 and os.path.exists(os.path.join(game, "build.log")):
        print(open(os.path.join(game, "build.log"), errors="replace").read()[-3000:])
runs = [line.split("\t") for line in open(log).read().splitlines()] if os.path.exists(log) else []
# The generated files compiled alone (/c), then the player, linked with
# their objects.
check("Visual Studio: the tools run", [(run[0], "/c" in run, any(w.endswith(".obj") for w in run)) for run in runs],
      [("cl", True, False), ("cl", False, True), ("link", False, True)])
check("Visual Studio: the run is the Linux build's", records(msvc_run), REFERENCE)
print(f"Visual Studio done after {time.time() - started:.0f} s")

server.shutdown()
sys.exit(desktop.report())
