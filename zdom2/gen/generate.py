#!/usr/bin/env python3
"""Generates zdom2 code from the schema.

Usage: generate.py [options] <schema.json> <templates dir> <output dir>

Two families of output, both under <output dir>:
  tables      zdom2/session/SchemaEnumerations.h and .cpp,
              zdom2/session/DefaultFieldTables.cpp and the enumerations'
              mirror converters zdom2/mirror/MirrorEnumerations.h and .cpp
  containers  the array and maybe classes of the element types the fields
              use (see containers.py), one header and one source per class

Options:
  --families tables,containers   what to write (default: both)
  --categories primitive,enum    the containers' element categories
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

Python 3 standard library only; templates are string.Template files whose
holes are named after what they hold.
"""

import argparse
import json
import os
import sys
from string import Template

import containers
import schema_model


def load_template(templates, name):
    with open(os.path.join(templates, name), encoding="utf-8") as f:
        return Template(f.read())


def cpp_string(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    return '"' + escaped + '"'


def check_enumeration(enum):
    texts = [v["text"] for v in enum["values"]]
    constants = [v["constant"] for v in enum["values"]]
    if not texts:
        raise ValueError(f"enumeration {enum['name']} has no values")
    for kind, items in (("text", texts), ("constant", constants)):
        if len(set(items)) != len(items):
            raise ValueError(f"enumeration {enum['name']} repeats a {kind}")


def enumeration_header(enum, template):
    declarations = "".join(
        f"    // {v['text']!r}, code {code}.\n"
        f"    static const {enum['name']}& {v['constant']}();\n"
        for code, v in enumerate(enum["values"], start=1))
    return template.substitute(name=enum["name"], constantDeclarations=declarations)


def enumeration_source(enum, template):
    name = enum["name"]
    values = enum["values"]
    constants = []
    for code, v in enumerate(values, start=1):
        raw = cpp_string(v["text"]) if enum["constantsKeepText"] else '""'
        constants.append(
            f"const {name}& {name}::{v['constant']}()\n"
            "{\n"
            f"    static const {name} value({code}, {raw});\n"
            "    return value;\n"
            "}\n")
    entries = ",\n".join(
        f"        {{{cpp_string(v['text'])}, &{name}::{v['constant']}()}}" for v in values)
    return template.substitute(
        name=name,
        count=len(values),
        texts=", ".join(cpp_string(v["text"]) for v in values),
        tableEntries=entries,
        constantDefinitions="\n".join(constants),
        constantAddresses=", ".join(f"&{v['constant']}()" for v in values))


def default_expression(field, default, enums):
    kind = default["kind"]
    if kind == "bool":
        if not isinstance(default["value"], bool):
            raise ValueError(f"default of {field} is not a bool")
        return f"BoolDefault({'true' if default['value'] else 'false'})"
    if kind == "double":
        value = default["value"]
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            raise ValueError(f"default of {field} is not a number")
        # repr gives the shortest text that reads back as the same double.
        return f"DoubleDefault({float(value)!r})"
    if kind == "enum":
        name, text = default["enumeration"], default["text"]
        if text not in enums.get(name, ()):
            raise ValueError(f"default of {field}: {text!r} is not a text of enumeration {name}")
        return f"EnumDefault({cpp_string(name)}, {cpp_string(text)})"
    if kind == "array":
        return "EmptyArrayDefault()"
    if kind == "maybe":
        return "NothingDefault()"
    raise ValueError(f"default of {field} has unknown kind {kind!r}")


def default_table_entries(entries, tables, enums):
    """Table rows in bytewise name order, each entry's fields in bytewise
    field-name order; "@group" expands to the fields of a field group."""
    defaults, groups = tables["defaults"], tables["fieldGroups"]
    lines = []
    for name in sorted(entries, key=lambda n: n.encode()):
        fields = []
        for item in entries[name]:
            fields.extend(groups[item[1:]] if item.startswith("@") else [item])
        if len(set(fields)) != len(fields):
            raise ValueError(f"default table entry {name} repeats a field")
        rows = []
        for field in sorted(fields, key=lambda f: f.encode()):
            if field not in defaults:
                raise ValueError(f"default table entry {name}: field {field} has no default")
            rows.append(f"{{{cpp_string(field)}, {default_expression(field, defaults[field], enums)}}}")
        lines.append(f"    {{{cpp_string(name)}, {{{', '.join(rows)}}}}}")
    return ",\n".join(lines)


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


TABLE_OUTPUTS = ["zdom2/session/SchemaEnumerations.h", "zdom2/session/SchemaEnumerations.cpp",
                 "zdom2/session/DefaultFieldTables.cpp",
                 "zdom2/mirror/MirrorEnumerations.h", "zdom2/mirror/MirrorEnumerations.cpp"]


def table_files(schema_path, templates):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    enums = schema["enumerations"]
    for enum in enums:
        check_enumeration(enum)

    enum_h = load_template(templates, "Enumeration.h.in")
    enum_cpp = load_template(templates, "Enumeration.cpp.in")
    header = load_template(templates, "SchemaEnumerations.h.in").substitute(
        classes="".join(enumeration_header(e, enum_h) for e in enums))
    source = load_template(templates, "SchemaEnumerations.cpp.in").substitute(
        definitions="".join(enumeration_source(e, enum_cpp) for e in enums))

    tables = schema["defaultFieldTables"]
    enum_texts = {e["name"]: [v["text"] for v in e["values"]] for e in enums}
    default_tables = load_template(templates, "DefaultFieldTables.cpp.in").substitute(
        recordEntries=default_table_entries(tables["records"], tables, enum_texts),
        constructorEntries=default_table_entries(tables["constructors"], tables, enum_texts))

    mirror_one = load_template(templates, "MirrorEnumeration.cpp.in")
    mirror_header = load_template(templates, "MirrorEnumerations.h.in").substitute(
        declarations="".join(
            f"shared_ptr<XTypeRecord> Mirror{e['name']}(SessionImpl& session, Time t, const {e['name']}& value);\n"
            for e in enums))
    mirror_source = load_template(templates, "MirrorEnumerations.cpp.in").substitute(
        definitions="\n".join(mirror_one.substitute(name=e["name"]) for e in enums))

    return dict(zip(TABLE_OUTPUTS, (header, source, default_tables, mirror_header, mirror_source)))


def parse_arguments(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("schema")
    parser.add_argument("templates")
    parser.add_argument("output")
    parser.add_argument("--families", default="tables,containers")
    parser.add_argument("--categories", default=",".join(containers.CATEGORIES))
    parser.add_argument("--skip-containers-of")
    parser.add_argument("--skip-categories", default=",".join(containers.LIBRARY_CATEGORIES))
    parser.add_argument("--include-live", default=containers.DEFAULT_INCLUDES.live)
    parser.add_argument("--include-data", default=containers.DEFAULT_INCLUDES.data)
    parser.add_argument("--include-mirror", default=containers.DEFAULT_INCLUDES.mirror)
    parser.add_argument("--list-outputs", action="store_true")
    args = parser.parse_args(argv[1:])
    args.families = [f.strip() for f in args.families.split(",") if f.strip()]
    for family in args.families:
        if family not in ("tables", "containers"):
            parser.error(f"unknown family {family!r}")
    args.categories = containers.parse_categories(args.categories)
    args.skip_categories = containers.parse_categories(args.skip_categories)
    return args


def main(argv):
    args = parse_arguments(argv)
    skip = set()
    if args.skip_containers_of:
        other = schema_model.load(args.skip_containers_of)
        skip = {c.name for c, _ in containers.selected(other, args.skip_categories)}
    schema = schema_model.load(args.schema) if "containers" in args.families else None

    if args.list_outputs:
        paths = list(TABLE_OUTPUTS) if "tables" in args.families else []
        if schema is not None:
            paths += containers.outputs(schema, args.categories, skip)
        sys.stdout.write("".join(os.path.join(args.output, p) + "\n" for p in paths))
        return 0

    files = {}
    if "tables" in args.families:
        files.update(table_files(args.schema, args.templates))
    if schema is not None:
        includes = containers.Includes(args.include_live, args.include_data, args.include_mirror)
        files.update(containers.render(schema, args.templates, args.categories, includes, skip))
    for path, text in files.items():
        write_if_changed(os.path.join(args.output, path), text)
    if schema is not None:
        for path in containers.stale_files(args.output, files):
            os.remove(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
