"""The deepEqual family: the per-type members of the deep equality,
zdom2/compare/DeepEqualTypes.h/.cpp, over the hand-written rules of
zdom2/compare/DeepEqual.h and DeepEqualRules.h.

Per record and named kind one DeepEqual that compares the extension fields
and then every field that the type keeps in typed form (its non-phantom
fields) in ascending byte order of the names; a record with flattened
optionals compares each optional property by its presence test and value
getter. Per sum type a dispatcher by tag (the generic kind by its kind name
and fields, an unknown tag "Invalid " + tag enumeration). Per container an
array or optional rule, per enumeration the comparison by code. Everything
follows from the schema; no type name is tested. Python 3 standard library
only.
"""

from cpp_face import ENUMERATIONS_INCLUDE, cpp_string, include_lines, upper_first

HEADER = "zdom2/compare/DeepEqualTypes.h"
SOURCE = "zdom2/compare/DeepEqualTypes.cpp"


def outputs(schema, options):
    return [HEADER, SOURCE]


def compared_fields(schema, owner):
    """The fields a comparison reads through getters, in ascending byte order."""
    fields = [f for f in schema.resolved_fields(owner) if not f.phantom]
    return sorted(fields, key=lambda f: f.name.encode())


def _owners(schema):
    """(class name, sum or None) of every record and named kind."""
    owners = [(name, None) for name in schema.record_names]
    for s in schema.sums:
        owners += [(k.name, s["name"]) for k in schema.kinds(s["name"]) if not k.generic]
    return owners


def _field_step(schema, owner, field):
    interface = "I" + owner
    upper = upper_first(field.name)
    if schema.has_flattened_optionals(owner) and field.type.container == "Maybe":
        return (f"deep_equal::SameOptionalProperty(a, b, &{interface}::Has{upper}, "
                f"&{interface}::Get{upper})")
    return f"deep_equal::SameField(a, b, &{interface}::Get{upper})"


def _owner_definition(schema, owner):
    steps = ["deep_equal::SameExtensionFields(a, b)"]
    steps += [_field_step(schema, owner, f) for f in compared_fields(schema, owner)]
    body = "".join(f"    if (!{step})\n        return false;\n" for step in steps)
    return f"bool DeepEqual(const I{owner}& a, const I{owner}& b)\n{{\n{body}    return true;\n}}\n"


def _sum_definition(schema, name):
    tag_enum = schema.sum(name)["tagEnum"]
    cases = []
    for kind in schema.kinds(name):
        view = f"dynamic_cast<const I{kind.name}&>"
        if kind.generic:
            accessor = schema.generic_name_accessor(name)
            call = f"deep_equal::SameGenericKind({view}(a), {view}(b), &I{kind.name}::{accessor})"
        else:
            call = f"DeepEqual({view}(a), {view}(b))"
        cases.append(f"    case {tag_enum}::{kind.name}:\n        return {call};\n")
    return (f"bool DeepEqual(const I{name}& a, const I{name}& b)\n{{\n"
            f"    const {tag_enum} tag = a.GetTag();\n"
            f"    if (tag != b.GetTag())\n        return false;\n"
            f"    switch (tag) {{\n{''.join(cases)}    }}\n"
            f"    throw std::runtime_error({cpp_string('Invalid ' + tag_enum)});\n}}\n")


def _container_definition(container):
    rule = "SameArray" if container.kind == "Array" else "SameMaybe"
    return (f"bool DeepEqual(const I{container.name}& a, const I{container.name}& b)\n{{\n"
            f"    return deep_equal::{rule}(a, b);\n}}\n")


def _enumeration_definition(name):
    return f"bool DeepEqual(const {name}& a, const {name}& b)\n{{\n    return deep_equal::SameCode(a, b);\n}}\n"


def _declaration(type_name):
    return f"bool DeepEqual(const {type_name}& a, const {type_name}& b);\n"


def render(schema, render_template, options):
    enumerations = [e["name"] for e in schema.enumerations]
    containers = schema.containers()
    owners = _owners(schema)
    interfaces = ["I" + c.name for c in containers] + ["I" + s["name"] for s in schema.sums]
    interfaces += ["I" + k.name for s in schema.sums for k in schema.kinds(s["name"]) if k.generic]
    interfaces += ["I" + name for name, _ in owners]

    declarations = [_declaration(e) for e in enumerations]
    declarations += [_declaration("I" + c.name) for c in containers]
    declarations += [_declaration("I" + s["name"]) for s in schema.sums]
    declarations += [_declaration("I" + name) for name, _ in owners]

    definitions = [_enumeration_definition(e) for e in enumerations]
    definitions += [_container_definition(c) for c in containers]
    definitions += [_sum_definition(schema, s["name"]) for s in schema.sums]
    definitions += [_owner_definition(schema, name) for name, _ in owners]

    header = render_template("DeepEqualTypes.h.in",
                             includes=include_lines([ENUMERATIONS_INCLUDE] +
                                                    [f'"zdom2/types/{i}.h"' for i in interfaces]),
                             declarations="".join(declarations))
    source = render_template("DeepEqualTypes.cpp.in", definitions="\n".join(definitions))
    return {HEADER: header, SOURCE: source}
