"""The xmlreader family: the generated half of the document XML reader,
zdom2/xml/XmlTypeReaders.h/.cpp. Per record and named kind a table of its
property elements (in ascending byte order of their names, with their value
readers and mandatory marks) and of its fields' shapes, and a reader that
walks the element with the hand-written engine (zdom2/xml/XmlReadEngine.h),
makes the type's default data from the mandatory values and applies the
rest; per sum type its table of kinds; per enumeration its table; per
container a reader over its element's reader; and the phantom fillers of
generic constructor values by (type, constructor name). Python 3 standard
library only; nothing here tests a type's name.
"""

import re

from cpp_face import cpp_string, include_lines, upper_first
from default_data import _default_value as default_value
import schema_model

HEADER = "zdom2/xml/XmlTypeReaders.h"
SOURCE = "zdom2/xml/XmlTypeReaders.cpp"

# The hand-written default data, by the factory they declare.
HAND_WRITTEN_DEFAULTS = [
    "zdom2/defaults/DefaultBackgroundData.h",
    "zdom2/defaults/DefaultConnectorEndData.h",
    "zdom2/defaults/DefaultDocumentData.h",
    "zdom2/defaults/DefaultFontData.h",
    "zdom2/defaults/DefaultOverviewData.h",
    "zdom2/defaults/DefaultStyleData.h",
    "zdom2/defaults/DefaultTemplateInfoData.h",
]


def outputs(schema, options):
    return [HEADER, SOURCE]


def _primitive_suffix(keyword):
    return schema_model.PRIMITIVES[keyword][0]


def _element_reader(schema, t):
    """The generic value reader of a plain (uncontained) type."""
    if t.category == "primitive":
        return f"&XmlReadEngine::Read{_primitive_suffix(t.element)}"
    return f"&XmlTypeReaders::Read{t.element}"


def _value_reader(schema, t):
    if t.container is None:
        return _element_reader(schema, t)
    return f"&XmlTypeReaders::Read{t.container_class}"


def _shape_name(t):
    inner = t.element if t.container is None else f"{t.container}_{t.element}"
    return "kShape_" + re.sub(r"[^A-Za-z0-9_]", "_", inner)


def _element_shape(schema, t):
    """(tag, type name) of a plain type's generic value."""
    if t.category == "primitive":
        return schema_model.PRIMITIVES[t.element][1], "nullptr"
    if t.category == "enum":
        return "ENUM", "nullptr"
    if t.category == "record":
        return "RECORD", cpp_string(schema.record(t.element)["recordName"])
    return "CONSTRUCTOR", cpp_string(schema.sum(t.element)["typeName"])


def _shape_definitions(schema, types):
    """constexpr shapes of every type used, elements before containers."""
    plain, contained = {}, {}
    for t in types:
        plain_t = schema_model.TypeRef(None, t.element, t.category)
        plain[_shape_name(plain_t)] = _element_shape(schema, plain_t)
        if t.container:
            contained[_shape_name(t)] = ("ARRAY" if t.container == "Array" else "MAYBE", _shape_name(plain_t))
    lines = [f"constexpr XmlValueShape {name}{{XTypeTag::{tag}, nullptr, {type_name}}};"
             for name, (tag, type_name) in sorted(plain.items())]
    lines += [f"constexpr XmlValueShape {name}{{XTypeTag::{tag}, &{element}, nullptr}};"
              for name, (tag, element) in sorted(contained.items())]
    return "\n".join(lines)


def _field_shapes(fields, required=lambda f: f.mandatory):
    """Shape rows; required(f) marks the fields a value must hold."""
    return ", ".join(f"{{{cpp_string(f.name)}, &{_shape_name(f.type)}, "
                     f"{'true' if required(f) else 'false'}}}" for f in fields)


def _data_class(t):
    return (t.container_class if t.container else t.element) + "Data"


def _argument(schema, f, value):
    t = f.type
    if t.container is None and t.category == "primitive":
        if t.element == "selector":
            return f"SelectorOf({value})"
        if t.element in ("string", "ref", "token"):
            return f"TextOf({value})"
        raise ValueError(f"{f.name}: a mandatory {t.element} is not a factory argument")
    if t.container is None and t.category == "enum":
        return f"{t.element}::FromString(EnumTextOf({value}))"
    return f"zdom2::make_shared<{_data_class(t)}>({value}, NoOpChangeHook)"


class _Owner:
    """A record or named kind as the reader sees it; type_name is the sum's
    type name for a kind, None for a record."""

    def __init__(self, schema, name, element_name, type_name=None):
        self.name = name
        self.element_name = element_name
        self.type_name = type_name
        self.fields = schema.resolved_fields(name)
        self.properties = sorted((f for f in self.fields if not f.phantom), key=lambda f: f.name.encode())
        self.factory = schema.default_factory_name(name)


def _owners(schema):
    owners = [_Owner(schema, r["name"], r["recordName"]) for r in schema.records]
    for s in schema.sums:
        owners += [_Owner(schema, k.name, k.constructor, s["typeName"])
                   for k in schema.kinds(s["name"]) if not k.generic]
    return owners


def _table_definition(schema, o):
    props = ",\n".join(f"            {{{cpp_string(p.name)}, {_value_reader(schema, p.type)}, "
                       f"{'true' if p.mandatory else 'false'}}}" for p in o.properties)
    return (f"const XmlRecordTable& XmlTypeReaders::{o.name}Table()\n{{\n"
            f"    static const XmlRecordTable table{{{cpp_string(o.element_name)}, {cpp_string(o.name)},\n"
            f"        {{\n{props}\n        }},\n"
            f"        {{{_field_shapes(o.fields)}}}}};\n    return table;\n}}\n")


def _kind_field_lines(o):
    """The statements that store each field of a named kind, in ascending
    byte order of the names: what the element gave, else the default the
    kind's default-data factory would store (present or phantom), leaving
    out a phantom field the extension fields set. Also the most fields they
    can store in each map ("present", "phantom"), the extension fields
    aside."""
    index = {p.name: i for i, p in enumerate(o.properties)}
    lines = []
    sizes = {"present": 0, "phantom": 0}
    for f in sorted(o.fields, key=lambda f: f.name.encode()):
        name = cpp_string(f.name)
        target = "phantom" if f.default_in == "phantom" else "present"
        default = None if f.default_in is None else default_value(f, f"{o.name}.{f.name}", "NewValue")
        maps = set()
        if f.name in index:
            given = f"content.values[{index[f.name]}]"
            maps.add("present")
            if f.mandatory:
                lines.append(f"    AddField(present, {name}, std::move({given}));")
            elif default is None:
                lines.append(f"    if ({given})\n        AddField(present, {name}, std::move({given}));")
            else:
                maps.add(target)
                lines.append(f"    if ({given})\n        AddField(present, {name}, std::move({given}));\n"
                             f"    else\n        AddField({target}, {name}, {default});")
        elif default is not None:
            maps.add(target)
            lines.append(f"    if (!Extends(content, {name}))\n        AddField({target}, {name}, {default});")
        for m in maps:
            sizes[m] += 1
    return "\n".join(lines), sizes


def _reserve(name, size):
    return f"    {name}.reserve({size});\n" if size else ""


def _kind_reader_definition(o):
    """A named kind's value built straight from its element: each field
    once, as its default-data factory and then the element's values would
    leave it (the mandatory values are those the element gave). Each map
    gets room for every field it may take at once, rather than growing
    field by field."""
    lines, sizes = _kind_field_lines(o)
    return (f"shared_ptr<XTypeData> XmlTypeReaders::Read{o.name}(const tinyxml2::XMLElement& element)\n{{\n"
            f"    XmlRecordContent content = ReadRecord({o.name}Table(), element);\n"
            f"    XFieldMap present;\n{_reserve('present', sizes['present'])}"
            f"    XFieldMap phantom;\n{_reserve('phantom', sizes['phantom'])}"
            f"{lines}\n"
            f"    return MakeConstructor({cpp_string(o.type_name)}, {cpp_string(o.element_name)}, "
            f"std::move(present), std::move(phantom), content);\n}}\n\n"
            f"shared_ptr<{o.name}Data> XmlTypeReaders::Load{o.name}(const tinyxml2::XMLElement& element)\n{{\n"
            f"    return zdom2::make_shared<{o.name}Data>(Read{o.name}(element), NoOpChangeHook);\n}}\n")


def _reader_definition(schema, o):
    if o.type_name is not None:
        return _kind_reader_definition(o)
    index = {p.name: i for i, p in enumerate(o.properties)}
    args = ", ".join(_argument(schema, f, f"content.values[{index[f.name]}]") for f in o.fields if f.mandatory)
    return (f"shared_ptr<{o.name}Data> XmlTypeReaders::Load{o.name}(const tinyxml2::XMLElement& element)\n{{\n"
            f"    const XmlRecordTable& table = {o.name}Table();\n"
            f"    const XmlRecordContent content = ReadRecord(table, element);\n"
            f"    shared_ptr<{o.name}Data> data = {o.factory}({args});\n"
            f"    ApplyRecord(table, content, data->GetXTypeData());\n    return data;\n}}\n\n"
            f"shared_ptr<XTypeData> XmlTypeReaders::Read{o.name}(const tinyxml2::XMLElement& element)\n{{\n"
            f"    return Load{o.name}(element)->GetXTypeData();\n}}\n")


def _sum_definition(schema, s):
    name = s["name"]
    kinds = [k for k in schema.kinds(name) if not k.generic]
    generic = [k for k in schema.kinds(name) if k.generic][0]
    common = schema.resolved_fields(generic.name)
    rows = ",\n".join(f"            {{{cpp_string(k.constructor)}, &XmlTypeReaders::Read{k.name}, &{k.name}Table()}}"
                      for k in kinds)
    return (f"const XmlSumTable& XmlTypeReaders::{name}Table()\n{{\n"
            f"    static const XmlSumTable table{{{cpp_string(s['typeName'])}, {cpp_string(name)},\n"
            f"        {{\n{rows}\n        }},\n"
            f"        {{{_field_shapes(common, required=lambda f: f.default_in is None)}}}}};\n"
            f"    return table;\n}}\n\n"
            f"shared_ptr<XTypeData> XmlTypeReaders::Read{name}(const tinyxml2::XMLElement& element)\n{{\n"
            f"    return ReadSum({name}Table(), element);\n}}\n\n"
            f"shared_ptr<{name}Data> XmlTypeReaders::Load{name}(const tinyxml2::XMLElement& element)\n{{\n"
            f"    // An xConstructor stays the generic kind whatever its name.\n"
            f"    const shared_ptr<XTypeData> value = Read{name}(element);\n"
            f"    if (std::string_view(element.Name()) == \"xConstructor\")\n"
            f"        return zdom2::make_shared<{generic.name}Data>(value, NoOpChangeHook);\n"
            f"    return {name}Data::Create(value, NoOpChangeHook);\n}}\n")


def _enum_definition(e):
    name = e["name"]
    element = name[:1].lower() + name[1:]
    named = "true" if e.get("xmlNamedForm", True) else "false"
    return (f"static const XmlEnumTable& {name}EnumTable()\n{{\n"
            f"    static const XmlEnumTable table{{{cpp_string(element)}, {cpp_string(name)}, {named},\n"
            f"        [](const std::string& text) {{ return {name}::IsKnown({name}::FromString(text)); }}}};\n"
            f"    return table;\n}}\n\n"
            f"{name} XmlTypeReaders::Load{name}(const tinyxml2::XMLElement& element)\n{{\n"
            f"    return {name}::FromString(ReadEnumText({name}EnumTable(), element));\n}}\n\n"
            f"shared_ptr<XTypeData> XmlTypeReaders::Read{name}(const tinyxml2::XMLElement& element)\n{{\n"
            f"    return NewValue<XEnumData>({cpp_string(name)}, "
            f"ReadEnumText({name}EnumTable(), element));\n}}\n")


def _container_definition(schema, c):
    t = schema_model.TypeRef(None, c.element, c.category)
    engine = "ReadArrayWith" if c.kind == "Array" else "ReadMaybeWith"
    return (f"shared_ptr<XTypeData> XmlTypeReaders::Read{c.name}(const tinyxml2::XMLElement& element)\n{{\n"
            f"    return {engine}(element, {_element_reader(schema, t)});\n}}\n")


def _fillers(schema):
    rows = []
    for s in schema.sums:
        for k in schema.kinds(s["name"]):
            if k.generic:
                continue
            fields = schema.resolved_fields(k.name)
            if any(not f.mandatory and f.default_in == "phantom" for f in fields):
                rows.append(f"        {{{cpp_string(s['typeName'])}, {cpp_string(k.constructor)}, "
                            f"&AddMissing{k.name}Fields}}")
    return ",\n".join(rows)


def render(schema, render_template, options):
    owners = _owners(schema)
    containers = schema.containers()
    all_types = [f.type for o in owners for f in o.fields]
    for s in schema.sums:
        generic = [k for k in schema.kinds(s["name"]) if k.generic][0]
        all_types += [f.type for f in schema.resolved_fields(generic.name)]
    data_headers = [f'"zdom2/types/{o.name}Data.h"' for o in owners]
    data_headers += [f'"zdom2/types/{s["name"]}Data.h"' for s in schema.sums]
    data_headers += [f'"zdom2/types/{k.name}Data.h"' for s in schema.sums for k in schema.kinds(s["name"])
                     if k.generic]
    data_headers += [f'"zdom2/types/{c.name}Data.h"' for c in containers]
    declarations = []
    for e in schema.enumerations:
        declarations.append(f"    static {e['name']} Load{e['name']}(const tinyxml2::XMLElement& element);\n"
                            f"    static shared_ptr<XTypeData> Read{e['name']}(const tinyxml2::XMLElement& element);\n")
    for o in owners:
        declarations.append(f"    static shared_ptr<{o.name}Data> Load{o.name}(const tinyxml2::XMLElement& element);\n"
                            f"    static shared_ptr<XTypeData> Read{o.name}(const tinyxml2::XMLElement& element);\n"
                            f"    static const XmlRecordTable& {o.name}Table();\n")
    for s in schema.sums:
        n = s["name"]
        declarations.append(f"    static shared_ptr<{n}Data> Load{n}(const tinyxml2::XMLElement& element);\n"
                            f"    static shared_ptr<XTypeData> Read{n}(const tinyxml2::XMLElement& element);\n"
                            f"    static const XmlSumTable& {n}Table();\n")
    for c in containers:
        declarations.append(f"    static shared_ptr<XTypeData> Read{c.name}(const tinyxml2::XMLElement& element);\n")
    sums_lookup = "\n".join(f"    if (typeName == {cpp_string(s['typeName'])})\n        return &XmlTypeReaders::{s['name']}Table();"
                            for s in schema.sums)
    sum_default_headers = [f'"zdom2/defaults/Default{s["name"]}Data.h"' for s in schema.sums]
    definitions = ([_enum_definition(e) for e in schema.enumerations]
                   + [_table_definition(schema, o) + "\n" + _reader_definition(schema, o) for o in owners]
                   + [_sum_definition(schema, s) for s in schema.sums]
                   + [_container_definition(schema, c) for c in containers])
    header = render_template("XmlTypeReaders.h.in",
                             includes=include_lines(data_headers + ['"zdom2/session/SchemaEnumerations.h"',
                                                                    '"zdom2/xml/XmlReadEngine.h"']),
                             declarations="\n".join(declarations))
    source = render_template("XmlTypeReaders.cpp.in",
                             includes=include_lines(['"zdom2/xml/XmlTypeReaders.h"', '"zdom2/types/DataHelper.h"',
                                                     "<tinyxml2.h>", "<string_view>"]
                                                    + [f'"{h}"' for h in HAND_WRITTEN_DEFAULTS]
                                                    + sum_default_headers),
                             shapes=_shape_definitions(schema, all_types),
                             fillers=_fillers(schema),
                             sums=sums_lookup,
                             definitions="\n".join(definitions))
    return {HEADER: header, SOURCE: source}
