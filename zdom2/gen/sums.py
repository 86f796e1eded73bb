"""The sums family: for each sum type of the schema whose kinds' field types
have classes, the sum's interface I<S> (with its tag enumeration <S>Tag),
its live base <S> and data base <S>Data, and per kind the interface I<K>,
the live class <K> and the data class <K>Data; and the sum's mirror
converter Mirror<S>. The mixins they use are the mixins family's.

The classes are thin: the bases hold the fields every kind has, the kinds
their own, and each operation hands over to the hand-written engines
(zdom2/types/LiveRecord.h and LiveSum.h, DataRecord.h and DataSum.h,
zdom2/mirror/MirrorRecord.h) with the field's name, converter and mirror
converter. Create picks a kind by constructor name through a factory map,
the generic kind for any other name. What differs by field follows from
its type (typed_fields.FieldFace) and the schema's answers; nothing here
tests a type's name.

A sum whose kinds resolve a style (styledByConstructor) is left to the
family that writes style resolution for its kinds (the canvas objects).
Python 3 standard library only.
"""

import cpp_face
from cpp_face import cpp_string, include_lines, mirror_path, types_path
from typed_fields import (FieldFace, _available, _bases, _data_definitions, _mirror_default_body,
                          _field_name_constants, _freeze_name, _interface_getters, _live_definitions, property_ranks,
                          _mirror_rows, _names_list, _param, view_free_declarations)
from default_data import default_factory


def element_classes(schema, available):
    """The sums this family makes, given the types whose classes are made:
    those without a resolved style whose every kind's fields have classes."""
    return {name for name in schema.sum_names
            if not schema.sum(name).get("styledByConstructor", False)
            and all(_available(f.type, available)
                    for kind in schema.kinds(name) for f in schema.resolved_fields(kind.name))}


def _sums(schema, options):
    made = element_classes(schema, options.element_classes)
    return [name for name in schema.sum_names if name in made]


def mixin_users(schema, options):
    """The kinds made here, whose mixins the records family writes."""
    return [kind.name for name in _sums(schema, options) for kind in schema.kinds(name)]


def outputs(schema, options):
    paths = []
    for name in _sums(schema, options):
        paths += [types_path("I" + name, "h"), types_path(name, "h"), types_path(name, "cpp"),
                  types_path(name + "Data", "h"), types_path(name + "Data", "cpp"),
                  mirror_path("Mirror" + name, "h"), mirror_path("Mirror" + name, "cpp")]
        paths += [_defaults_path(name, "h"), _defaults_path(name, "cpp")]
        for kind in schema.kinds(name):
            paths += [types_path("I" + kind.name, "h"), types_path(kind.name, "h"),
                      types_path(kind.name, "cpp"), types_path(kind.name + "Data", "h"),
                      types_path(kind.name + "Data", "cpp")]
    return paths


class _Sum:
    """One sum type as the templates see it."""

    def __init__(self, schema, name):
        self.schema = schema
        self.name = name
        self.entry = schema.sum(name)
        self.kinds = schema.kinds(name)
        self.generic = [k for k in self.kinds if k.generic][0]
        self.named = [k for k in self.kinds if not k.generic]
        # The generic kind's constructor-name reader.
        self.generic_name = schema.generic_name_accessor(name)
        self.common = set(schema.common_field_names(name))
        self.mixin_names = {m["name"] for m in schema.mixins}
        # The common fields, as the generic kind has them (every kind has
        # them alike; the generic kind has no others).
        self.common_faces = self.faces(self.generic)
        self.holes = dict(name=name, typeName=self.entry["typeName"], tagEnum=self.entry["tagEnum"],
                          generic=self.generic.name, toInterface=schema.interface_conversion(name),
                          freezeText=self.entry["freezeText"])

    def faces(self, kind):
        faces = [FieldFace(self.schema, kind.name, f) for f in self.schema.resolved_fields(kind.name)]
        for f in faces:
            # Sum types stage single values only, never optionals.
            f.transient = f.single
        return faces

    def own_faces(self, kind):
        return [f for f in self.faces(kind) if f.name not in self.common]

    def from_mixin(self, face):
        return face.field.declared_by in self.mixin_names


def _kind_interface_bases(kind):
    return ["I" + m for m in kind.data.get("mixins", [])]


def _what(kind):
    return "the generic kind" if kind.generic else f'the kind "{kind.constructor}"'


def _getters(faces, mutable_mark):
    out = []
    for f in faces:
        out.append(f"    {f.result} Get{f.upper}() const override;\n")
        if not f.single:
            out.append(f"    {f.mutable_result} GetMutable{f.upper}() const{mutable_mark(f)};\n")
            out.append(view_free_declarations(f))
    return "".join(out)


def _live_setters(faces):
    return "".join(f"    void Set{f.upper}({_param(f.cpp) if f.single else f'const I{f.cls}&'} value);\n"
                   for f in faces)


def _data_getters(faces):
    return "".join(f"    {f.result} Get{f.upper}() const override;\n" for f in faces)


def _data_setters(faces):
    return "".join(
        f"    void Set{f.upper}({_param(f.cpp) if f.single else f'const shared_ptr<{f.cls}Data>&'} value);\n"
        for f in faces)


def _live_includes(faces):
    return [i for f in faces for i in f.includes + (f.live_includes if not f.single else [])]


def _data_includes(faces):
    return [i for f in faces for i in f.includes + (f.data_includes if not f.single else [])]


def _render_interfaces(s, render):
    destructor = (f"~I{s.name}() override = default;" if s.entry.get("mixins")
                  else f"virtual ~I{s.name}() = default;")
    own_common = [f for f in s.common_faces if f.field.declared_by == s.name]
    files = {types_path("I" + s.name, "h"): render(
        "ISum.h.in", bases=_bases(["I" + m for m in s.entry.get("mixins", [])], True),
        includes=include_lines(['"zdom2/runtime/SharedPtr.h"', '"zdom2/runtime/XFields.h"']
                               + [f'"zdom2/types/I{m}.h"' for m in s.entry.get("mixins", [])]
                               + [i for f in own_common for i in f.includes]),
        tags="".join(f"    {k.name} = {k.tag},\n" for k in s.kinds), destructor=destructor,
        getters=_interface_getters(own_common), **s.holes)}
    for kind in s.kinds:
        own = [f for f in s.own_faces(kind) if f.field.declared_by == kind.name]
        getters = _interface_getters(own)
        if kind.generic:
            getters += "    // The value's constructor name at the view's time.\n"
            getters += f"    virtual const std::string& {s.generic_name}() const = 0;\n"
        mixins = _kind_interface_bases(kind)
        files[types_path("I" + kind.name, "h")] = render(
            "IKind.h.in", name=kind.name, sum=s.name, tag=kind.tag, what=_what(kind),
            bases=_bases(mixins + ["I" + s.name], True),
            includes=include_lines([f'"zdom2/types/I{s.name}.h"', "<string>"]
                                   + [f'"zdom2/types/I{m}.h"' for m in kind.data.get("mixins", [])]
                                   + [i for f in own for i in f.includes]),
            getters=getters)
    return files


def _render_live_base(s, render):
    faces = s.common_faces

    def mark(f):
        return " override" if s.from_mixin(f) else ""

    bases = [m for m in s.entry.get("mixins", [])] + ["virtual I" + s.name]
    factories = "\n".join(f"        {{{cpp_string(k.constructor)}, &MakeLiveKind<{s.name}, {k.name}, {k.name}Data>}},"
                          for k in s.named)
    header = render(
        "Sum.h.in", bases=" : " + ", ".join("public " + b for b in bases), getters=_getters(faces, mark),
        setters=_live_setters(faces),
        includes=include_lines(['"zdom2/runtime/XTypePatch.h"', '"zdom2/types/LiveRecord.h"',
                                '"zdom2/types/LiveSum.h"', f'"zdom2/types/I{s.name}.h"', "<string>"]
                               + [f'"zdom2/types/{m}.h"' for m in s.entry.get("mixins", [])]
                               + [i for f in faces if not f.single for i in f.live_includes[:1]]),
        **s.holes)
    source = render(
        "Sum.cpp.in", fieldNames=_field_name_constants(faces), factories=factories,
        freezeName=_freeze_name(s.entry), definitions=_live_definitions(s.name, faces),
        includes=include_lines(['"zdom2/types/XConvert.h"', f'"zdom2/mirror/Mirror{s.name}.h"', "<string>"]
                               + [f'"zdom2/types/{k.name}.h"' for k in s.kinds]
                               + [f'"zdom2/types/{k.name}Data.h"' for k in s.named] + _live_includes(faces)),
        **s.holes)
    return {types_path(s.name, "h"): header, types_path(s.name, "cpp"): source}


def _name_members(s, kind, accessor):
    if kind.generic:
        members = ("    // The value's constructor name at the view's time.\n"
                   f"    const std::string& {s.generic_name}() const override;\n")
        actual = f"{s.generic_name}()"
        definition = f"""
const std::string& {kind.name}::{s.generic_name}() const
{{
    return LiveSum::ConstructorNameAt(*value_.fields->timeline, value_.time);
}}
"""
    else:
        members = ("    // The value's constructor name in its newest state, whatever the\n"
                   "    // view's time.\n"
                   f"    std::string {accessor}() const;\n")
        actual = f"{accessor}()"
        definition = f"""
std::string {kind.name}::{accessor}() const
{{
    return LiveSum::ConstructorNameAt(*value_.fields->timeline, Time::NOW);
}}
"""
    members += ('    // Throws "Constructor name mismatch: <expected> != <actual>".\n'
                "    void CheckConstructorName(const std::string& expected) const;\n")
    definition += f"""
void {kind.name}::CheckConstructorName(const std::string& expected) const
{{
    LiveSum::CheckConstructorName(expected, {actual});
}}
"""
    return members, definition


def _render_live_kind(s, kind, render):
    own = s.own_faces(kind)
    mixins = kind.data.get("mixins", [])
    accessor = s.schema.constructor_name_accessor(s.name)
    members, definitions = _name_members(s, kind, accessor)
    bases = [s.name] + mixins + ["virtual I" + kind.name]

    def mark(f):
        return " override" if s.from_mixin(f) else ""

    header = render(
        "Kind.h.in", name=kind.name, sum=s.name, tag=kind.tag, what=_what(kind), tagEnum=s.holes["tagEnum"],
        bases=" : " + ", ".join("public " + b for b in bases), getters=_getters(own, mark),
        setters=_live_setters(own), nameMembers=members,
        includes=include_lines([f'"zdom2/types/{s.name}.h"', f'"zdom2/types/I{kind.name}.h"', "<string>"]
                               + [f'"zdom2/types/{m}.h"' for m in mixins]
                               + [i for f in own if not f.single for i in f.live_includes[:1]]))
    x_fields_name = f"{s.generic_name}()" if kind.generic else cpp_string(kind.constructor)
    source = render(
        "Kind.cpp.in", name=kind.name, sum=s.name, tagEnum=s.holes["tagEnum"],
        fieldNames=_field_name_constants(own), xFieldsName=x_fields_name,
        definitions=_live_definitions(kind.name, own, property_ranks(s.schema, kind.name)), applyPatchText=kind.data["applyPatchText"],
        nameDefinitions=definitions,
        includes=include_lines(['"zdom2/types/XConvert.h"', "<stdexcept>", "<string>"] + _live_includes(own)))
    return {types_path(kind.name, "h"): header, types_path(kind.name, "cpp"): source}


def _render_data_base(s, render):
    faces = s.common_faces
    factories = "\n".join(f"        {{{cpp_string(k.constructor)}, &MakeDataKind<{s.name}Data, {k.name}Data>}},"
                          for k in s.named)
    header = render(
        "SumData.h.in", bases=f" : public virtual I{s.name}", getters=_data_getters(faces),
        setters=_data_setters(faces),
        includes=include_lines(['"zdom2/runtime/XFieldsData.h"', '"zdom2/types/DataRecord.h"',
                                f'"zdom2/types/I{s.name}.h"', "<functional>"]
                               + [i for f in faces if not f.single for i in f.data_includes]),
        **s.holes)
    source = render(
        "SumData.cpp.in", fieldNames=_field_name_constants(faces), factories=factories,
        definitions=_data_definitions(s.name, faces),
        includes=include_lines(['"zdom2/types/XConvert.h"', '"zdom2/types/DataSum.h"', "<string>"]
                               + [f'"zdom2/types/{k.name}Data.h"' for k in s.kinds] + _data_includes(faces)),
        **s.holes)
    return {types_path(s.name + "Data", "h"): header, types_path(s.name + "Data", "cpp"): source}


def _render_data_kind(s, kind, render):
    own = s.own_faces(kind)
    name = kind.name
    if kind.generic:
        members = ("    // The value's constructor name.\n"
                   f"    const std::string& {s.generic_name}() const override;\n")
        x_fields = f"""
// The present field set itself, schema names included (shared; read-only
// through this view, so a change goes through a setter and its hook).
shared_ptr<const XFields> {name}Data::GetXFields() const
{{
    return value_.PresentFields();
}}
"""
        name_definitions = f"""
const std::string& {name}Data::{s.generic_name}() const
{{
    return DataHelper::CheckXConstructor(value_.value).constructorName;
}}
"""
    else:
        sets = s.schema.name_sets(name)
        members = ("\n    // The property, carried-over and schema names of the kind.\n"
                   "    static const RecordNameSets& NameSets();\n")
        x_fields = f"""
// A new set of the present fields that are not properties, or null.
shared_ptr<const XFields> {name}Data::GetXFields() const
{{
    static const FieldNameList properties(NameSets().property);
    return value_.XFields(properties);
}}
"""
        name_definitions = f"""
const RecordNameSets& {name}Data::NameSets()
{{
    static const RecordNameSets sets{{
        {{{_names_list(sets["property"])}}},
        {{{_names_list(sets["carriedOver"])}}},
        {{{_names_list(sets["schema"])}}},
    }};
    return sets;
}}
"""
    what = _what(kind)
    header = render(
        "KindData.h.in", name=name, sum=s.name, tag=kind.tag, What=what[:1].upper() + what[1:],
        tagEnum=s.holes["tagEnum"], bases=f" : public {s.name}Data, public virtual I{name}",
        getters=_data_getters(own), setters=_data_setters(own), nameMembers=members,
        includes=include_lines([f'"zdom2/types/{s.name}Data.h"', f'"zdom2/types/I{name}.h"', "<string>"]
                               + [i for f in own if not f.single for i in f.data_includes]))
    source = render(
        "KindData.cpp.in", name=name, sum=s.name, tagEnum=s.holes["tagEnum"], fieldNames=_field_name_constants(own),
        xFieldsDefinition=x_fields, definitions=_data_definitions(name, own), nameDefinitions=name_definitions,
        includes=include_lines(['"zdom2/types/XConvert.h"', '"zdom2/types/DataHelper.h"', "<string>"]
                               + _data_includes(own)))
    return {types_path(name + "Data", "h"): header, types_path(name + "Data", "cpp"): source}


def _generic_defaults(s):
    """The default rows of the generic kind: its fields that the mirror
    gives a value lacking them as phantom fields."""
    kind = s.generic
    by_name = {f.name: f for f in s.faces(kind)}
    functions, rows, includes = [], [], []
    for field_name in s.schema.mirror_phantoms(kind.name):
        f = by_name[field_name]
        body, extra = _mirror_default_body(s.schema, kind.name, f)
        includes += extra + f.includes + (f.live_includes[1:] if not f.single else [])
        functions.append(
            f"shared_ptr<RecordTimeline> Default_{f.name}(SessionImpl& session, Time t)\n"
            "{\n" + body + "}\n\n")
        rows.append(f"        {{{cpp_string(f.name)}, &Default_{f.name}}},")
    table = (f"\nnamespace {kind.name}Table {{\n\n" + "".join(functions)
             + "const std::vector<GenericDefaultRow>& Defaults()\n{\n"
             + "    static const std::vector<GenericDefaultRow> rows{\n" + "\n".join(rows)
             + "\n    };\n    return rows;\n}\n\n"
             + f"}} // namespace {kind.name}Table\n")
    return table, includes


def _by_length(cases):
    """The kinds' cases of a FromData mirror grouped by the byte length of
    their constructor names: a switch on the length, then a comparison of
    known length per name."""
    lengths = sorted({n for n, _ in cases})
    out = ["    switch (kind.size()) {\n"]
    for n in lengths:
        out.append(f"    case {n}:\n")
        out += [text for m, text in cases if m == n]
        out.append("        break;\n")
    out.append("    default:\n        break;\n    }\n")
    return "".join(out)


def _render_mirror(s, render):
    tables, cases, data_cases, includes = [], [], [], []
    for kind in s.named:
        functions, rows, extra = _mirror_rows(s.schema, kind.name, s.faces(kind), data=True)
        includes += extra + [f'"zdom2/types/{kind.name}Data.h"']
        tables.append(f"\nnamespace {kind.name}Table {{\n\n{functions}"
                      f"const RecordMirrorTable<I{kind.name}>& Rows()\n{{\n"
                      f"    static const RecordMirrorTable<I{kind.name}> rows{{\n{rows}\n"
                      f"    }};\n    return rows;\n}}\n\n}} // namespace {kind.name}Table\n")
        cases.append(f"    case {s.holes['tagEnum']}::{kind.name}:\n"
                     f"        return MirrorConstructor(session, t, dynamic_cast<const I{kind.name}&>(value), "
                     f"{cpp_string(s.holes['typeName'])},\n"
                     f"                                 {cpp_string(kind.constructor)}, "
                     f"Mirror{s.name}File::{kind.name}Table::Rows(),\n"
                     f"                                 {kind.name}Data::NameSets().schema);\n")
        data_cases.append((len(kind.constructor.encode()),
                           f"        if (std::memcmp(kind.data(), {cpp_string(kind.constructor)}, "
                           f"{len(kind.constructor.encode())}) == 0)\n"
                           f"            return MirrorConstructorFromData(session, t, data, "
                           f"{cpp_string(s.holes['typeName'])}, {cpp_string(kind.constructor)},\n"
                           f"                                             Mirror{s.name}File::{kind.name}Table::Rows(),\n"
                           f"                                             Mirror{s.name}File::{kind.name}Table::DataRows(),\n"
                           f"                                             {kind.name}Data::NameSets().schema, record);\n"))
    table, extra = _generic_defaults(s)
    tables.append(table)
    includes += extra + [f'"zdom2/types/I{s.generic.name}.h"']
    cases.append(f"    case {s.holes['tagEnum']}::{s.generic.name}:\n"
                 f"        return MirrorGenericConstructor(session, t, "
                 f"dynamic_cast<const I{s.generic.name}&>(value),\n"
                 f"                                        {cpp_string(s.holes['typeName'])}, "
                 f"Mirror{s.name}File::{s.generic.name}Table::Defaults(),\n"
                 f"                                        &I{s.generic.name}::{s.generic_name});\n")
    return {
        mirror_path("Mirror" + s.name, "h"): render("MirrorSum.h.in", **s.holes),
        mirror_path("Mirror" + s.name, "cpp"): render(
            "MirrorSum.cpp.in", kindTables="".join(tables), cases="".join(cases), dataCases=_by_length(data_cases),
            includes=include_lines(['"zdom2/mirror/MirrorRecord.h"', '"zdom2/runtime/XTypeData.h"',
                                    "<cstring>", "<stdexcept>", "<string_view>", "<vector>"] + includes),
            **s.holes),
    }


def _defaults_path(sum_name, extension):
    return f"zdom2/defaults/Default{sum_name}Data.{extension}"


def _render_defaults(s, render):
    parts = [default_factory(s.schema, kind, s.holes["typeName"]) for kind in s.named]
    header = render("SumDefaults.h.in", sumName=s.name, declarations="\n".join(d for d, _ in parts),
                    includes=include_lines([f'"zdom2/types/{k.name}Data.h"' for k in s.named]
                                           + ['"zdom2/runtime/XFieldsData.h"', cpp_face.ENUMERATIONS_INCLUDE,
                                              "<set>", "<string>"]))
    source = render("SumDefaults.cpp.in", sumName=s.name, definitions="".join(d for _, d in parts),
                    includes=include_lines(['"zdom2/types/DataHelper.h"', '"zdom2/runtime/XTypeData.h"',
                                            '"foundation/Transform2D.h"', "<vector>"]))
    return {_defaults_path(s.name, "h"): header, _defaults_path(s.name, "cpp"): source}


def render(schema, render_template, options):
    files = {}
    for name in _sums(schema, options):
        s = _Sum(schema, name)
        files.update(_render_interfaces(s, render_template))
        files.update(_render_live_base(s, render_template))
        files.update(_render_data_base(s, render_template))
        for kind in s.kinds:
            files.update(_render_live_kind(s, kind, render_template))
            files.update(_render_data_kind(s, kind, render_template))
        files.update(_render_mirror(s, render_template))
        files.update(_render_defaults(s, render_template))
    return files
