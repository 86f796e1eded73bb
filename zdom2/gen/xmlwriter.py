"""The xmlwriter family: the generated half of the document XML writer,
zdom2/xml/XmlTypeWriters.h/.cpp. Per enumeration a writer of its named or
xEnum form; per record and named kind a writer of its element (the
extension fields, then one property per base field in ascending byte order
of the names, each that is not mandatory compared with its default first),
or of the generic xConstructor form for the kinds the schema writes so; per
sum type its dispatch by kind tag and the writer of its generic kind; per
container a writer over its element's writer. The base fields are a type's
property names (schema_model.Schema.name_sets); the defaults are the
schema's, built once per writer; the root record also gets the document's
attributes. Everything follows from the schema; nothing here tests a type's
name. Python 3 standard library only.
"""

from cpp_face import ENUMERATIONS_INCLUDE, PRIMITIVE_TYPES, cpp_string, include_lines, upper_first
import xmlreader
from schema_model import TypeRef

HEADER = "zdom2/xml/XmlTypeWriters.h"
SOURCE = "zdom2/xml/XmlTypeWriters.cpp"


def outputs(schema, options):
    return [HEADER, SOURCE]


def _lower_first(name):
    return name[:1].lower() + name[1:]


def _value_call(t, document, expression):
    """The call that writes one value of a plain or container type; an
    expression of a record, sum or container type is a shared pointer."""
    if t.container is not None:
        return f"Save{t.container_class}({document}, *{expression})"
    if t.category == "primitive":
        suffix = PRIMITIVE_TYPES[t.element].suffix
        # A primitive's element is its kind's name with a lower-case initial.
        return f"Save{suffix}Value({cpp_string(_lower_first(suffix))}, {document}, {expression})"
    if t.category == "enum":
        return f"Save{t.element}({document}, {expression})"
    return f"Save{t.element}({document}, *{expression})"


def _generic_call(schema, t, document, expression, where):
    """The call that writes a typed value in the generic form an extension
    field holds ("xString", "xArray", "xJust", ...)."""
    if t.container == "Array":
        item = _generic_call(schema, TypeRef(None, t.element, t.category), "d", "item", where)
        return (f"SaveArrayOf({document}, \"xArray\", *{expression}, "
                f"[](XMLDocument& d, const auto& item) {{ return {item}; }})")
    if t.container == "Maybe":
        item = _generic_call(schema, TypeRef(None, t.element, t.category), "d", "item", where)
        return f"SaveXMaybeOf({document}, *{expression}, [](XMLDocument& d, const auto& item) {{ return {item}; }})"
    if t.category == "primitive":
        suffix = PRIMITIVE_TYPES[t.element].suffix
        return f"Save{suffix}Value({cpp_string('x' + suffix)}, {document}, {expression})"
    if t.category == "enum":
        return f"SaveXEnumValue({cpp_string(_lower_first(t.element))}, {document}, {expression}.ToString())"
    if t.category == "sum" and all(schema.writer_form(k.name) == "xConstructor" for k in schema.kinds(t.element)):
        # Every kind of the sum is written in the generic form already.
        return f"Save{t.element}({document}, *{expression})"
    raise ValueError(f"{where}: no generic form for a typed {t!r}")


def _is_pointer(t):
    return t.container is not None or t.category in ("record", "sum")


def _default_member(schema, owner, field):
    """(C++ type, initialiser, includes) of the default a property that is
    not mandatory is compared with."""
    t, value = field.type, field.default
    where = f"{owner}.{field.name}"
    if t.container == "Maybe" and value is None:
        cls = t.container_class
        return f"shared_ptr<I{cls}>", f"CreateNothing{cls}Data()", [f'"zdom2/types/{cls}Data.h"']
    if t.container == "Array" and value == []:
        cls = t.container_class
        return f"shared_ptr<I{cls}>", f"CreateEmpty{cls}Data()", [f'"zdom2/types/{cls}Data.h"']
    if t.container is None and t.category == "record" and value == {"typeDefault": True}:
        return f"shared_ptr<I{t.element}>", f"{schema.default_factory_name(t.element)}()", []
    if t.container is None and t.category == "enum":
        return t.element, f"{t.element}::FromString({cpp_string(value)})", []
    if t.container is None and t.category == "primitive":
        primitive = PRIMITIVE_TYPES[t.element]
        if t.element == "bool":
            return "bool", "true" if value else "false", []
        if t.element == "int":
            return "int", str(int(value)), []
        if t.element == "double":
            return "double", repr(float(value)), []
        if t.element in ("string", "ref", "token"):
            return primitive.cpp, f"std::string({cpp_string(value)})", primitive.includes
        if t.element == "transform2d":
            parts = ", ".join(repr(float(value[k])) for k in ("x", "y", "scale", "angle"))
            return primitive.cpp, f"zavra::Transform2D({parts})", primitive.includes
        if t.element == "text" and value == "":
            return primitive.cpp, "zavra::Text()", primitive.includes
    raise ValueError(f"{where}: the writer has no default for type {t!r} with default {value!r}")


class _Owner:
    """A record or named kind as the writer sees it: its element name, its
    base fields in written order and the getter of each, and for a kind
    written in the generic form all its fields, which a live object does not
    report among its extension fields."""

    def __init__(self, schema, name, element_name, type_name=None):
        self.name = name
        self.element_name = element_name
        self.type_name = type_name            # the sum's, for a kind
        self.form = schema.writer_form(name)
        base = set(schema.name_sets(name)["property"])
        fields = [f for f in schema.resolved_fields(name) if f.name in base]
        self.properties = sorted(fields, key=lambda f: f.name.encode())
        self.schema_fields = sorted(schema.resolved_fields(name), key=lambda f: f.name.encode())
        self.flattened = schema.has_flattened_optionals(name)

    def getter(self, field):
        """The getter of a base field (the optional view of a flattened one)."""
        suffix = "Maybe" if self.flattened and field.type.container == "Maybe" else ""
        return f"Get{upper_first(field.name)}{suffix}"


def _owners(schema):
    owners = [_Owner(schema, r["name"], r["recordName"]) for r in schema.records]
    for s in schema.sums:
        owners += [_Owner(schema, k.name, k.constructor, s["typeName"])
                   for k in schema.kinds(s["name"]) if not k.generic]
    return owners


def _property_lines(o, f):
    value = f"value.{o.getter(f)}()"
    name = cpp_string(f.name)
    if f.mandatory:
        return f"    AppendProperty(document, *element, {name}, {_value_call(f.type, 'document', value)});\n"
    deref = "*" if _is_pointer(f.type) else ""
    return (f"    if (const auto v = {value}; !DeepEqual({deref}v, {deref}defaults.{f.name}))\n"
            f"        AppendProperty(document, *element, {name}, {_value_call(f.type, 'document', 'v')});\n")


def _record_writer(schema, o, root, render):
    optional = [f for f in o.properties if not f.mandatory]
    defaults_line = f"    static const {o.name}Defaults defaults;\n" if optional else ""
    attributes = "    SetDocumentAttributes(*element);\n" if o.name == root else ""
    return render("XmlRecordWriter.cpp.in", name=o.name, element=o.element_name, defaults=defaults_line,
                  attributes=attributes, properties="".join(_property_lines(o, f) for f in o.properties))


def _defaults_struct(schema, o, fields, render):
    """The defaults of an owner's optional fields, and their includes."""
    members, includes = [], []
    for f in fields:
        if f.mandatory:
            continue
        cpp, initialiser, extra = _default_member(schema, o.name, f)
        members.append(f"    {cpp} {f.name} = {initialiser};")
        includes += extra
    if not members:
        return "", includes
    return render("XmlRecordDefaults.cpp.in", name=o.name, members="\n".join(members)), includes


def _typed_field_lines(schema, o, f):
    """A schema field the object's extension fields lack (a live object
    keeps it apart from them), added from its getter unless it equals its
    default; a data value reports every field it holds, so for it only
    defaults it does not hold are left out."""
    call = _generic_call(schema, f.type, "document", "v", f"{o.name}.{f.name}")
    name = cpp_string(f.name)
    head = f"    if (!HoldsField(fields, {name}))"
    if f.mandatory:
        return (f"{head} {{\n        const auto v = value.{o.getter(f)}();\n"
                f"        typed.push_back({{{name}, {call}}});\n    }}\n")
    deref = "*" if _is_pointer(f.type) else ""
    return (f"{head}\n        if (const auto v = value.{o.getter(f)}(); !DeepEqual({deref}v, {deref}defaults.{f.name}))\n"
            f"            typed.push_back({{{name}, {call}}});\n")


def _constructor_form_writer(schema, o, render):
    optional = [f for f in o.schema_fields if not f.mandatory]
    return render("XmlConstructorFormWriter.cpp.in", name=o.name, type=o.type_name,
                  constructor=cpp_string(o.element_name),
                  defaults=f"    static const {o.name}Defaults defaults;\n" if optional else "",
                  typed_fields="".join(_typed_field_lines(schema, o, f) for f in o.schema_fields))


def _generic_kind_writer(name, type_name, constructor, render):
    return render("XmlGenericKindWriter.cpp.in", name=name, type=type_name, constructor=constructor)


def _sum_writers(schema, s, render):
    name = s["name"]
    kinds = schema.kinds(name)
    cases = "\n".join(f"    case {s['tagEnum']}::{k.name}:\n"
                      f"        return Save{k.name}(document, dynamic_cast<const I{k.name}&>(value));"
                      for k in kinds)
    generic = [k for k in kinds if k.generic][0]
    accessor = schema.generic_name_accessor(name)
    return (render("XmlSumWriter.cpp.in", name=name, cases=cases, tag_enum=s["tagEnum"]) + "\n"
            + _generic_kind_writer(generic.name, s["typeName"], f"value.{accessor}()", render))


def _enum_writer(e, render):
    name = e["name"]
    named = "true" if e.get("xmlNamedForm", True) else "false"
    return render("XmlEnumWriter.cpp.in", name=name, element=_lower_first(name), count=len(e["values"]),
                  named_form=named)


def _container_writer(schema, c, render):
    item = _value_call(TypeRef(None, c.element, c.category), "d", "item")
    call = "SaveArrayOf(document, \"array\", value" if c.kind == "Array" else "SaveMaybeOf(document, value"
    return render("XmlContainerWriter.cpp.in", name=c.name, call=call, item=item)


def _declarations(schema, owners, containers):
    lines = [f"    static XMLElement* Save{e['name']}(XMLDocument& document, const {e['name']}& value);"
             for e in schema.enumerations]
    names = [o.name for o in owners]
    for s in schema.sums:
        names.append(s["name"])
        names += [k.name for k in schema.kinds(s["name"]) if k.generic]
    names += [c.name for c in containers]
    lines += [f"    static XMLElement* Save{n}(XMLDocument& document, const I{n}& value);" for n in names]
    return "\n".join(lines) + "\n", [f'"zdom2/types/I{n}.h"' for n in names]


def render(schema, render_template, options):
    owners = _owners(schema)
    containers = schema.containers()
    root = schema.root_record()
    declarations, interface_headers = _declarations(schema, owners, containers)
    header = render_template("XmlTypeWriters.h.in",
                             includes=include_lines(interface_headers + [ENUMERATIONS_INCLUDE,
                                                                         '"zdom2/xml/XmlWriteEngine.h"']),
                             declarations=declarations)
    defaults, definitions = [], []
    source_includes = ['"zdom2/xml/XmlTypeWriters.h"', '"zdom2/compare/DeepEqual.h"', "<tinyxml2.h>",
                       "<stdexcept>", "<vector>"] + [f'"{h}"' for h in xmlreader.HAND_WRITTEN_DEFAULTS]
    definitions += [_enum_writer(e, render_template) for e in schema.enumerations]
    for o in owners:
        generic_form = o.form == "xConstructor"
        struct, includes = _defaults_struct(schema, o, o.schema_fields if generic_form else o.properties,
                                            render_template)
        if struct:
            defaults.append(struct)
        source_includes += includes
        if generic_form:
            definitions.append(_constructor_form_writer(schema, o, render_template))
        else:
            definitions.append(_record_writer(schema, o, root, render_template))
    definitions += [_sum_writers(schema, s, render_template) for s in schema.sums]
    definitions += [_container_writer(schema, c, render_template) for c in containers]
    source = render_template("XmlTypeWriters.cpp.in", includes=include_lines(source_includes),
                             defaults="\n".join(defaults), definitions="\n".join(definitions))
    return {HEADER: header, SOURCE: source}
