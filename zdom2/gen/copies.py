"""The copy family: the copies with new ids of every document type,
zdom2/copy/CopyTypes.h/.cpp, over the hand-written rules of
zdom2/copy/CopyRules.h (zdom2/copy/CopyWithNewIds.h states what they do).

Per record and named kind Copy<X>WithNewIds: the default data made from the
mandatory fields (mapped where the schema marks remapIds), every property
set in ascending byte order of the names, then the extension fields that the
typed steps did not set, carried deeply; of those, the schema fields that
hold ids to map or values with a copy of their own (records, sum types) are
copied again through their typed copy when the source holds them. Per sum
type a dispatcher by tag, the generic kind refused with "Invalid <Sum> type
tag". Per container an array or optional copy; arrays and optional values of
references map them when the field's remapIds says so (the copy is handed
the table, or none). Everything follows from the schema; no type name is
tested. Python 3 standard library only.
"""

from cpp_face import ENUMERATIONS_INCLUDE, PRIMITIVE_TYPES, cpp_string, include_lines, upper_first
import xmlreader

HEADER = "zdom2/copy/CopyTypes.h"
SOURCE = "zdom2/copy/CopyTypes.cpp"


def outputs(schema, options):
    return [HEADER, SOURCE]


def _owners(schema):
    """(class name, sum or None) of every record and named kind."""
    owners = [(name, None) for name in schema.record_names]
    for s in schema.sums:
        owners += [(k.name, s["name"]) for k in schema.kinds(s["name"]) if not k.generic]
    return owners


def _table(field):
    """The table a container's copy is handed: records and sum values map
    their own ids; references only where the field says so."""
    if field.type.category in ("record", "sum") or field.remap_ids:
        return "map"
    return "nullptr"


def _value(field, getter):
    """The copied value of a field read by getter (a C++ expression), in the
    form its setter and its default factory take."""
    t = field.type
    if t.container is not None:
        return f"Copy{t.container_class}WithNewIds(*{getter}, {_table(field)})"
    if t.category in ("record", "sum"):
        return f"Copy{t.element}WithNewIds(*{getter}, map)"
    if t.category == "primitive" and field.remap_ids:
        remap = "RemapSelectorIds" if t.element == "selector" else "RemapId"
        return f"{remap}(map, {getter})"
    return getter


def _getter(schema, owner, field):
    upper = upper_first(field.name)
    if schema.has_flattened_optionals(owner) and field.type.container == "Maybe":
        return f"source.Get{upper}Maybe()"
    return f"source.Get{upper}()"


def _typed_copy_again(field):
    """A carried schema field that the extension step cannot copy as it is:
    it holds ids to map, or a record or sum value with a copy of its own."""
    return field.remap_ids or field.type.category in ("record", "sum")


def _owner_definition(schema, owner):
    fields = {f.name: f for f in schema.resolved_fields(owner)}
    mandatory = [f for f in schema.resolved_fields(owner) if f.mandatory]
    properties = sorted(schema.name_sets(owner)["property"], key=lambda n: n.encode())
    typed = sorted(set(properties) | {f.name for f in mandatory}, key=lambda n: n.encode())
    arguments = ", ".join(_value(f, _getter(schema, owner, f)) for f in mandatory)
    lines = [f"    const auto copy = {schema.default_factory_name(owner)}({arguments});\n"]
    for name in properties:
        field = fields[name]
        if field.mandatory:
            continue
        lines.append(f"    copy->Set{upper_first(name)}({_value(field, _getter(schema, owner, field))});\n")
    if schema.copies_all_extension_fields(owner):
        typed = []
    lines.append("    const auto fields = source.GetXFields();\n")
    lines.append(f"    static const std::set<std::string> kTyped{{{', '.join(cpp_string(n) for n in typed)}}};\n")
    lines.append("    if (const auto carried = copy_rules::CarriedExtensionFields(fields, kTyped))\n"
                 "        copy->SetXFields(*carried);\n")
    for field in schema.resolved_fields(owner):
        if field.name in typed or not _typed_copy_again(field):
            continue
        lines.append(f"    if (copy_rules::Holds(fields, {cpp_string(field.name)}))\n"
                     f"        copy->Set{upper_first(field.name)}({_value(field, _getter(schema, owner, field))});\n")
    lines.append("    return copy;\n")
    return (f"shared_ptr<{owner}Data> Copy{owner}WithNewIds(const I{owner}& source, "
            f"[[maybe_unused]] const IdRemapMap* map)\n"
            f"{{\n{''.join(lines)}}}\n")


def _sum_definition(schema, name):
    tag_enum = schema.sum(name)["tagEnum"]
    cases = []
    for kind in schema.kinds(name):
        if kind.generic:
            continue
        cases.append(f"    case {tag_enum}::{kind.name}:\n"
                     f"        return Copy{kind.name}WithNewIds(dynamic_cast<const I{kind.name}&>(source), map);\n")
    return (f"shared_ptr<{name}Data> Copy{name}WithNewIds(const I{name}& source, const IdRemapMap* map)\n{{\n"
            f"    switch (source.GetTag()) {{\n{''.join(cases)}    default:\n        break;\n    }}\n"
            f"    throw std::runtime_error({cpp_string('Invalid ' + name + ' type tag')});\n}}\n")


def _element_copy(container):
    """A lambda copying one element as the container's Get gives it."""
    if container.category in ("record", "sum"):
        return f"[map](const auto& element) {{ return Copy{container.element}WithNewIds(*element, map); }}"
    if container.element == "ref":
        return "[map](const std::string& element) { return RemapId(map, element); }"
    return "[](const auto& element) { return element; }"


def _container_definition(container):
    name = container.name
    signature = (f"shared_ptr<{name}Data> Copy{name}WithNewIds(const I{name}& source, "
                 f"[[maybe_unused]] const IdRemapMap* map)")
    if container.kind == "Array":
        body = f"    return copy_rules::CopyElements(CreateEmpty{name}Data(), source, {_element_copy(container)});\n"
    else:
        element = _element_copy(container)
        held = "*element(value)" if container.category in ("record", "sum") else "element(value)"
        body = (f"    const auto element = {element};\n"
                f"    return copy_rules::CopyMaybe(\n"
                f"        source, [&element](const auto& value) {{ return CreateJust{name}Data({held}); }},\n"
                f"        [] {{ return CreateNothing{name}Data(); }});\n")
    return f"{signature}\n{{\n{body}}}\n"


def render(schema, render_template, options):
    containers = schema.containers()
    owners = _owners(schema)
    headers = [ENUMERATIONS_INCLUDE, '"zdom2/document/IdRemap.h"']
    headers += [f'"zdom2/types/{c.name}Data.h"' for c in containers]
    headers += [f'"zdom2/types/{s["name"]}Data.h"' for s in schema.sums]
    headers += [f'"zdom2/types/{name}Data.h"' for name, _ in owners]
    source_headers = ['"' + h + '"' for h in xmlreader.HAND_WRITTEN_DEFAULTS]
    source_headers += [f'"zdom2/defaults/Default{s["name"]}Data.h"' for s in schema.sums]
    source_headers += [f'"zdom2/types/I{k.name}.h"' for s in schema.sums for k in schema.kinds(s["name"])]

    declarations, definitions = [], []
    for c in containers:
        declarations.append(f"shared_ptr<{c.name}Data> Copy{c.name}WithNewIds(const I{c.name}& source, "
                            f"const IdRemapMap* map);\n")
        definitions.append(_container_definition(c))
    for s in schema.sums:
        declarations.append(f"shared_ptr<{s['name']}Data> Copy{s['name']}WithNewIds(const I{s['name']}& source, "
                            f"const IdRemapMap* map);\n")
        definitions.append(_sum_definition(schema, s["name"]))
    for name, _ in owners:
        declarations.append(f"shared_ptr<{name}Data> Copy{name}WithNewIds(const I{name}& source, "
                            f"const IdRemapMap* map);\n")
        definitions.append(_owner_definition(schema, name))

    header = render_template("CopyTypes.h.in", includes=include_lines(headers),
                             declarations="".join(declarations))
    source = render_template("CopyTypes.cpp.in", includes=include_lines(source_headers),
                             definitions="\n".join(definitions))
    return {HEADER: header, SOURCE: source}
