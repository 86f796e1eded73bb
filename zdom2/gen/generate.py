#!/usr/bin/env python3
"""Generates the zdom2 tables from the schema.

Usage: generate.py <schema.json> <templates dir> <output dir>

Writes <output dir>/zdom2/session/SchemaEnumerations.h and .cpp. Python 3
standard library only; templates are string.Template files whose holes are
named after what they hold.
"""

import json
import os
import sys
from string import Template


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


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    schema_path, templates, output = argv[1:]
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

    session = os.path.join(output, "zdom2", "session")
    write_if_changed(os.path.join(session, "SchemaEnumerations.h"), header)
    write_if_changed(os.path.join(session, "SchemaEnumerations.cpp"), source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
