#!/usr/bin/env python3
"""The module walls: every #include "..." between folders of src/ must follow src/modules.txt.

A module may include its own headers, those of the folders it names in the table and, recursively,
those of the folders they name. The check fails on any other include, on a folder of src/ that the
table does not name, and on a folder that uses one not on a line above it (which is how the table
stays free of cycles).

    scripts/check-includes.py            # exit 1 with one line per wrong include
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_table():
    uses = {}
    for number, line in enumerate((SRC / "modules.txt").read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        folder, _target, *named = line.split()
        for used in named:
            if used not in uses:
                sys.exit(f"src/modules.txt:{number}: {folder} uses {used}, which is not on a line above it")
        uses[folder] = named
    return uses


def closure(uses):
    reach = {}
    for folder in uses:  # lines are in build order, so every used folder is already closed
        reach[folder] = set(uses[folder]).union(*(reach[u] for u in uses[folder]))
    return reach


def module_of(path, modules):
    """The longest module folder that holds `path` (relative to src/)."""
    best = None
    for folder in modules:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def main():
    uses = read_table()
    reach = closure(uses)
    faults = []
    for file in sorted(SRC.rglob("*")):
        if file.suffix not in (".h", ".cpp", ".comp", ".inc") or not file.is_file():
            continue
        relative = file.relative_to(SRC).as_posix()
        owner = module_of(relative, uses)
        if owner is None:
            faults.append(f"src/{relative}: its folder is not in src/modules.txt")
            continue
        text = file.read_text(errors="replace")
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            if not (SRC / target).exists():
                continue  # a header beside the file or of a library outside src/
            used = module_of(target, uses)
            if used == owner or used in reach[owner]:
                continue
            line = text.count("\n", 0, match.start()) + 1
            faults.append(f"src/{relative}:{line}: {owner} may not include {target} ({used} is not below it "
                          f"in src/modules.txt)")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-includes: FAIL, {len(faults)} include(s) outside the module walls")
        return 1
    print(f"check-includes: {len(uses)} modules, every include within the walls")
    return 0


if __name__ == "__main__":
    sys.exit(main())
