#!/usr/bin/env python3
"""Times C compilers on a source tree written by `codegen --all`: gcc -O2 on
all cores, gcc -O1 and tcc, each file compiled on its own as the port's
parallel build does. Prints the wall time of each, and for gcc -O2 the file
that needed the most memory.

    compile_tree.py DIR [--only gcc-O2,gcc-O1,tcc]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

GIB = 1 << 30


def compile_one(argv):
    """Runs one compiler; returns (exit code, output, peak memory in bytes)."""
    p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, out.decode(errors="replace"), usage.ru_maxrss * 1024


def run(name, cc, flags, tree, files, jobs, obj):
    os.makedirs(obj, exist_ok=True)
    argvs = [[cc, *flags, "-DSNES_RT_TICK", "-I", tree, "-c", f,
              "-o", os.path.join(obj, os.path.basename(f) + ".o")] for f in files]
    start = time.monotonic()
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(compile_one, argvs))
    wall = time.monotonic() - start
    failed = [(f, r) for f, r in zip(files, results) if r[0] != 0]
    for f, (_, out, _) in failed[:3]:
        sys.stderr.write(f"{name}: {f} failed:\n{out[:2000]}\n")
    peak_file, peak = max(((f, r[2]) for f, r in zip(files, results)), key=lambda x: x[1])
    print(f"{name}: {wall:.1f} s on {jobs} {'core' if jobs == 1 else 'cores'}, "
          f"most memory {peak / (1 << 20):.0f} MiB ({os.path.basename(peak_file)})"
          + (f", {len(failed)} files failed" if failed else ""))
    return not failed and peak <= GIB


def main():
    tree = sys.argv[1]
    only = None
    if len(sys.argv) > 3 and sys.argv[2] == "--only":
        only = sys.argv[3].split(",")
    files = sorted(os.path.join(tree, f) for f in os.listdir(tree)
                   if f.endswith(".c") and (f.startswith("rom_") or f == "snes_entry.c"))
    lines = sum(open(f, "rb").read().count(b"\n") for f in files)
    print(f"{len(files)} files, {lines} lines of generated C")
    cores = os.cpu_count() or 2
    ok = True
    work = tempfile.mkdtemp(prefix="compile_tree.", dir=os.path.dirname(os.path.abspath(tree)))
    try:
        for name, cc, flags, jobs in [("gcc -O2", "gcc", ["-std=c11", "-O2"], cores),
                                      ("gcc -O1", "gcc", ["-std=c11", "-O1"], cores),
                                      ("tcc", "tcc", [], cores)]:
            if only and name.replace(" ", "") not in only:
                continue
            if not shutil.which(cc):
                print(f"{name}: {cc} not found")
                continue
            ok = run(name, cc, flags, tree, files, jobs, os.path.join(work, name.replace(" ", ""))) and ok
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
