#!/usr/bin/env python3
"""The second start of a cached game: the demo is built once into a fresh
cache, then `vannic demo.sfc --no-launch` (compiler probe, profile loading,
fingerprints, no game) and `vannic demo.sfc -- --frames 1 --no-window` (the
game too) are each timed 20 times; the medians are printed beside the goal,
the first split by start_parts into its pieces.

Usage: start_bench.py OSTREL START_PARTS DEMO_ROM DEMO_PROFILE WORK_DIR
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

ostrel, start_parts, demo_rom, profile, work = sys.argv[1:6]
GOAL_MS = 100
shutil.rmtree(work, ignore_errors=True)
os.makedirs(os.path.join(work, "games"))
vannic = os.path.join(work, "vannic")
shutil.copy(ostrel, vannic)
shutil.copy(profile, os.path.join(work, "games"))
shutil.copy(demo_rom, os.path.join(work, "demo.sfc"))
env = dict(os.environ, VANNIC_CACHE=os.path.join(work, "cache"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")


def run(args):
    start = time.perf_counter()
    subprocess.run([vannic, "demo.sfc"] + args, cwd=work, env=env, check=True, capture_output=True)
    return (time.perf_counter() - start) * 1000


run(["--no-launch"])  # the first build
for name, args in (("cached start, no game", ["--no-launch"]),
                   ("cached start with 1 frame", ["--", "--frames", "1", "--no-window"])):
    median = statistics.median(run(args) for _ in range(20))
    print(f"{name}: median {median:.1f} ms over 20 runs (goal: {GOAL_MS} ms or less)"
          f"{'' if median <= GOAL_MS else ' NOT MET'}")
    if args == ["--no-launch"]:
        print(subprocess.run([start_parts, "demo.sfc", env["VANNIC_CACHE"], "20"], cwd=work, env=env, check=True,
                             capture_output=True, text=True).stdout, end="")
