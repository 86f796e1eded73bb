#!/usr/bin/env python3
"""Generates the zdom2 tables from the schema.

Usage: generate.py <schema.json> <templates dir> <output dir>

Writes <output dir>/zdom2/session/SchemaEnumerations.h and .cpp and
<output dir>/zdom2/session/DefaultFieldTables.cpp. Python 3 standard library
only; templates are string.Template files whose holes are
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

    tables = schema["defaultFieldTables"]
    enum_texts = {e["name"]: [v["text"] for v in e["values"]] for e in enums}
    default_tables = load_template(templates, "DefaultFieldTables.cpp.in").substitute(
        recordEntries=default_table_entries(tables["records"], tables, enum_texts),
        constructorEntries=default_table_entries(tables["constructors"], tables, enum_texts))

    session = os.path.join(output, "zdom2", "session")
    write_if_changed(os.path.join(session, "SchemaEnumerations.h"), header)
    write_if_changed(os.path.join(session, "SchemaEnumerations.cpp"), source)
    write_if_changed(os.path.join(session, "DefaultFieldTables.cpp"), default_tables)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
