"""The records family: for each record type of the schema whose field types
have classes, the interface I<X>, the live class <X>, the data class <X>Data
and the mirror converter Mirror<X>, one header and one source each (the
interface a header only), and for the mixins they use the interface I<M>
and the live mixin <M>.

The classes are thin: each operation names its field and hands over to the
hand-written engines (zdom2/types/LiveRecord.h, DataRecord.h,
zdom2/mirror/MirrorRecord.h). What differs by field follows from its type
(the FieldFace below) and from the schema's answers; nothing here tests a
type's name. Python 3 standard library only.
"""

import cpp_face
import flattened
from cpp_face import cpp_string, include_lines, mirror_path, types_path, upper_first


FREEZE_PREFIX = "InternalFreeze() called on frozen "
FREEZE_SUFFIX = " with zdomId "


def element_classes(schema, available):
    """The records whose classes this family makes, given the types whose
    classes are made: those whose every field type has classes (primitives,
    enumerations, made records, and containers of made records and sums; a
    field of a sum type itself waits for that form). A record with flattened
    optional accessors takes the form of flattened.py."""
    return {name for name in schema.record_names
            if all(_available(f.type, available) for f in schema.resolved_fields(name))}


def _available(type_ref, available):
    if type_ref.category in ("primitive", "enum"):
        return True
    if type_ref.category == "sum" and type_ref.container is None:
        return False
    return type_ref.element in available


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


class FieldFace:
    """What one field looks like in C++: its getter's result, how it is
    read, set and mirrored, live and as data."""

    def __init__(self, schema, owner, field):
        """owner: the record, or None for a mixin's field (no child flag)."""
        t = field.type
        self.field = field
        self.name = field.name
        self.upper = upper_first(field.name)
        self.constant = "k" + self.upper
        self.single = t.is_single_value
        self.phantom = field.phantom
        # What the mirror reads the field through (the flattened form
        # names its optional view getter).
        self.mirror_getter = "Get" + self.upper
        self.sets_child_flag = (not self.single and owner is not None
                                and schema.sets_child_flag(owner, field.name))
        # Records stage single values and optional single values.
        self.transient = self.single or (t.container == "Maybe" and t.category in ("primitive", "enum"))
        self.includes = []
        if self.single:
            self._single(t)
        else:
            self._child(t)

    def _single(self, t):
        if t.category == "enum":
            enum = t.element
            self.cpp = enum
            self.includes += [cpp_face.ENUMERATIONS_INCLUDE, '"zdom2/mirror/MirrorEnumerations.h"']
            self.read_live = f"{enum}::FromString(XConvert::CheckRecordXEnum(r).value)"
            self.read_data = f"{enum}::FromString(XConvert::CheckXEnum(v).GetValue())"
            self.to_data = f'new XEnumData("{enum}", value.ToString())'
            self.mirror = f"Mirror{enum}"
        else:
            primitive = cpp_face.PRIMITIVE_TYPES[t.element]
            suffix = primitive.suffix
            self.cpp = primitive.cpp
            self.includes += primitive.includes + ['"zdom2/mirror/MirrorLeaf.h"']
            self.read_live = f"XConvert::CheckX{suffix}(r).value"
            self.read_data = f"XConvert::CheckX{suffix}(v).GetValue()"
            self.to_data = f"new X{suffix}Data(value)"
            self.mirror = f"Mirror{suffix}"
        self.result = self.cpp
        self.mirror_type = self.cpp

    def _child(self, t):
        if t.container is not None:
            cls = t.container_class
        elif t.category == "record":
            cls = t.element
        else:
            raise ValueError(f"field {self.name}: fields of sum type {t.element} are not made yet")
        self.cls = cls
        self.result = f"shared_ptr<I{cls}>"
        self.mutable_result = f"shared_ptr<{cls}>"
        self.mirror = f"Mirror{cls}"
        self.mirror_type = f"I{cls}"
        self.includes += [f'"zdom2/types/I{cls}.h"']
        self.live_includes = [f'"zdom2/types/{cls}.h"', f'"zdom2/mirror/Mirror{cls}.h"']
        self.data_includes = [f'"zdom2/types/{cls}Data.h"']


def _names_list(names):
    return ", ".join(cpp_string(n) for n in names)


def _field_name_constants(faces):
    return "".join(f"const std::string {f.constant} = {cpp_string(f.name)};\n" for f in faces)


def _faces(schema, owner):
    return [FieldFace(schema, owner, f) for f in schema.resolved_fields(owner)]


def _interface_getters(faces):
    return "".join(f"    virtual {f.result} Get{f.upper}() const = 0;\n" for f in faces)


def _bases(names, virtual):
    if not names:
        return ""
    keyword = "public virtual " if virtual else "public "
    return " : " + ", ".join(keyword + n for n in names)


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


def _live_definitions(name, faces):
    out = []
    for f in faces:
        constant = f"{name}File::{f.constant}"
        if f.single:
            out.append(f"""
{f.result} {name}::Get{f.upper}() const
{{
    return value_.Single<{f.cpp}>({constant}, [](const XTypeRecord& r) {{ return {f.read_live}; }});
}}

void {name}::Set{f.upper}({_param(f.cpp)} value)
{{
    value_.SetSingle<{f.cpp}>({constant}, &{f.mirror}, {_bool(f.transient)}, value);
}}
""")
        else:
            factory = f"&MakeLiveView<{f.cls}, {f.cls}Patch>"
            out.append(f"""
{f.result} {name}::Get{f.upper}() const
{{
    return value_.ReadOnly<{f.cls}Patch>({constant}, {factory});
}}

{f.mutable_result} {name}::GetMutable{f.upper}() const
{{
    return value_.Mutable<{f.cls}Patch>({constant}, {factory}, {_bool(f.sets_child_flag)});
}}

void {name}::Set{f.upper}(const I{f.cls}& value)
{{
    value_.SetChild<{f.cls}Patch>({constant}, {factory}, {_bool(f.sets_child_flag)}, &{f.mirror},
                                  {_bool(f.transient)}, value);
}}
""")
    return "".join(out)


def _data_definitions(name, faces):
    out = []
    for f in faces:
        constant = f"{name}DataFile::{f.constant}"
        if f.single:
            out.append(f"""
{f.result} {name}Data::Get{f.upper}() const
{{
    return value_.Single<{f.cpp}>({constant}, [](const XType& v) {{ return {f.read_data}; }});
}}

void {name}Data::Set{f.upper}({_param(f.cpp)} value)
{{
    value_.Set({constant}, [&value] {{ return shared_ptr<XTypeData>({f.to_data}); }});
}}
""")
        else:
            out.append(f"""
{f.result} {name}Data::Get{f.upper}() const
{{
    return value_.Child({constant}, &MakeDataView<{f.cls}Data>);
}}

void {name}Data::Set{f.upper}(const shared_ptr<{f.cls}Data>& value)
{{
    value_.Set({constant}, [&value] {{ return HeldValue(value); }});
}}
""")
    return "".join(out)


def _param(cpp):
    return cpp if cpp in ("bool", "int", "double") else f"const {cpp}&"


def _bool(value):
    return "true" if value else "false"


def _default_expression(schema, owner, field):
    """The C++ value of a phantom field's default, for its mirror."""
    t, value = field.type, field.default
    where = f"{owner}.{field.name}"
    if t.container == "Maybe" and value is None:
        return f"*CreateNothing{t.container_class}Data()", [f'"zdom2/types/{t.container_class}Data.h"']
    if t.container == "Array" and value == []:
        return f"*CreateEmpty{t.container_class}Data()", [f'"zdom2/types/{t.container_class}Data.h"']
    if t.container is None and t.category == "enum":
        return f"{t.element}::FromString({cpp_string(value)})", [cpp_face.ENUMERATIONS_INCLUDE]
    if t.container is None and t.element == "bool":
        return _bool(value), []
    if t.container is None and t.element in ("int", "double"):
        return repr(float(value)) if t.element == "double" else str(value), []
    if t.container is None and t.element in ("string", "ref", "token"):
        return f"std::string({cpp_string(value)})", ["<string>"]
    raise ValueError(f"{where}: no mirror default for a phantom field of type {t!r} with default {value!r}")


def _mirror_rows(schema, name, faces):
    by_name = {f.name: f for f in faces}
    functions, rows, includes = [], [], []
    for field_name in schema.mirror_order(name):
        f = by_name[field_name]
        value_fn = f"Mirror_{f.name}"
        functions.append(
            f"shared_ptr<RecordTimeline> {value_fn}(SessionImpl& session, Time t, const I{name}& value)\n"
            "{\n"
            f"    return MirrorField<{f.mirror_type}>(session, t, &{f.mirror}, value.{f.mirror_getter}());\n"
            "}\n\n")
        default_fn = "nullptr"
        if f.phantom:
            expression, extra = _default_expression(schema, name, f.field)
            includes += extra
            default_fn = f"&Default_{f.name}"
            functions.append(
                f"shared_ptr<RecordTimeline> Default_{f.name}(SessionImpl& session, Time t)\n"
                "{\n"
                f"    return MirrorField<{f.mirror_type}>(session, t, &{f.mirror}, {expression});\n"
                "}\n\n")
        rows.append(f"        {{{cpp_string(f.name)}, &{value_fn}, {default_fn}}},")
        includes += f.includes + (f.live_includes[1:] if not f.single else [])
    return "".join(functions), "\n".join(rows), includes


def _freeze_name(record):
    text = record["freezeText"]
    if not (text.startswith(FREEZE_PREFIX) and text.endswith(FREEZE_SUFFIX)):
        raise ValueError(f"{record['name']}: freezeText {text!r} is not "
                         f"{FREEZE_PREFIX!r} + a name + {FREEZE_SUFFIX!r}")
    return text[len(FREEZE_PREFIX):-len(FREEZE_SUFFIX)]


class _Members:
    """The per-field parts of one record's classes, in the plain form: one
    getter per field, a mutable getter per child field, one setter."""

    def __init__(self, name, faces, own, mixin_fields):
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
                setters.append(f"    void Set{f.upper}(const I{f.cls}& value);\n")
        self.live_getters, self.live_setters = "".join(getters), "".join(setters)
        self.live_header_includes = [i for f in faces if not f.single for i in f.live_includes[:1]]
        self.live_includes = [i for f in faces if not f.single for i in f.live_includes]
        self.live_definitions = _live_definitions(name, faces)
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
        members = _Members(name, faces, own, mixin_fields)

    iface = render("IRecord.h.in", bases=_bases(["I" + m for m in mixins], True),
                   includes=include_lines(['"zdom2/runtime/SharedPtr.h"', '"zdom2/runtime/XFields.h"']
                                          + [f'"zdom2/types/I{m}.h"' for m in mixins]
                                          + members.interface_includes),
                   getters=members.interface_getters, **holes)
    if not mixins:
        iface = iface.replace(f"    ~I{name}() override = default;", f"    virtual ~I{name}() = default;")

    live_h = render("Record.h.in", bases=_bases(mixins + ["I" + name], False),
                    includes=include_lines(['"zdom2/runtime/XFieldsImpl.h"', '"zdom2/types/LiveRecord.h"',
                                            f'"zdom2/types/I{name}.h"']
                                           + [f'"zdom2/types/{m}.h"' for m in mixins]
                                           + members.live_header_includes),
                    getters=members.live_getters, setters=members.live_setters, **holes)
    live_cpp = render("Record.cpp.in", freezeName=_freeze_name(record),
                      includes=include_lines(['"zdom2/types/XConvert.h"', f'"zdom2/mirror/Mirror{name}.h"',
                                              "<string>"] + common + members.live_includes),
                      fieldNames=_field_name_constants(faces), definitions=members.live_definitions,
                      **holes)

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
