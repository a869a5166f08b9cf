#!/usr/bin/env python3
"""Fails, naming the file and the line, when an include in src/ runs upward.

The build writes the order of the areas to floors.txt, a line per area: "<area>: <areas it may
include>", the area itself first. An area's files may include its own headers and those of the
areas listed; a quoted include that names any other folder of src/ runs upward (or sideways,
between two areas on the same floor).
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')


def main(floors_file, src):
    reach = {}
    for line in pathlib.Path(floors_file).read_text().splitlines():
        if line.strip():
            area, _, below = line.partition(":")
            reach[area.strip()] = set(below.split())
    src = pathlib.Path(src)
    areas = {p.name for p in src.iterdir() if p.is_dir()}
    faults = []
    for area in sorted(areas):
        if area not in reach:
            faults.append(f"src/{area}/: a folder the build does not name as an area")
            continue
        for path in sorted((src / area).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, text in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(text)
                if match and match.group(1) in areas and match.group(1) not in reach[area]:
                    faults.append(f"{path.relative_to(src.parent)}:{number}: {area} includes "
                                  f"{match.group(1)}/, which is not beneath it "
                                  f"({area} may include: {' '.join(sorted(reach[area]))})")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: check_includes.py <floors.txt> <src folder>")
    sys.exit(main(sys.argv[1], sys.argv[2]))
