#!/usr/bin/env python3
"""Refuses every #include that points to a higher layer.

Reads the layer table of the top CMakeLists.txt (ZAVRA_LAYER_DEPS: each layer
with the layers it stands on) and every C and C++ source and header of the
layer folders, of tests/<layer> and of bench/<layer>. A file may include its
own layer and every layer its layer stands on, directly or through others;
tests and benchmarks follow their layer's row unless the table has a row of
their own ("tests/render: ..."). Includes in angle brackets are outside
libraries and not checked. Prints one line per refused include and exits 1
when there is any.

    check-include-layers.py <source root> "<layer>: <layers below...>" ...
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc", ".in")


def parse_table(rows):
    """{layer: set of layers it stands on directly}, in table order."""
    table = {}
    for row in rows:
        name, _, below = row.partition(":")
        name = name.strip()
        if not name:
            raise ValueError("a layer row without a name: %r" % row)
        table[name] = set(below.split())
    for name, below in table.items():
        unknown = below - set(table) - {"tests/" + n for n in table}
        if unknown:
            raise ValueError("layer %s stands on unknown layers %s" % (name, sorted(unknown)))
    return table


def closure(table):
    """{layer: every layer it may include, itself included}."""
    reach = {}

    def visit(name, path):
        if name in reach:
            return reach[name]
        if name in path:
            raise ValueError("the layer table has a cycle: %s" % " -> ".join(path + [name]))
        result = {name}
        for below in table.get(name, ()):
            result |= visit(below, path + [name])
        reach[name] = result
        return result

    for name in table:
        visit(name, [])
    return reach


def layer_of(path, layers):
    """The layer that owns a path relative to the root (longest folder wins);
    test and bench folders count as their layer's with a "tests/" key."""
    for prefix in ("tests/", "bench/"):
        if path.startswith(prefix):
            inner = layer_of(path[len(prefix):], layers)
            return None if inner is None else "tests/" + inner
    best = None
    for name in layers:
        if (path == name or path.startswith(name + "/")) and (best is None or len(name) > len(best)):
            best = name
    return best


def allowed_for(owner, table, reach):
    if owner.startswith("tests/"):
        base = owner[len("tests/"):]
        allowed = set(reach[base])
        for below in table.get(owner, ()):
            allowed |= reach.get(below, {below})
        # A test may use the test helpers of every layer it may include.
        return allowed | {"tests/" + name for name in allowed}
    return reach[owner]


def target_of(include, including_file, root, layers):
    """The layer an include points to, or None for files of no layer."""
    local = os.path.normpath(os.path.join(os.path.dirname(including_file), include))
    if os.path.exists(os.path.join(root, local)):
        return layer_of(local, layers)
    return layer_of(os.path.normpath(include), layers)


def check(root, table):
    reach = closure({k: v for k, v in table.items() if not k.startswith("tests/")})
    layers = [name for name in table if not name.startswith("tests/")]
    refused = []
    for top in sorted(set(name.split("/")[0] for name in layers) | {"tests", "bench"}):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, file), root)
                owner = layer_of(path, layers)
                if owner is None:
                    continue
                allowed = allowed_for(owner, table, reach)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for match in INCLUDE.finditer(text):
                    target = target_of(match.group(1), path, root, layers)
                    if target is not None and target not in allowed:
                        line = text.count("\n", 0, match.start()) + 1
                        refused.append("%s:%d: layer %s includes \"%s\" of %s, which it does not stand on"
                                       % (path, line, owner, match.group(1), target))
    return refused


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        table = parse_table(argv[2:])
        refused = check(argv[1], table)
    except ValueError as error:
        print("check-include-layers: %s" % error, file=sys.stderr)
        return 2
    for line in refused:
        print(line)
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
