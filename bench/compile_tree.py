#!/usr/bin/env python3
"""Times C compilers on a source tree written by `codegen --all`: gcc -O2 on
all cores, gcc -O1 and tcc, each file compiled on its own as the port's
parallel build does. Prints the wall time of each, and for each the files
that took longest, with their time and peak memory. A file that takes longer
than the limit is stopped and counts as failed, so that a compiler that
would need hours on one file does not hold the benchmark up.

    compile_tree.py DIR [--only gcc-O2,gcc-O1,tcc] [--jobs N] [--limit SECONDS]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

GIB = 1 << 30
SLOWEST = 3


def compile_one(argv, limit):
    """Runs one compiler; returns (exit code, output, peak memory in bytes,
    wall seconds, whether it was stopped at the limit)."""
    start = time.monotonic()
    p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    stopped = threading.Event()

    def stop():
        stopped.set()
        p.kill()

    timer = threading.Timer(limit, stop)
    timer.start()
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    timer.cancel()
    p.returncode = os.waitstatus_to_exitcode(status)
    return (p.returncode, out.decode(errors="replace"), usage.ru_maxrss * 1024,
            time.monotonic() - start, stopped.is_set())


def run(name, cc, flags, tree, files, jobs, obj, limit):
    os.makedirs(obj, exist_ok=True)
    argvs = [[cc, *flags, "-DSNES_RT_TICK", "-I", tree, "-c", f,
              "-o", os.path.join(obj, os.path.basename(f) + ".o")] for f in files]
    start = time.monotonic()
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda argv: compile_one(argv, limit), argvs))
    wall = time.monotonic() - start
    failed = [(f, r) for f, r in zip(files, results) if r[0] != 0]
    for f, r in failed[:3]:
        if not r[4]:
            sys.stderr.write(f"{name}: {f} failed:\n{r[1][:2000]}\n")
    peak_file, peak = max(((f, r[2]) for f, r in zip(files, results)), key=lambda x: x[1])
    print(f"{name}: {wall:.1f} s on {jobs} {'core' if jobs == 1 else 'cores'}, "
          f"most memory {peak / (1 << 20):.0f} MiB ({os.path.basename(peak_file)})"
          + (f", {len(failed)} files failed" if failed else ""))
    slowest = sorted(zip(files, results), key=lambda x: -x[1][3])[:SLOWEST]
    print("  slowest: " + ", ".join(
        f"{os.path.basename(f)} {'stopped after ' if r[4] else ''}{r[3]:.1f} s {r[2] / (1 << 20):.0f} MiB"
        for f, r in slowest))
    return not failed and peak <= GIB


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("--"):
        sys.stderr.write(__doc__)
        return 2
    tree = args.pop(0)
    only, jobs, limit = None, os.cpu_count() or 2, 600.0
    while args:
        if len(args) < 2:
            sys.stderr.write(__doc__)
            return 2
        opt, value = args.pop(0), args.pop(0)
        if opt == "--only":
            only = value.split(",")
        elif opt == "--jobs":
            jobs = int(value)
        elif opt == "--limit":
            limit = float(value)
        else:
            sys.stderr.write(__doc__)
            return 2
    files = sorted(os.path.join(tree, f) for f in os.listdir(tree)
                   if f.endswith(".c") and (f.startswith("rom_") or f == "snes_entry.c"))
    lines = sum(open(f, "rb").read().count(b"\n") for f in files)
    print(f"{len(files)} files, {lines} lines of generated C")
    ok = True
    work = tempfile.mkdtemp(prefix="compile_tree.", dir=os.path.dirname(os.path.abspath(tree)))
    try:
        for name, cc, flags in [("gcc -O2", "gcc", ["-std=c11", "-O2"]),
                                ("gcc -O1", "gcc", ["-std=c11", "-O1"]),
                                ("tcc", "tcc", [])]:
            if only and name.replace(" ", "") not in only:
                continue
            if not shutil.which(cc):
                print(f"{name}: {cc} not found")
                continue
            ok = run(name, cc, flags, tree, files, jobs, os.path.join(work, name.replace(" ", "")), limit) and ok
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
