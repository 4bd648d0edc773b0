#!/usr/bin/env python3
"""Every name that the runtime, the headless runner, the player and the
generated C declare at file scope is refused as a hook's call.

The generated C declares each hook (snes_funcs.h, which the runtime includes)
and the game's C defines it, so a hook named after a function, variable,
type, enumerator or macro of those files breaks the build. The program keeps
the names in a list; this test asks the compilers for the names instead, so
that a name the runtime gains and the list lacks fails here: it writes the
tree of `codegen --all`, compiles the player and the headless runner (and
the generated files) under each setting of the runtime's macros with gcc and
with the Windows cross compiler, collects what the files of the tree declare
at file scope, and gives the names to hook_calls, which says which of them
the profile check still accepts.

  runtime_names.py <work dir> <ostrel> <rom> <hook_calls> <objdump> <gcc> <mingw gcc> -- <SDL2 cflags...>
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

# The runtime's own macros that change what it declares: the port's build,
# the checks, the tracing and the picture without its row memo, and the
# runtime as a library with its contexts on threads.
SETTINGS = [
    ["-DSNES_RT_TICK"],
    ["-DSNES_RT_TICK", "-DSNES_RT_CHECKS", "-DSNES_RT_TRACE", "-DSNES_RT_NO_ROW_MEMO"],
    ["-DSNES_RT_LIBRARY", "-DSNES_RT_THREAD_CONTEXTS"],
]
# At -O0, with the static and inline functions that nothing calls and the
# debugging entries of what nothing uses.
KEEP_ALL = ["-std=c11", "-O0", "-g", "-fkeep-static-functions", "-fkeep-inline-functions",
            "-fno-eliminate-unused-debug-types", "-fno-eliminate-unused-debug-symbols"]
DWARF_KINDS = ("DW_TAG_variable", "DW_TAG_subprogram", "DW_TAG_typedef", "DW_TAG_enumerator")


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout


def macros(preprocessed, tree):
    """The macros that files of the tree define, from -E -dD output."""
    names, inside = set(), None
    for line in preprocessed.splitlines():
        marker = re.match(r'# \d+ "(.*)"', line)
        if marker:
            inside = resolve(tree, marker.group(1))
        elif inside and line.startswith("#define "):
            names.add((re.match(r"#define (\w+)", line).group(1), inside))
    return names


def functions(aux_info, tree):
    """Every function that files of the tree declare or define (-aux-info)."""
    names = set()
    for line in aux_info.splitlines():
        # The name before its parameters; "(*" opens a function's pointer type.
        decl = re.match(r"/\* (.*):\d+:\w+ \*/ .*?(\w+) \((?!\*)", line)
        if decl and resolve(tree, decl.group(1)):
            names.add((decl.group(2), resolve(tree, decl.group(1))))
    return names


def dwarf(objdump, obj, tree):
    """The file-scope variables, functions, types and enumerators of an
    object's debugging entries that files of the tree declare."""
    dirs, files, table = {}, {}, None
    for line in run([objdump, "--dwarf=rawline", obj], tree).splitlines():
        if "The Directory Table" in line or "The File Name Table" in line:
            table = dirs if "Directory" in line else files
            continue
        cols = line.strip().split("\t")
        if not line.strip():
            table = None
        elif table is not None and cols[0].isdigit():
            value = re.sub(r"^\(.*?\): ", "", cols[-1])
            table[int(cols[0])] = value if table is dirs else (int(cols[1]), value)
    names, unit, die = set(), None, None
    for line in run([objdump, "--dwarf=info", obj], tree).splitlines():
        head = re.match(r"\s*<(\d+)><[0-9a-f]+>: Abbrev Number: (\d+)(?: \((DW_TAG_\w+)\))?", line)
        if head:
            depth = int(head.group(1))
            die = {"depth": depth, "tag": head.group(3)} if head.group(3) else None
            if depth == 1:
                unit = die
            continue
        attr = re.match(r"\s*<[0-9a-f]+>\s+(DW_AT_\w+)\s*: (.*)", line)
        if not attr or die is None:
            continue
        value = re.sub(r"^\((?:indirect )?(?:line )?string.*?\): ", "", attr.group(2)).strip()
        if attr.group(1) == "DW_AT_decl_file":
            folder, name = files[int(value)]
            die["file"] = resolve(tree, os.path.join(dirs[0], dirs[folder], name))
        elif attr.group(1) == "DW_AT_name":
            die["name"] = value
        # An enumerator belongs where its enumeration, at file scope, is declared.
        owner = die if die["depth"] == 1 else unit if die["depth"] == 2 and die["tag"] == "DW_TAG_enumerator" else None
        if owner and owner.get("file") and "name" in die and die["tag"] in DWARF_KINDS:
            names.add((die["name"], owner["file"]))
    return names


def resolve(tree, path):
    """The file's path relative to the tree, or None when it is outside (or
    no file, as the compiler's own <built-in>)."""
    full = os.path.normpath(os.path.join(tree, path))
    return os.path.relpath(full, tree) if full.startswith(tree + os.sep) and os.path.isfile(full) else None


def declared(job):
    """The names that files of the tree declare in one compilation."""
    cc, flags, source, obj, tree, objdump = job
    found = macros(run([cc, *flags, "-E", "-dD", source], tree), tree)
    run([cc, *KEEP_ALL, *flags, "-c", source, "-o", obj, "-aux-info", obj + ".aux"], tree)
    with open(obj + ".aux", encoding="utf-8") as aux:
        found |= functions(aux.read(), tree)
    found |= dwarf(objdump, obj, tree)
    return found


def main():
    if sys.argv[8:9] != ["--"]:
        sys.exit(__doc__)
    work, ostrel, rom, hook_calls = [os.path.abspath(a) for a in sys.argv[1:5]]
    objdump, gcc, mingw = sys.argv[5:8]
    sdl = sys.argv[9:]
    tree = os.path.join(work, "tree")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    run([ostrel, "codegen", rom, "--all", "-o", tree], work)
    # The cross compiler reads the Linux SDL2 headers, whose configuration
    # header names a file of the Linux system; an empty one serves, as only
    # the runtime's declarations are looked at.
    shim = os.path.join(work, "sdl-shim")
    os.makedirs(os.path.join(shim, "SDL2"))
    open(os.path.join(shim, "SDL2", "_real_SDL_config.h"), "w").close()
    generated = sorted(f for f in os.listdir(tree) if f.endswith(".c") and f != "snes_headless.c")
    jobs = []
    for cc, player in ((gcc, sdl), (mingw, ["-I", shim, *sdl])):
        for n, setting in enumerate(SETTINGS):
            units = [("snes_headless.c", []), (os.path.join("play", "snes_play.c"), player)]
            if n == 0:
                units += [(f, []) for f in generated]
            for source, extra in units:
                obj = os.path.join(work, f"{os.path.basename(cc)}-{n}-{os.path.basename(source)}.o")
                jobs.append((cc, [*setting, "-I", tree, *extra], source, obj, tree, objdump))
    names = {}
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for found in pool.map(declared, jobs):
            for name, file in found:
                names.setdefault(name, set()).add(file)
    # Each C text of the tree declares something: else the listing failed.
    texts = {os.path.relpath(os.path.join(d, f), tree) for d, _, fs in os.walk(tree) for f in fs
             if f.endswith((".c", ".h", ".inc"))}
    silent = sorted(texts.difference(*names.values()))
    if silent:
        sys.exit(f"no names found in {', '.join(silent)}")
    listed = "".join(name + "\n" for name in sorted(names))
    accepted = subprocess.run([hook_calls], input=listed, capture_output=True, text=True, check=True).stdout.split()
    if accepted:
        print("the runtime declares these names at file scope, and a hook may still take them as its call:")
        for name in accepted:
            print(f"    {name}  ({', '.join(sorted(names[name]))})")
        return 1
    print(f"all {len(names)} names that the runtime declares at file scope are refused as a hook's call")
    return 0


if __name__ == "__main__":
    sys.exit(main())
