#!/usr/bin/env python3
"""Fails when a source file includes from a folder its floor may not reach.

The floors are data: src/include_floors.txt names each source folder and what it may include
from. A file belongs to the longest folder named there that holds it; it may include from its
own folder, from the folders its folder names and from everything those may reach. A header
named there (an entry ending in ".h") is one public entry point, open to that folder alone.
"known <file> -> <header>: <why>" accepts one edge that points the wrong way, and must keep
pointing at an include that still exists. Includes that name no file in the tree (generated
headers, system headers) are not ours to place.

Usage: check_include_floors.py <repository root>   |   check_include_floors.py --self-test
"""

import os
import re
import sys
import tempfile

FLOORS_FILE = "src/include_floors.txt"
SOURCE_ROOTS = ("src", "tools")
SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def read_floors(text):
    folders, known, errors = {}, {}, []
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if line.startswith("known "):
            edge, _, why = line[len("known "):].partition(":")
            source, arrow, target = edge.partition("->")
            if not arrow or not why.strip():
                errors.append(f"{FLOORS_FILE}:{number}: write 'known <file> -> <header>: why'")
                continue
            known[(source.strip(), target.strip())] = why.strip()
            continue
        folder, colon, entries = line.partition(":")
        if not colon:
            errors.append(f"{FLOORS_FILE}:{number}: write '<folder>: <what it may include>'")
            continue
        folders[folder.strip()] = entries.split()
    return folders, known, errors


def loops(folders):
    """Every cycle among the folder entries, as a path; floors must stack."""
    found, state = [], {}

    def visit(folder, path):
        state[folder] = "open"
        for entry in folders.get(folder, []):
            if entry not in folders:
                continue
            if state.get(entry) == "open":
                found.append(path[path.index(entry):] + [entry])
            elif entry not in state:
                visit(entry, path + [entry])
        state[folder] = "done"

    for folder in folders:
        if folder not in state:
            visit(folder, [folder])
    return found


def reach(folders):
    reachable = {}

    def of(folder):
        if folder not in reachable:
            reachable[folder] = set()
            for entry in folders[folder]:
                if entry in folders:
                    reachable[folder] |= {entry} | of(entry)
        return reachable[folder]

    for folder in folders:
        of(folder)
    return reachable


def owner(path, folders):
    """The longest named folder holding `path` (relative to the source roots' parent's src/)."""
    best = None
    for folder in folders:
        if (path == folder or path.startswith(folder + "/")) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def tree_path(root, relative):
    """`src/x/y.h` -> `x/y.h`, the way includes name it; tools keep their own prefix."""
    return relative[len("src/"):] if relative.startswith("src/") else relative


def check(root):
    with open(os.path.join(root, FLOORS_FILE), encoding="utf-8") as f:
        folders, known, errors = read_floors(f.read())
    for entries in folders.values():
        for entry in entries:
            if not entry.endswith(".h") and entry not in folders:
                errors.append(f"{FLOORS_FILE}: '{entry}' is named as a floor but has no line of its own")
    for cycle in loops(folders):
        errors.append(f"{FLOORS_FILE}: the floors loop: {' -> '.join(cycle)}")
    if errors:
        return errors
    reachable = reach(folders)
    seen_known = set()
    for source_root in SOURCE_ROOTS:
        for directory, _, names in os.walk(os.path.join(root, source_root)):
            for name in sorted(names):
                if not name.endswith(SUFFIXES):
                    continue
                relative = os.path.relpath(os.path.join(directory, name), root)
                path = tree_path(root, relative)
                folder = owner(path, folders)
                if folder is None:
                    errors.append(f"{relative}: its folder is on no floor; name it in {FLOORS_FILE}")
                    continue
                with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
                    included = INCLUDE.findall(f.read())
                for target in included:
                    if os.path.isfile(os.path.join(root, "src", target)):
                        target_path = target
                    elif os.path.isfile(os.path.join(os.path.dirname(os.path.join(root, relative)), target)):
                        target_path = tree_path(root, os.path.normpath(os.path.join(os.path.dirname(relative), target)))
                    else:
                        continue  # generated or a system header: not on our floors
                    target_folder = owner(target_path, folders)
                    if target_folder in (folder, None) or target_folder in reachable[folder]:
                        continue
                    if target_path in folders[folder]:
                        continue
                    if (path, target_path) in known:
                        seen_known.add((path, target_path))
                        continue
                    errors.append(f"{relative} includes \"{target}\": {folder} may not reach {target_folder}")
    for edge in sorted(set(known) - seen_known):
        errors.append(f"{FLOORS_FILE}: known {edge[0]} -> {edge[1]} is no longer there; remove it")
    return errors


def self_test():
    """The checker against small trees, each with the fault it must find (or none)."""
    floors = "low:\nhigh: low\nother: low\n"
    cases = [
        ("a downward include passes", floors, {"src/high/a.cpp": '#include "low/b.h"\n', "src/low/b.h": ""}, []),
        ("an include back up fails", floors, {"src/low/b.cpp": '#include "high/a.h"\n', "src/high/a.h": ""},
         ['src/low/b.cpp includes "high/a.h": low may not reach high']),
        ("a sideways include fails", floors, {"src/other/c.cpp": '#include "high/a.h"\n', "src/high/a.h": ""},
         ['src/other/c.cpp includes "high/a.h": other may not reach high']),
        ("a known edge passes, explained", floors + "known low/b.cpp -> high/a.h: because\n",
         {"src/low/b.cpp": '#include "high/a.h"\n', "src/high/a.h": ""}, []),
        ("a known edge that is gone fails", floors + "known low/b.cpp -> high/a.h: because\n",
         {"src/low/b.cpp": "", "src/high/a.h": ""},
         [f"{FLOORS_FILE}: known low/b.cpp -> high/a.h is no longer there; remove it"]),
        ("a named header is open to its folder alone", "low:\nhigh: low/open.h\nother:\n",
         {"src/high/a.cpp": '#include "low/open.h"\n', "src/other/c.cpp": '#include "low/open.h"\n',
          "src/low/open.h": ""}, ['src/other/c.cpp includes "low/open.h": other may not reach low']),
        ("a folder on no floor fails", floors, {"src/lost/d.cpp": ""},
         [f"src/lost/d.cpp: its folder is on no floor; name it in {FLOORS_FILE}"]),
        ("floors that loop fail", "low: high\nhigh: low\n", {},
         [f"{FLOORS_FILE}: the floors loop: low -> high -> low"]),
        ("generated and system headers are skipped", floors,
         {"src/low/b.cpp": '#include "kestrel/build_config.h"\n#include <vector>\n'}, []),
    ]
    failures = 0
    for name, floor_text, files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            files = dict(files, **{FLOORS_FILE: floor_text})
            for relative, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, relative)), exist_ok=True)
                with open(os.path.join(root, relative), "w", encoding="utf-8") as f:
                    f.write(text)
            found = check(root)
        if found != expected:
            failures += 1
            print(f"FAIL {name}: expected {expected}, found {found}")
    return failures


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    if len(argv) != 2:
        print(__doc__)
        return 2
    errors = check(argv[1])
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
