#!/usr/bin/env python3
"""The port role end to end on Linux: the demo ROM with a profile written
here, built by the real gcc (through a wrapper that logs every call) and
run headless with SDL's dummy drivers; the second start is cached and
compiles nothing, through `vannic` and through `ostrel port` alike; `clean`
with the ROM removes the build.

Usage: port_end_to_end.py OSTREL DEMO_ROM DEMO_PROFILE WORK_DIR
"""
import os
import shutil
import subprocess
import sys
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
env = dict(os.environ, CC=wrapper, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
env.pop("VANNIC_CACHE", None)


def port(program, *args):
    done = subprocess.run(program + list(args), cwd=work, env=env, capture_output=True, timeout=900)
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

code, err = port([vannic], "clean", rom, "--cache", cache)
check("clean with the ROM", (code, os.path.exists(os.path.dirname(marker))), (0, False))

for f in failures:
    print("FAIL", f)
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
