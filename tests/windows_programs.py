#!/usr/bin/env python3
"""The two Windows programs as Windows sees them before it runs them:
ostrel.exe a console program, vannic.exe a GUI program with its application
manifest (common controls 6, DPI awareness, the invoking user's rights), both
x86-64, both with the program's icon (group 1: 32-bit images of 16, 24, 32,
48, 64 and 256 pixels), and neither needing a DLL of the MinGW runtime.

Usage: windows_programs.py OSTREL_EXE VANNIC_EXE
"""
import struct
import sys
import xml.etree.ElementTree as ET

RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
CONSOLE, GUI = 3, 2
ICON_SIZES = [16, 24, 32, 48, 64, 256]

failures = []


def fail(program, message):
    failures.append(f"{program}: {message}")


class Pe:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        self.machine, sections, _, _, _, opt_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        if struct.unpack_from("<H", data, opt)[0] != 0x20B:
            raise ValueError("not a 64-bit program")
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        count = struct.unpack_from("<I", data, opt + 108)[0]
        self.dirs = [struct.unpack_from("<II", data, opt + 112 + 8 * i) for i in range(count)]
        self.sections = []
        for i in range(sections):
            s = opt + opt_size + 40 * i
            vsize, va, raw_size, raw = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((va, max(vsize, raw_size), raw))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError(f"address {rva:#x} is in no section")

    def cstring(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        rva, size = self.dirs[1]
        if not size:
            return []
        names, at = [], self.offset(rva)
        while True:
            desc = struct.unpack_from("<IIIII", self.data, at)
            if not any(desc):
                break
            names.append(self.cstring(desc[3]))
            at += 20
        return names

    def resources(self):
        """{(type, id): bytes} for resources with numeric type and id."""
        rva, size = self.dirs[2]
        if not size:
            return {}
        base = self.offset(rva)

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
                yield name, target

        out = {}
        for rtype, t in entries(0):
            for rid, n in entries(t & 0x7FFFFFFF):
                for _, leaf in entries(n & 0x7FFFFFFF):
                    data_rva, data_size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(data_rva)
                    out[(rtype, rid)] = self.data[start:start + data_size]
        return out


def check_icon(program, res):
    group = res.get((RT_GROUP_ICON, 1))
    if group is None:
        fail(program, "no icon group with id 1")
        return
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    sizes = []
    for i in range(count):
        width, height, _, _, _, bits, _, image_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        sizes.append(width or 256)
        if bits != 32:
            fail(program, f"icon image {width or 256} has {bits} bits a pixel")
        if (RT_ICON, image_id) not in res:
            fail(program, f"icon image {image_id} is missing")
    if kind != 1 or sorted(sizes) != ICON_SIZES:
        fail(program, f"icon sizes {sorted(sizes)}, wanted {ICON_SIZES}")


def check_manifest(program, res):
    text = res.get((RT_MANIFEST, 1))
    if text is None:
        fail(program, "no application manifest")
        return
    root = ET.fromstring(text)
    found = {el.tag.split("}")[1]: el for el in root.iter()}
    controls = [el for el in root.iter() if el.tag.endswith("assemblyIdentity")
                and el.get("name") == "Microsoft.Windows.Common-Controls"]
    if not controls or controls[0].get("version") != "6.0.0.0":
        fail(program, "the manifest does not ask for common controls 6")
    level = found.get("requestedExecutionLevel")
    if level is None or level.get("level") != "asInvoker":
        fail(program, "the manifest does not ask to run as the invoking user")
    aware = found.get("dpiAware")
    if aware is None or aware.text.strip().lower() not in ("true", "true/pm", "per monitor"):
        fail(program, "the manifest does not declare DPI awareness")


def check(program, path, subsystem, manifest):
    try:
        pe = Pe(open(path, "rb").read())
        if pe.machine != 0x8664:
            fail(program, f"machine {pe.machine:#x}, not x86-64")
        if pe.subsystem != subsystem:
            fail(program, f"subsystem {pe.subsystem}, wanted {subsystem}")
        runtime = [name for name in pe.imports() if name.lower().startswith("lib")]
        if runtime:
            fail(program, f"needs the DLLs {runtime}")
        res = pe.resources()
        check_icon(program, res)
        if manifest:
            check_manifest(program, res)
    except (ValueError, struct.error, ET.ParseError) as e:
        fail(program, str(e))


def main():
    ostrel, vannic = sys.argv[1:3]
    check("ostrel.exe", ostrel, CONSOLE, manifest=False)
    check("vannic.exe", vannic, GUI, manifest=True)
    for f in failures:
        print("FAIL", f)
    if not failures:
        print("both programs are as Windows must see them")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
