"""The tables family: the schema enumerations (zdom2/session/
SchemaEnumerations.h and .cpp), the default-field tables of generic values
(zdom2/session/DefaultFieldTables.cpp) and the enumerations' mirror
converters (zdom2/mirror/MirrorEnumerations.h and .cpp).

Reads the schema through schema_model, which has checked the enumerations
and the tables. Python 3 standard library only.
"""

from cpp_face import cpp_string, mirror_path, session_path

OUTPUTS = [session_path("SchemaEnumerations.h"), session_path("SchemaEnumerations.cpp"),
           session_path("DefaultFieldTables.cpp"),
           mirror_path("MirrorEnumerations", "h"), mirror_path("MirrorEnumerations", "cpp")]



def outputs(schema, options):
    return list(OUTPUTS)


def _enumeration_header(enum, render):
    declarations = "".join(
        f"    // {v['text']!r}, code {code}.\n"
        f"    static const {enum['name']}& {v['constant']}();\n"
        for code, v in enumerate(enum["values"], start=1))
    return render("Enumeration.h.in", name=enum["name"], constantDeclarations=declarations)


def _enumeration_source(enum, render):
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
    return render("Enumeration.cpp.in",
                  name=name,
                  count=len(values),
                  texts=", ".join(cpp_string(v["text"]) for v in values),
                  tableEntries=entries,
                  constantDefinitions="\n".join(constants),
                  constantAddresses=", ".join(f"&{v['constant']}()" for v in values))


def _default_expression(default):
    kind = default["kind"]
    if kind == "bool":
        return f"BoolDefault({'true' if default['value'] else 'false'})"
    if kind == "double":
        # repr gives the shortest text that reads back as the same double.
        return f"DoubleDefault({float(default['value'])!r})"
    if kind == "enum":
        return f"EnumDefault({cpp_string(default['enumeration'])}, {cpp_string(default['text'])})"
    if kind == "array":
        return "EmptyArrayDefault()"
    return "NothingDefault()"


def _default_table_entries(entries, tables):
    """Table rows in bytewise name order, each entry's fields in bytewise
    field-name order; "@group" expands to the fields of a field group."""
    lines = []
    for name in sorted(entries, key=lambda n: n.encode()):
        rows = [f"{{{cpp_string(field)}, {_default_expression(tables['defaults'][field])}}}"
                for field in sorted(tables_fields(entries[name], tables), key=lambda f: f.encode())]
        lines.append(f"    {{{cpp_string(name)}, {{{', '.join(rows)}}}}}")
    return ",\n".join(lines)


def tables_fields(items, tables):
    """The field names of one table entry, "@group" expanded."""
    fields = []
    for item in items:
        fields.extend(tables["fieldGroups"][item[1:]] if item.startswith("@") else [item])
    return fields


def render(schema, render_template, options):
    enums = schema.enumerations
    header = render_template("SchemaEnumerations.h.in",
                             classes="".join(_enumeration_header(e, render_template) for e in enums))
    source = render_template("SchemaEnumerations.cpp.in",
                             definitions="".join(_enumeration_source(e, render_template) for e in enums))
    tables = schema.default_field_tables
    default_tables = render_template(
        "DefaultFieldTables.cpp.in",
        recordEntries=_default_table_entries(tables.get("records", {}), tables),
        constructorEntries=_default_table_entries(tables.get("constructors", {}), tables))
    mirror_header = render_template(
        "MirrorEnumerations.h.in",
        declarations="".join(
            f"shared_ptr<XTypeRecord> Mirror{e['name']}(SessionImpl& session, Time t, const {e['name']}& value);\n"
            for e in enums))
    mirror_source = render_template(
        "MirrorEnumerations.cpp.in",
        definitions="\n".join(render_template("MirrorEnumeration.cpp.in", name=e["name"]) for e in enums))
    return dict(zip(OUTPUTS, (header, source, default_tables, mirror_header, mirror_source)))
