#!/usr/bin/env python3
"""The console reporter and the build fingerprint, through port_helper run
as a child (under wine for the Windows build):

- the answers to a question, from prepared standard input, and the exact
  bytes the offer and a status line write on standard error;
- the fingerprint against this script's own assembly of the pieces from the
  files under runtime/ and src/, hashed with zlib.crc32.

Usage: port_groundwork.py SOURCE_DIR PORT_HELPER WORK_DIR [EMULATOR...]
"""
import os
import shutil
import subprocess
import sys
import zlib

source, helper, work = sys.argv[1:4]
emulator = sys.argv[4:]
failures = []

RUNTIME = ["snes_rt.h", "snes_core.inc", "snes_ppu.inc", "snes_spc.inc", "snes_state.inc", "play.c",
           "play_cfg.h", "play_ui.h", "play_i18n.h", "play_gl.h", "play_icon.h", "play_state.h", "play_touch.h",
           "play_view.h", "play_menu.h", "play_perf.h"]
MODULES = ["codegen", "discover", "graph", "disasm", "opcodes", "config", "generate"]


def run(args, stdin=b""):
    done = subprocess.run(emulator + [helper] + args, input=stdin, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, wanted {want!r}")


# ---- the console reporter ----

ANSWERS = [
    (b"y\n", True), (b" YES\t\n", True), (b"Yes\n", True), (b"yes", True), (b"y\r\n", True),
    (b"ye\n", False), (b"n\n", False), (b"yes please\n", False), (b"\n", False), (b"", False),
    (b"y\xff\n", False), (b"\xc3\n", False),
]
for stdin, yes in ANSWERS:
    code, out, err = run(["confirm", "Go on?"], stdin)
    check(f"answer {stdin!r}", (code, out), (0, b"yes\n" if yes else b"no\n"))
    check(f"question for {stdin!r}", err, b"Go on? [y/N] ")

code, out, err = run(["offer"], b"n\n")
check("offer: answer", out, b"no\n")
check("offer: standard error", err,
      b"No C compiler found on this machine.\n"
      b"TinyCC 0.9.27 (478 KiB) can be downloaded from https://example.invalid/tcc.zip and kept in "
      b"/cache/toolchain. Nothing about your ROM is sent; it is the only download.\n"
      b"Download it now? [y/N] ")

code, out, err = run(["status", "first\nsecond\n"])
check("status with line breaks", err, b"first\nsecond\n\n")

# ---- the fingerprint ----


def read(path):
    with open(path, "rb") as f:
        return f.read()


def oracle(fast, toml, c_files):
    pieces = [b"0.1.0", b"fast" if fast else b"full"]
    pieces += [read(os.path.join(source, "runtime", name)) for name in RUNTIME]
    pieces += [read(os.path.join(source, "src", m + ".hpp")) + read(os.path.join(source, "src", m + ".cpp"))
               for m in MODULES]
    pieces.append(toml)
    for name in sorted(c_files):
        pieces += [name.encode(), c_files[name]]
    buffer = b"".join(p + b"\0" for p in pieces)
    return buffer, f"{zlib.crc32(buffer):08x}"


def write_profile(name, toml, c_files):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, "game.toml"), "wb") as f:
        f.write(toml)
    if c_files:
        os.makedirs(os.path.join(folder, "game"))
        for file, text in c_files.items():
            with open(os.path.join(folder, "game", file), "wb") as f:
                f.write(text)
    return os.path.join(folder, "game.toml")


def fingerprint(fast, profile):
    code, out, err = run(["fingerprint", "fast" if fast else "full", profile])
    if code != 0:
        failures.append(f"fingerprint of {profile}: exit {code}: {err!r}")
    return out.decode().strip()


TOML = b'[game]\nid = "t"\nname = "Test"\ncrc32 = "12345678"\n'
C_FILES = {"hooks.c": b"void h(void) {}\n", "hooks.h": b"#pragma once\n"}
profile = write_profile("with-c", TOML, C_FILES)
seen = {}
for fast in (False, True):
    buffer, want = oracle(fast, TOML, C_FILES)
    got = fingerprint(fast, profile)
    check(f"fingerprint fast={fast}", got, want)
    seen[fast] = got
if seen[False] == seen[True]:
    failures.append("a fast and a full build have one fingerprint")

renamed = write_profile("renamed", TOML, {"hooks2.c": C_FILES["hooks.c"], "hooks.h": C_FILES["hooks.h"]})
got = fingerprint(False, renamed)
check("renamed C file", got, oracle(False, TOML, {"hooks2.c": C_FILES["hooks.c"], "hooks.h": C_FILES["hooks.h"]})[1])
if got == seen[False]:
    failures.append("renaming a profile C file keeps the fingerprint")

bare = write_profile("no-c", TOML, {})
buffer, want = oracle(False, TOML, {})
if not buffer.endswith(TOML + b"\0"):
    failures.append("a profile without C does not end the buffer with its TOML and one zero byte")
check("profile without C", fingerprint(False, bare), want)

# A value below 0x10000000 is written with its leading zeros.
for n in range(10000):
    toml = TOML + f"# {n}\n".encode()
    buffer, want = oracle(False, toml, {})
    if want.startswith("0"):
        got = fingerprint(False, write_profile("leading-zero", toml, {}))
        check("leading zeros", got, want)
        check("eight digits", len(got), 8)
        break

for f in failures:
    print("FAIL", f)
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
