#!/usr/bin/env python3
"""Verified download and the TinyCC offer with the real curl and bsdtar,
against a small HTTP server that this script starts on 127.0.0.1 (and no
other address), through port_helper run as a child; and the program's
SHA-256 against hashlib on random inputs.

Usage: port_download.py PORT_HELPER WORK_DIR [EMULATOR...]
"""
import hashlib
import http.server
import os
import random
import shutil
import subprocess
import sys
import threading
import time

from release_service import zip_of

helper, work = sys.argv[1:3]
emulator = sys.argv[3:]
# Under wine the program writes Windows paths, and curl.exe and tar.exe are
# port_helper under those names, running the Linux tools.
windows = bool(emulator)
SEP = "\\" if windows else os.sep
NOT_FOUND = "File not found. (os error 2)" if windows else "No such file or directory (os error 2)"
failures = []
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)


def join(*parts):
    return SEP.join(parts)


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, wanted {want!r}")


TOOLS = None  # the environment with the tools (under wine, the stand-ins)


def run(args, stdin=b"", env=None):
    done = subprocess.run(emulator + [helper] + args, input=stdin, capture_output=True, timeout=120,
                          env=env or TOOLS)
    return done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


# ---- SHA-256 against hashlib ----

rng = random.Random(1)
lengths = [0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 1000, 4096]
lengths += [rng.randrange(0, 3000) for _ in range(1000 - len(lengths))]
inputs = [bytes(rng.getrandbits(8) for _ in range(n)) for n in lengths]
records = os.path.join(work, "sha-inputs.bin")
with open(records, "wb") as f:
    for data in inputs:
        f.write(len(data).to_bytes(4, "little") + data)
out, _ = run(["sha256", records])
got = out.split("\n")[:-1]
check("number of digests", len(got), len(inputs))
for data, digest in zip(inputs, got):
    if digest != hashlib.sha256(data).hexdigest():
        failures.append(f"SHA-256 of {len(data)} bytes: got {digest}")
        break

# ---- the server ----

BODY = b"the file's bytes\n" * 100


TCC_ZIP = zip_of({"tcc/tcc.exe": b"MZ stand-in compiler", "tcc/include/stdio.h": b"/* */\n"})
NO_TCC_ZIP = zip_of({"other/readme.txt": b"no compiler here\n"})
requests = {}
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, code, body=b"", headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with lock:
            requests[self.path] = requests.get(self.path, 0) + 1
            count = requests[self.path]
        if self.path == "/file":
            self.send(200, BODY)
        elif self.path == "/redirect":
            self.send(302, headers=[("Location", "/file")])
        elif self.path == "/flaky":
            self.send(500) if count == 1 else self.send(200, BODY)
        elif self.path == "/zip":
            self.send(200, TCC_ZIP)
        elif self.path == "/slowzip":
            time.sleep(1)
            self.send(200, TCC_ZIP)
        elif self.path == "/notcc":
            self.send(200, NO_TCC_ZIP)
        else:
            self.send(404, b"not here")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
base = f"http://127.0.0.1:{server.server_address[1]}"


def sha(data):
    return hashlib.sha256(data).hexdigest()


def fresh(name):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def count(path):
    with lock:
        return requests.get(path, 0)


# A PATH with only the named tools, for the rows that take one away.
def path_with(*tools):
    folder = fresh("bin-" + "-".join(tools) if tools else "bin-none")
    for tool in tools:
        if windows:
            shutil.copy(helper, os.path.join(folder, ("tar" if tool == "bsdtar" else tool) + ".exe"))
        else:
            os.symlink(shutil.which(tool), os.path.join(folder, tool))
    if windows:
        return dict(os.environ, WINEPATH="Z:" + folder.replace("/", "\\"))
    return dict(os.environ, PATH=folder)


TOOLS = path_with("curl", "bsdtar") if windows else None

# ---- download ----

folder = fresh("dl-404")
dest = os.path.join(folder, "compiler.zip")
out, _ = run(["download", base + "/missing", sha(BODY), dest])
check("404: message", out.startswith(f"error: the download of {base}/missing failed: curl: (22)") and "404" in out,
      True)
check("404: requests", count("/missing"), 4)
check("404: files left", os.listdir(folder), [])

folder = fresh("dl-flaky")
dest = os.path.join(folder, "a.b.zip")
check("a failure, then the body", run(["download", base + "/flaky", sha(BODY), dest])[0], "ok\n")
check("a failure, then the body: file", open(dest, "rb").read(), BODY)
check("a failure, then the body: files", sorted(os.listdir(folder)), ["a.b.zip"])

folder = fresh("dl-redirect")
dest = os.path.join(folder, "x-win64.zip")
check("redirect", run(["download", base + "/redirect", sha(BODY), dest])[0], "ok\n")
check("redirect: requests", (count("/redirect"), open(dest, "rb").read() == BODY), (1, True))

folder = fresh("dl-wrong")
dest = os.path.join(folder, "compiler.zip")
with open(dest, "wb") as f:
    f.write(b"the good old file")
wrong = sha(b"something else")
out, _ = run(["download", base + "/file", wrong, dest])
check("wrong digest", out, f"error: the downloaded file does not have the expected SHA-256 (expected {wrong}, "
      f"got {sha(BODY)}): discarded\n")
check("wrong digest: destination untouched", open(dest, "rb").read(), b"the good old file")
check("wrong digest: partial file gone", sorted(os.listdir(folder)), ["compiler.zip"])

folder = fresh("dl-case")
check("upper-case digest", run(["download", base + "/file", sha(BODY).upper(), os.path.join(folder, "noext")])[0],
      "ok\n")
short = sha(BODY)[:63]
out, _ = run(["download", base + "/file", short, os.path.join(folder, "short.zip")])
check("63 digits", out.startswith(f"error: the downloaded file does not have the expected SHA-256 (expected {short},"),
      True)

before = count("/file")
out, _ = run(["download", base + "/file", sha(BODY), os.path.join(fresh("dl-nocurl"), "c.zip")], env=path_with())
check("no curl", out, f"error: cannot run curl to download {base}/file: {NOT_FOUND}\n")
check("no curl: no request", count("/file"), before)

# ---- the TinyCC offer ----

SIZE = str(489586)
OFFER = ("No C compiler found on this machine.\n"
         "TinyCC 0.9.27 (478 KiB) can be downloaded from {} and kept in {}. Nothing about your ROM is sent; "
         "it is the only download.\n")


def offer(cache, url, digest, agree=True, stdin=b"", env=None):
    return run(["offer", cache, url, digest, SIZE] + (["--agree"] if agree else []), stdin, env)


cache = fresh("offer-agreed")
toolchain = join(cache, "toolchain")
out, err = offer(cache, base + "/zip", sha(TCC_ZIP))
check("agreed", out, f"compiler {join(toolchain, 'tcc', 'tcc.exe')}\n")
check("agreed: lines", err, OFFER.format(base + "/zip", toolchain))
check("agreed: archive gone", os.path.exists(os.path.join(cache, "toolchain", "compiler.zip")), False)
check("agreed: unpacked", os.path.isfile(os.path.join(cache, "toolchain", "tcc", "include", "stdio.h")), True)

before = count("/zip")
cache = fresh("offer-refused")
out, err = offer(cache, base + "/zip", sha(TCC_ZIP), agree=False, stdin=b"n\n")
check("refused", out, "none\n")
check("refused: lines", err, OFFER.format(base + "/zip", join(cache, "toolchain")) + "Download it now? [y/N] ")
check("refused: no request", count("/zip"), before)
out, err = offer(cache, base + "/zip", sha(TCC_ZIP), agree=False, stdin=b"yes\n")
check("asked and agreed", out, f"compiler {join(cache, 'toolchain', 'tcc', 'tcc.exe')}\n")

cache = fresh("offer-wrong")
toolchain = os.path.join(cache, "toolchain")
out, err = offer(cache, base + "/zip", wrong)
check("wrong digest", out, "none\n")
check("wrong digest: error line", err.splitlines()[-1],
      f"error: the downloaded file does not have the expected SHA-256 (expected {wrong}, got {sha(TCC_ZIP)}): "
      "discarded")
check("wrong digest: nothing unpacked", sorted(os.listdir(toolchain)), ["lock"])

cache = fresh("offer-notar")
out, err = offer(cache, base + "/zip", sha(TCC_ZIP), env=path_with("curl"))
archive = join(cache, "toolchain", "compiler.zip")
check("no bsdtar", out, "none\n")
check("no bsdtar: one error line", err.splitlines()[2:], [f"error: cannot run tar to unpack {archive}: {NOT_FOUND}"])
check("no bsdtar: the archive stays", os.path.isfile(os.path.join(cache, "toolchain", "compiler.zip")), True)

cache = fresh("offer-notcc")
out, err = offer(cache, base + "/notcc", sha(NO_TCC_ZIP))
check("no tcc.exe in the archive", (out, err.splitlines()[-1]),
      ("none\n", "error: TinyCC 0.9.27 was unpacked but tcc/tcc.exe is not there"))

cache = fresh("offer-twice")
results = [None, None]


def one(i):
    results[i] = offer(cache, base + "/slowzip", sha(TCC_ZIP))[0]


threads = [threading.Thread(target=one, args=(i,)) for i in range(2)]
for t in threads:
    t.start()
for t in threads:
    t.join()
want = f"compiler {join(cache, 'toolchain', 'tcc', 'tcc.exe')}\n"
check("two at once", results, [want, want])
check("two at once: one download", count("/slowzip"), 1)

# ---- the request: a machine with a compiler downloads nothing ----

if not windows:
    demo_rom, demo_profile = os.environ.get("OSTREL_DEMO_ROM"), os.environ.get("OSTREL_DEMO_PROFILE")
    before = count("/zip")
    cache = fresh("request-gcc")
    out, err = run(["request", demo_rom, cache, base + "/zip", sha(TCC_ZIP), SIZE, "--game", demo_profile, "--agree",
                    "--no-launch"])
    check("a build with gcc", out, "code 0\n")
    check("a build with gcc: no download", count("/zip"), before)
    # The same request on a machine without a compiler fetches the record.
    cache = fresh("request-none")
    out, err = run(["request", demo_rom, cache, base + "/zip", sha(TCC_ZIP), SIZE, "--game", demo_profile, "--agree",
                    "--no-launch"], env=dict(path_with("curl", "bsdtar"), VANNIC_NO_LOCAL_COMPILER="1"))
    check("without a compiler: one download", count("/zip"), before + 1)

server.shutdown()
for f in failures:
    print("FAIL", f)
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
