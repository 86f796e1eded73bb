"""The records family: for each record type of the schema whose field types
have classes, the interface I<X>, the live class <X>, the data class <X>Data
and the mirror converter Mirror<X>, one header and one source each (the
interface a header only), and for the mixins they and the other families'
types use the interface I<M> and the live mixin <M>.

The classes are thin: each operation names its field and hands over to the
hand-written engines (zdom2/types/LiveRecord.h, DataRecord.h,
zdom2/mirror/MirrorRecord.h). What differs by field follows from its type
(the FieldFace of typed_fields.py) and from the schema's answers; nothing here tests a
type's name. Python 3 standard library only.
"""

import cpp_face
import flattened
from cpp_face import cpp_string, include_lines, mirror_path, types_path, upper_first
from typed_fields import (FREEZE_PREFIX, FREEZE_SUFFIX, FieldFace, _available, _bases, _bool,
                          _data_definitions, _default_expression, _faces, _field_name_constants,
                          _freeze_name, _interface_getters, _live_definitions, _mirror_rows, view_free_declarations,
                          _names_list, _param, property_ranks)


def element_classes(schema, available):
    """The records whose classes this family makes, given the types whose
    classes are made: those whose every field type has classes (primitives,
    enumerations, made records, and containers of made records and sums; a
    field of a sum type itself waits for that form). A record with flattened
    optional accessors takes the form of flattened.py."""
    return {name for name in schema.record_names
            if all(_available(f.type, available) for f in schema.resolved_fields(name))}


def _used_mixins(schema, records, options):
    """The mixins of the records made here and of the other families'
    types (options.mixin_users): this family writes every mixin's files,
    so no two families write the same file."""
    names = []
    for owner in list(records) + list(options.mixin_users):
        for mixin in schema.type_mixins(owner):
            if mixin not in names:
                names.append(mixin)
    return names


def outputs(schema, options):
    records = _records(schema, options)
    paths = []
    for mixin in _used_mixins(schema, records, options):
        paths += [types_path("I" + mixin, "h"), types_path(mixin, "h")]
    for name in records:
        paths += [types_path("I" + name, "h"), types_path(name, "h"), types_path(name, "cpp"),
                  types_path(name + "Data", "h"), types_path(name + "Data", "cpp"),
                  mirror_path("Mirror" + name, "h"), mirror_path("Mirror" + name, "cpp")]
    return paths


def _records(schema, options):
    return [name for name in schema.record_names if name in options.element_classes]


def _render_mixin(schema, name, render):
    mixin = schema.mixin(name)
    faces = [FieldFace(schema, None, f) for f in schema.mixin_fields(name)]
    bases = mixin.get("bases", [])
    doc = f"\n// {mixin['doc']}" if mixin.get("doc") else ""
    destructor_base = not bases
    iface = render("IMixin.h.in", name=name, doc=doc,
                   bases=_bases(["I" + b for b in bases], True),
                   includes=include_lines(["\"zdom2/runtime/SharedPtr.h\""]
                                          + [f'"zdom2/types/I{b}.h"' for b in bases]
                                          + [i for f in faces for i in f.includes]),
                   getters=_interface_getters(faces))
    live = render("Mixin.h.in", name=name,
                  bases=" : " + ", ".join([f"public {b}" for b in bases] + [f"public virtual I{name}"]),
                  includes=include_lines([f'"zdom2/types/I{name}.h"'] + [f'"zdom2/types/{b}.h"' for b in bases]
                                         + [i for f in faces if not f.single for i in f.live_includes[:1]]),
                  getters="".join(f"    virtual {f.mutable_result} GetMutable{f.upper}() const = 0;\n"
                                  for f in faces if not f.single))
    if destructor_base:
        iface = iface.replace(f"    ~I{name}() override = default;", f"    virtual ~I{name}() = default;")
    return {types_path("I" + name, "h"): iface, types_path(name, "h"): live}



class _Members:
    """The per-field parts of one record's classes, in the plain form: one
    getter per field, a mutable getter per child field, one setter."""

    def __init__(self, schema, name, faces, own, mixin_fields):
        self.interface_includes = [i for f in own for i in f.includes]
        self.interface_getters = _interface_getters(own)
        getters, setters = [], []
        for f in faces:
            getters.append(f"    {f.result} Get{f.upper}() const override;\n")
            if f.single:
                setters.append(f"    void Set{f.upper}({_param(f.cpp)} value);\n")
            else:
                mark = " override" if f.name in mixin_fields else ""
                getters.append(f"    {f.mutable_result} GetMutable{f.upper}() const{mark};\n")
                getters.append(view_free_declarations(f))
                setters.append(f"    void Set{f.upper}(const I{f.cls}& value);\n")
        self.live_getters, self.live_setters = "".join(getters), "".join(setters)
        self.live_header_includes = [i for f in faces if not f.single for i in f.live_includes[:1]]
        self.live_includes = [i for f in faces if not f.single for i in f.live_includes]
        self.live_definitions = _live_definitions(name, faces, property_ranks(schema, name))
        data_getters, data_setters = [], []
        for f in faces:
            data_getters.append(f"    {f.result} Get{f.upper}() const override;\n")
            param = _param(f.cpp) if f.single else f"const shared_ptr<{f.cls}Data>&"
            data_setters.append(f"    void Set{f.upper}({param} value);\n")
        self.data_getters, self.data_setters = "".join(data_getters), "".join(data_setters)
        self.data_header_includes = [i for f in faces if not f.single for i in f.data_includes]
        self.data_includes = []
        self.data_definitions = _data_definitions(name, faces)


class _FlattenedMembers:
    """The per-field parts in the flattened form (flattened.py)."""

    def __init__(self, schema, name, faces):
        forms = schema.setter_forms(name)
        flattened.check_forms(forms, name)
        props = flattened.properties(faces)
        for f in faces:
            f.mirror_getter = f"Get{f.upper}Maybe"
        self.interface_includes = flattened.includes(props)
        self.interface_getters = flattened.interface_getters(props)
        self.live_getters = flattened.live_getters(props)
        self.live_setters = flattened.live_setters(props, forms)
        self.live_header_includes = ["<optional>"] + [i for p in props for i in p.face.live_includes[:1]]
        self.live_includes = flattened.live_includes(props)
        self.live_definitions = flattened.live_definitions(name, props, forms)
        self.data_getters = flattened.data_getters(props)
        self.data_setters = flattened.data_setters(props, forms)
        self.data_header_includes = ["<optional>"] + [i for p in props for i in p.face.data_includes]
        self.data_includes = flattened.data_includes(props)
        self.data_definitions = flattened.data_definitions(name, props, forms)


def _style_parts(schema, name, field_names):
    """GetCalculatedStyle of a record that has a resolved style: its
    declaration, definition and includes; nothing for the others."""
    element = schema.styled_element(name)
    if element is None:
        return "", "", [], []
    from_classes = schema.style_from_classes(name) and "styleClasses" in field_names
    classes = "StyleClassSet(*GetStyleClasses())" if from_classes else cpp_face.NO_STYLE_CLASSES
    member = (f"    // The resolved style under the element {cpp_string(element)}, against the\n"
              f"    // session's declarations as they stand now, whatever this view's time.\n"
              f"    shared_ptr<CalculatedStyleBlock> GetCalculatedStyle() const;\n")
    definition = (f"\nshared_ptr<CalculatedStyleBlock> {name}::GetCalculatedStyle() const\n{{\n"
                  f"    return ResolveStyle(*value_.fields->session, {cpp_string(element)}, {classes}, \"\");\n}}\n")
    return member, definition, ['"zdom2/types/CalculatedStyleBlock.h"'], ['"zdom2/session/StyleResolution.h"']


def _render_record(schema, name, render):
    record = schema.record(name)
    faces = _faces(schema, name)
    own = [f for f in faces if f.field.declared_by == name]
    mixins = record.get("mixins", [])
    mixin_fields = {f.name for f in faces if f.field.declared_by != name}
    holes = dict(name=name, recordName=record["recordName"], freezeText=record["freezeText"])
    common = [i for f in faces for i in f.includes]
    if schema.has_flattened_optionals(name):
        if mixins:
            raise ValueError(f"{name}: a record with flattened optionals has no mixins")
        members = _FlattenedMembers(schema, name, faces)
    else:
        members = _Members(schema, name, faces, own, mixin_fields)

    iface = render("IRecord.h.in", bases=_bases(["I" + m for m in mixins], True),
                   includes=include_lines(['"zdom2/runtime/SharedPtr.h"', '"zdom2/runtime/XFields.h"']
                                          + [f'"zdom2/types/I{m}.h"' for m in mixins]
                                          + members.interface_includes),
                   getters=members.interface_getters, **holes)
    if not mixins:
        iface = iface.replace(f"    ~I{name}() override = default;", f"    virtual ~I{name}() = default;")

    style_member, style_definition, style_header, style_source = _style_parts(schema, name, {f.name for f in faces})
    live_h = render("Record.h.in", bases=_bases(mixins + ["I" + name], False),
                    includes=include_lines(['"zdom2/runtime/XFieldsImpl.h"', '"zdom2/types/LiveRecord.h"',
                                            f'"zdom2/types/I{name}.h"']
                                           + [f'"zdom2/types/{m}.h"' for m in mixins]
                                           + members.live_header_includes + style_header),
                    getters=members.live_getters, setters=members.live_setters, styleMembers=style_member,
                    **holes)
    live_cpp = render("Record.cpp.in", freezeName=_freeze_name(record),
                      includes=include_lines(['"zdom2/types/XConvert.h"', f'"zdom2/mirror/Mirror{name}.h"',
                                              "<string>"] + common + members.live_includes + style_source),
                      fieldNames=_field_name_constants(faces), definitions=members.live_definitions,
                      styleDefinitions=style_definition, **holes)

    data_h = render("RecordData.h.in",
                    includes=include_lines(['"zdom2/runtime/XFieldsData.h"', '"zdom2/types/DataRecord.h"',
                                            f'"zdom2/types/I{name}.h"', "<functional>"]
                                           + members.data_header_includes),
                    getters=members.data_getters, setters=members.data_setters, **holes)
    sets = schema.name_sets(name)
    data_cpp = render("RecordData.cpp.in",
                      includes=include_lines(['"zdom2/types/XConvert.h"', "<string>"] + common
                                             + members.data_includes),
                      fieldNames=_field_name_constants(faces), definitions=members.data_definitions,
                      propertyNames=_names_list(sets["property"]),
                      carriedOverNames=_names_list(sets["carriedOver"]),
                      schemaNames=_names_list(sets["schema"]), **holes)

    functions, rows, mirror_includes = _mirror_rows(schema, name, faces)
    mirror_h = render("MirrorRecordType.h.in", **holes)
    mirror_cpp = render("MirrorRecordType.cpp.in",
                        includes=include_lines(['"zdom2/mirror/MirrorRecord.h"', f'"zdom2/types/{name}Data.h"',
                                                "<vector>"] + mirror_includes),
                        rowFunctions=functions, rows=rows, **holes)
    return {
        types_path("I" + name, "h"): iface,
        types_path(name, "h"): live_h,
        types_path(name, "cpp"): live_cpp,
        types_path(name + "Data", "h"): data_h,
        types_path(name + "Data", "cpp"): data_cpp,
        mirror_path("Mirror" + name, "h"): mirror_h,
        mirror_path("Mirror" + name, "cpp"): mirror_cpp,
    }


def render(schema, render_template, options):
    records = _records(schema, options)
    files = {}
    for mixin in _used_mixins(schema, records, options):
        files.update(_render_mixin(schema, mixin, render_template))
    for name in records:
        files.update(_render_record(schema, name, render_template))
    return files
