#!/usr/bin/env python3
"""The README's guide "Recompiling a game of your own", done as it is
written: in an empty folder holding its example ROM, each fenced block of the
section in order. A block whose first line names a file ("toml
file=games/guide.toml", or "append=" to add to one) writes that file; a
"console" block is a session, where each line that begins with "$ " is a
command, run by bash with the program's folder first on the PATH, and the
lines after it, up to the next command, are what it prints on standard output
and standard error together. In those lines "..." alone stands for any number
of lines, and a line that ends in "..." for any line that begins with the text
before it: the guide shows listings, messages and stop lines whole, and
leaves out what other parts of the program change (counts of generated lines,
the registers of the report).

Usage: readme_guide.py README OSTREL_DIR GUIDE_ROM WORK_DIR
"""
import os
import re
import shutil
import subprocess
import sys

SECTION = "## Recompiling a game of your own"
FENCE = re.compile(r"^```(\S*)(.*)$")


def section(readme):
    text = open(readme, encoding="utf-8").read()
    start = text.index("\n" + SECTION + "\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else len(text)]


def blocks(text):
    """(info, lines) of each fenced block, in order."""
    out, current = [], None
    for line in text.split("\n"):
        if current is None:
            m = FENCE.match(line)
            if m:
                current = (m.group(1) + m.group(2), [])
        elif line == "```":
            out.append(current)
            current = None
        else:
            current[1].append(line)
    if current is not None:
        raise ValueError("a fenced block of the guide is not closed")
    return out


def matches(want, got):
    """Whether the lines `got` are those of `want`, with its elisions."""
    if not want:
        return not got
    head = want[0]
    if head == "...":
        return any(matches(want[1:], got[i:]) for i in range(len(got) + 1))
    if not got:
        return False
    if head.endswith("..."):
        ok = got[0].startswith(head[:-3])
    else:
        ok = got[0] == head
    return ok and matches(want[1:], got[1:])


def session(lines, work, env):
    """The commands of a console block; the failures as texts."""
    failures = []
    commands = []
    for line in lines:
        if line.startswith("$ "):
            commands.append((line[2:], []))
        elif commands:
            commands[-1][1].append(line)
        elif line.strip():
            failures.append(f"output before any command: {line!r}")
    for command, want in commands:
        run = subprocess.run(["bash", "-c", command], cwd=work, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=300)
        got = run.stdout.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
        if got and got[-1] == "":
            got.pop()
        while want and want[-1] == "":
            want = want[:-1]
        if not matches(want, got):
            failures.append("$ {}\n--- the guide shows\n{}\n--- it printed (exit code {})\n{}".format(
                command, "\n".join(want), run.returncode, "\n".join(got)))
    return failures


def main():
    readme, ostrel_dir, rom, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(rom, os.path.join(work, "guide.sfc"))
    env = dict(os.environ, PATH=os.path.abspath(ostrel_dir) + os.pathsep + os.environ.get("PATH", ""))
    failures, commands = [], 0
    for info, lines in blocks(section(readme)):
        words = info.split()
        target = dict(w.split("=", 1) for w in words[1:] if "=" in w)
        if "file" in target or "append" in target:
            path = os.path.join(work, target.get("file") or target["append"])
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "a" if "append" in target else "w", encoding="utf-8") as f:
                if "append" in target:
                    f.write("\n")
                f.write("\n".join(lines) + "\n")
        elif words and words[0] == "console":
            commands += sum(line.startswith("$ ") for line in lines)
            failures += session(lines, work, env)
    if commands == 0:
        failures.append("the guide runs no command")
    for f in failures:
        print("FAIL " + f + "\n")
    print(f"{commands} commands of the guide, {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
