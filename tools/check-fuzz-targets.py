#!/usr/bin/env python3
"""Refuses a fuzz entry that the fuzz_targets target would not build.

Finds every C++ source under tests/ that defines LLVMFuzzerTestOneInput (a
definition, with a body, not the replay program's declaration) and compares
them with the entries the build registered with zavra_fuzz_target. Prints
one line per source that is not registered, or registered but missing, and
exits 1 when there is any.

    check-fuzz-targets.py <source root> <registered entry files...>
"""

import os
import re
import sys

DEFINITION = re.compile(r'LLVMFuzzerTestOneInput\s*\([^)]*\)\s*\{')


def defining_sources(root):
    found = set()
    for folder, _, files in os.walk(os.path.join(root, "tests")):
        for name in files:
            if not name.endswith((".cpp", ".cc", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                if DEFINITION.search(source.read()):
                    found.add(os.path.realpath(path))
    return found


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip())
        return 2
    root = argv[1]
    registered = {os.path.realpath(path) for path in argv[2:]}
    defined = defining_sources(root)
    problems = 0
    for path in sorted(defined - registered):
        print(f"{os.path.relpath(path, root)}: defines a fuzz entry that is no zavra_fuzz_target")
        problems += 1
    for path in sorted(registered - defined):
        print(f"{os.path.relpath(path, root)}: registered as a fuzz entry but defines none")
        problems += 1
    if not defined:
        print("no fuzz entry found under tests/")
        problems += 1
    print(f"{len(defined)} fuzz entries, {len(registered)} registered")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
