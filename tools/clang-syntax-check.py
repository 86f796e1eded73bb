#!/usr/bin/env python3
"""Checks every translation unit of a build with clang, as the fuzz build
would compile it, without compiling anything.

The normal build uses gcc, and clang refuses some code that gcc accepts (a
call that clang finds ambiguous, for instance), so a fault that only the fuzz
build (clang, -DZAVRA_FUZZ=ON) would meet could otherwise pass unseen. This
runs `clang++ -fsyntax-only` over every entry of the build's
compile_commands.json (the sources, the unity groups that include them, and
the files the zdom2 generator wrote, with the build's own include paths,
definitions and -Wall -Wextra), several at a time, and prints each unit's
diagnostics. Any error or warning fails the check (exit 1); every unit must
be checked (a build folder without compile_commands.json, or the generated
files not written yet, fails too). Run it after the build:

    clang-syntax-check.py <build folder> [--jobs N] [--compiler clang++]

Standard library only.
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import time

# Options of the gcc build that clang does not take, or that only matter to
# the code gcc writes; each is dropped with the value that follows it, if any.
DROPPED = {"-c": 0, "-o": 1, "-MD": 0, "-MMD": 0, "-MF": 1, "-MT": 1, "-MQ": 1,
           "-fno-var-tracking-assignments": 0, "-Wno-maybe-uninitialized": 0}
DROPPED_PREFIXES = ("-g",)


def clang_command(entry, compiler):
    """The entry's command as a clang syntax check."""
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    checked = [compiler]
    skip = 0
    for argument in arguments[1:]:
        if skip:
            skip -= 1
            continue
        if argument in DROPPED:
            skip = DROPPED[argument]
            continue
        if argument.startswith(DROPPED_PREFIXES) or argument == entry["file"]:
            continue
        checked.append(argument)
    return checked + ["-fsyntax-only", "-fcolor-diagnostics" if sys.stdout.isatty() else "-fno-color-diagnostics",
                      entry["file"]]


def check(entry, compiler):
    if not os.path.exists(entry["file"]):
        return entry["file"], 1, "clang-syntax-check: no such file (build first): " + entry["file"] + "\n"
    result = subprocess.run(clang_command(entry, compiler), cwd=entry["directory"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, errors="replace")
    return entry["file"], result.returncode, result.stdout


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("build", help="the build folder, with compile_commands.json")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--compiler", default="clang++")
    args = parser.parse_args(argv[1:])

    database = os.path.join(args.build, "compile_commands.json")
    try:
        with open(database, encoding="utf-8") as source:
            entries = json.load(source)
    except OSError as error:
        print(f"clang-syntax-check: cannot read {database}: {error.strerror}")
        return 1
    entries = [e for e in entries if e["file"].endswith((".cpp", ".cc", ".cxx"))]
    if not entries:
        print(f"clang-syntax-check: {database} lists no C++ source")
        return 1

    start = time.monotonic()
    failed = 0
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for name, code, output in pool.map(lambda e: check(e, args.compiler), entries):
                if code != 0 or "warning:" in output:
                    failed += 1
                    print(f"clang-syntax-check: {name}:")
                    print(output, end="")
    except FileNotFoundError:
        print(f"clang-syntax-check: no {args.compiler} (tools/install-deps.sh installs clang)")
        return 1
    print(f"clang-syntax-check: {len(entries)} units checked with {args.compiler} in "
          f"{time.monotonic() - start:.0f} s, {failed} with errors or warnings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
