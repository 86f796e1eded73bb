#!/usr/bin/env python3
"""Generates zdom2 code from the schema.

Usage: generate.py [options] <schema.json> <templates dir> <output dir>

Each family of output (FAMILIES below) reads the schema through
schema_model and writes under <output dir>:
  tables      the schema enumerations, the default-field tables and the
              enumerations' mirror converters (tables.py)
  containers  the array and maybe classes of the element types the fields
              use (containers.py)
  records     the record types: interface, live class, data class and
              mirror converter, and the mixins they and the other
              families' types use (records.py; flattened.py for records
              with flattened optionals)
  sums        the sum types without a resolved style: interface, live and
              data bases and mirror converter, and per kind its interface,
              live and data class (sums.py)
  zobjects    the canvas objects as data: interfaces, data classes, the
              data factory and the default data (zobjects.py)
  xmlreader   the document XML reader's tables and per-type readers over
              the hand-written engine zdom2/xml/XmlReadEngine (xmlreader.py)
  xmlwriter   the document XML writer's per-type writers over the
              hand-written engine zdom2/xml/XmlWriteEngine (xmlwriter.py)
  unknownWalk the session's walk for content the schema does not define,
              once the root's classes are made (unknown_walk.py)
  deepEqual   the per-type members of the deep equality over the hand-written
              rules of zdom2/compare (compare.py)
  copies      the copies with new ids of every type over the hand-written
              rules of zdom2/copy (copies.py)

The containers of records and sums need their element's classes: when a
family that makes element classes runs too, only the containers of the
elements it makes are written; otherwise the element classes are taken to
be written elsewhere (--include-live and the others say where).

Options:
  --families tables,containers,records,sums,zobjects,xmlreader,xmlwriter,unknownWalk,deepEqual,copies
                                         what to write (default: all)
  --categories primitive,enum,...        the containers' element categories
                                         (default: all)
  --skip-containers-of SCHEMA    leave out the containers that SCHEMA has in
                                 the categories of --skip-categories (they
                                 are compiled elsewhere)
  --skip-categories CATEGORIES   (default: primitive,enum)
  --include-live PATTERN, --include-data PATTERN, --include-mirror PATTERN
                                 headers of the element types' own classes;
                                 {type} stands for the type's name
  --list-outputs                 print the files that would be written, one
                                 per line, and write nothing

A family module offers outputs(schema, options) and render(schema, render,
options); a family that makes the classes of types also offers
element_classes(schema). Each family keeps the list of the files it wrote
in <output dir>/.zdom2-<family>.files; a file it wrote before and no longer
writes is removed. Python 3 standard library only;
templates are string.Template files whose holes are named after what they
hold.
"""

import argparse
import os
import sys

import compare
import containers
import copies
import cpp_face
import records
import schema_model
import sums
import tables
import unknown_walk
import xmlreader
import xmlwriter
import zobjects

FAMILIES = {
    "tables": tables,
    "containers": containers,
    "records": records,
    "sums": sums,
    "zobjects": zobjects,
    "xmlreader": xmlreader,
    "xmlwriter": xmlwriter,
    "unknownWalk": unknown_walk,
    "deepEqual": compare,
    "copies": copies,
}

# Element categories whose containers the library compiles from any schema.
LIBRARY_CATEGORIES = ("primitive", "enum")


class Options:
    """What the families are asked for, beyond the schema."""

    def __init__(self, categories, skip, includes, element_classes):
        self.categories = categories
        self.skip = skip                          # container class names
        self.includes = includes                  # cpp_face.Includes
        self.element_classes = element_classes    # type names, or None: any
        # Records and kinds made by other families whose mixins' files the
        # records family writes (a family offers mixin_users(schema, options)).
        self.mixin_users = []


def parse_arguments(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("schema")
    parser.add_argument("templates")
    parser.add_argument("output")
    parser.add_argument("--families", default=",".join(FAMILIES))
    parser.add_argument("--categories", default=",".join(containers.CATEGORIES))
    parser.add_argument("--skip-containers-of")
    parser.add_argument("--skip-categories", default=",".join(LIBRARY_CATEGORIES))
    parser.add_argument("--include-live", default=cpp_face.DEFAULT_INCLUDES.live)
    parser.add_argument("--include-data", default=cpp_face.DEFAULT_INCLUDES.data)
    parser.add_argument("--include-mirror", default=cpp_face.DEFAULT_INCLUDES.mirror)
    parser.add_argument("--list-outputs", action="store_true")
    args = parser.parse_args(argv[1:])
    args.families = [f.strip() for f in args.families.split(",") if f.strip()]
    for family in args.families:
        if family not in FAMILIES:
            parser.error(f"unknown family {family!r}")
    args.categories = containers.parse_categories(args.categories)
    args.skip_categories = containers.parse_categories(args.skip_categories)
    return args


def make_options(args, schema, families):
    skip = set()
    if args.skip_containers_of:
        other = schema_model.load(args.skip_containers_of)
        skip = {c.name for c, _ in containers.selected(other, args.skip_categories)}
    makers = [f for f in families if hasattr(f, "element_classes")]
    element_classes = None
    if makers:
        # A record holding a sum has classes once the sum has, and the
        # other way round: grow the set until no family adds a type.
        element_classes = set()
        while True:
            grown = set(element_classes)
            for family in makers:
                grown |= family.element_classes(schema, grown)
            if grown == element_classes:
                break
            element_classes = grown
    includes = cpp_face.Includes(args.include_live, args.include_data, args.include_mirror)
    options = Options(args.categories, skip, includes, element_classes)
    for family in families:
        if hasattr(family, "mixin_users"):
            options.mixin_users += family.mixin_users(schema, options)
    return options


def manifest_path(output_dir, family_name):
    return os.path.join(output_dir, f".zdom2-{family_name}.files")


def remove_stale_files(output_dir, family_name, written):
    """Removes the files the family wrote last time and not this time (left
    over from an earlier schema or choice, a stale header could shadow the
    one that should be found), then records what it wrote now."""
    manifest = manifest_path(output_dir, family_name)
    try:
        with open(manifest, encoding="utf-8") as f:
            before = [line.strip() for line in f if line.strip()]
    except FileNotFoundError:
        before = []
    for path in before:
        if path not in written:
            try:
                os.remove(os.path.join(output_dir, path))
            except FileNotFoundError:
                pass
    os.makedirs(output_dir, exist_ok=True)
    cpp_face.write_if_changed(manifest, "".join(p + "\n" for p in sorted(written)))


def main(argv):
    args = parse_arguments(argv)
    schema = schema_model.load(args.schema)
    families = [FAMILIES[name] for name in args.families]
    options = make_options(args, schema, families)

    if args.list_outputs:
        paths = [p for family in families for p in family.outputs(schema, options)]
        sys.stdout.write("".join(os.path.join(args.output, p) + "\n" for p in paths))
        return 0

    render = cpp_face.Renderer(args.templates)
    for name in args.families:
        files = FAMILIES[name].render(schema, render, options)
        for path, text in files.items():
            cpp_face.write_if_changed(os.path.join(args.output, path), text)
        remove_stale_files(args.output, name, files)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
