"""The unknown-content walk: one C++ source, zdom2/session/UnknownElementsWalk.cpp,
with one visit per record type, sum type and kind reachable from the
document root, and CollectUnknownElements over the root
(zdom2/session/UnknownElements.h declares it).

A visit of a record or kind inserts the object's key (its zdomId in
decimal) when its extension fields name a field outside the type's known
fields, or when one of its enumeration fields (or a present optional
enumeration) holds a text outside the enumeration; then it descends, in
field order, into every record, sum, array of records or sums and optional
record or sum. A sum's visit goes to its named kind by tag and inserts the
key of a generic kind without looking into it. Everything follows from the
field types; no type name is tested. Written once the root's classes are
made. Python 3 standard library only.
"""

from cpp_face import ENUMERATIONS_INCLUDE, cpp_string, include_lines, session_path, upper_first

OUTPUT = "UnknownElementsWalk.cpp"


def _made(schema, options):
    if not schema.record_names or options.element_classes is None:
        return None
    root = schema.root_record()
    return root if root in options.element_classes else None


def outputs(schema, options):
    return [session_path(OUTPUT)] if _made(schema, options) else []


def _reachable(schema, root):
    """Records and sums reachable from the root through descended fields,
    in the order they are met."""
    order, queue = [], [("record", root)]
    while queue:
        category, name = queue.pop(0)
        if (category, name) in order:
            continue
        order.append((category, name))
        owners = [name] if category == "record" else [k.name for k in schema.kinds(name) if not k.generic]
        for owner in owners:
            for field in schema.resolved_fields(owner):
                if field.type.category in ("record", "sum"):
                    queue.append((field.type.category, field.type.element))
    return order


def _field_steps(schema, owner):
    """The tests and descents of one record or kind, in field order."""
    steps = []
    flattened = schema.has_flattened_optionals(owner)
    for field in schema.resolved_fields(owner):
        t, upper = field.type, upper_first(field.name)
        if t.category == "enum":
            if t.container is None:
                steps.append(f"    if (!{t.element}::IsKnown(o.Get{upper}()))\n        set.insert(key);\n")
            elif t.container == "Maybe":
                getter = f"Get{upper}Maybe" if flattened else f"Get{upper}"
                steps.append(f"    if (const auto v = o.{getter}(); v->IsJust() && !{t.element}::IsKnown(v->FromJust()))\n"
                             f"        set.insert(key);\n")
            else:
                raise ValueError(f"{owner}.{field.name}: the walk has no test for an array of enumerations")
        elif t.category in ("record", "sum"):
            if t.container is None:
                steps.append(f"    Visit(*o.GetMutable{upper}(), set);\n")
            elif t.container == "Array":
                steps.append(f"    {{\n        const auto v = o.GetMutable{upper}();\n"
                             f"        for (uint64_t i = 0; i < v->Size(); ++i)\n"
                             f"            Visit(*v->GetMutable(i), set);\n    }}\n")
            else:
                steps.append(f"    if (const auto v = o.GetMutable{upper}(); !v->IsNothing())\n"
                             f"        Visit(*v->GetMutableElement(), set);\n")
    return "".join(steps)


def _known_set(schema, owner):
    names = sorted(schema.known_fields(owner), key=lambda n: n.encode())
    return "{" + ", ".join(cpp_string(n) for n in names) + "}"


def _visit_owner(schema, owner, cls, key):
    return (f"void Visit(const {cls}& o, UnknownElementSet& set)\n{{\n"
            f"    static const std::set<std::string> kKnown{_known_set(schema, owner)};\n"
            f"    const std::string key = {key};\n"
            f"    if (HasUnknownFieldName(o.GetXFields(), kKnown))\n        set.insert(key);\n"
            f"{_field_steps(schema, owner)}}}\n")


def _visit_sum(schema, name):
    tag_enum = schema.sum(name)["tagEnum"]
    cases = []
    for kind in schema.kinds(name):
        if kind.generic:
            cases.append(f"    case {tag_enum}::{kind.name}:\n        set.insert(o.GetZdomIdString());\n        return;\n")
        else:
            cases.append(f"    case {tag_enum}::{kind.name}:\n"
                         f"        Visit(static_cast<const {kind.name}&>(o), set);\n        return;\n")
    return (f"void Visit(const {name}& o, UnknownElementSet& set)\n{{\n"
            f"    switch (o.GetTag()) {{\n{''.join(cases)}    }}\n}}\n")


def render(schema, render_template, options):
    root = _made(schema, options)
    if not root:
        return {}
    declarations, definitions, headers = [], [], []
    for category, name in _reachable(schema, root):
        headers.append(f'"zdom2/types/{name}.h"')
        if category == "record":
            declarations.append(f"void Visit(const {name}& o, UnknownElementSet& set);\n")
            definitions.append(_visit_owner(schema, name, name, "ZdomIdToString(o)"))
            continue
        declarations.append(f"void Visit(const {name}& o, UnknownElementSet& set);\n")
        definitions.append(_visit_sum(schema, name))
        for kind in schema.kinds(name):
            if kind.generic:
                continue
            headers.append(f'"zdom2/types/{kind.name}.h"')
            declarations.append(f"void Visit(const {kind.name}& o, UnknownElementSet& set);\n")
            definitions.append(_visit_owner(schema, kind.name, kind.name, "o.GetZdomIdString()"))
    text = render_template("UnknownElementsWalk.cpp.in", root=root,
                           includes=include_lines([ENUMERATIONS_INCLUDE, '"zdom2/defaults/DefaultDocumentData.h"',
                                                   "<cstdint>", "<set>", "<string>"] + headers),
                           declarations="".join(declarations), definitions="\n".join(definitions))
    return {session_path(OUTPUT): text}
