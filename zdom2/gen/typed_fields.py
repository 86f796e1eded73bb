"""The C++ face of one field of a record or sum-type kind, and the pieces
of generated code that follow from it alone: getters, setters and their
definitions over the live and data engines (zdom2/types/LiveRecord.h,
DataRecord.h), the field-name constants, the mirror rows and the defaults
of phantom fields. Shared by the families that write typed classes
(records, sums, mixins); a leaf module beside cpp_face. Python 3 standard
library only.
"""

import cpp_face
from cpp_face import cpp_string, upper_first


FREEZE_PREFIX = "InternalFreeze() called on frozen "
FREEZE_SUFFIX = " with zdomId "


def available(type_ref, available_types):
    """True when a field of this type can be made given the types whose
    classes are made: primitives, enumerations, made records, and
    containers of made records and sums; a field of a sum type itself waits
    for that form."""
    return _available(type_ref, available_types)


def _available(type_ref, available):
    if type_ref.category in ("primitive", "enum"):
        return True
    if type_ref.category == "sum" and type_ref.container is None:
        return False
    return type_ref.element in available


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
        # An optional or an array of plain values also reads as plain
        # values, without the view (view_free_interface).
        self.plain = None
        if t.container in ("Maybe", "Array") and t.category == "primitive":
            primitive = cpp_face.PRIMITIVE_TYPES[t.element]
            self.plain = t.container
            self.element_cpp = primitive.cpp
            self.read_element_live = f"XConvert::CheckX{primitive.suffix}(r).value"
            self.includes += primitive.includes + ["<optional>" if self.plain == "Maybe" else "<vector>"]


def _names_list(names):
    return ", ".join(cpp_string(n) for n in names)


def _field_name_constants(faces):
    return "".join(f"const std::string {f.constant} = {cpp_string(f.name)};\n" for f in faces)


def _faces(schema, owner):
    return [FieldFace(schema, owner, f) for f in schema.resolved_fields(owner)]


def _interface_getters(faces):
    return "".join(f"    virtual {f.result} Get{f.upper}() const = 0;\n" + view_free_interface(f) for f in faces)


def _plain(face):
    return getattr(face, "plain", None)


def view_free_interface(f):
    """The plain reads of an optional or array field of plain values: what
    the field's view gives, read through the view here; the live classes
    override them with reads that make no view."""
    if _plain(f) == "Maybe":
        return (f"    // {f.name} as what its view's IsJust and FromJust give.\n"
                f"    virtual std::optional<{f.element_cpp}> Get{f.upper}Optional() const\n"
                "    {\n"
                f"        const {f.result} view = Get{f.upper}();\n"
                "        if (!view->IsJust())\n"
                "            return std::nullopt;\n"
                "        return view->FromJust();\n"
                "    }\n")
    if _plain(f) == "Array":
        return (f"    // Appends {f.name}'s elements to into in order, as its view's Get\n"
                "    // gives them; those read before a failing one stay.\n"
                f"    virtual void Copy{f.upper}Into(std::vector<{f.element_cpp}>& into) const\n"
                "    {\n"
                f"        const {f.result} view = Get{f.upper}();\n"
                "        const uint64_t count = view->Size();\n"
                "        into.reserve(into.size() + count);\n"
                "        for (uint64_t i = 0; i < count; ++i)\n"
                "            into.push_back(view->Get(i));\n"
                "    }\n")
    return ""


def view_free_declarations(f, mark=" override"):
    """The live class's overrides of view_free_interface."""
    if _plain(f) == "Maybe":
        return f"    std::optional<{f.element_cpp}> Get{f.upper}Optional() const{mark};\n"
    if _plain(f) == "Array":
        return f"    void Copy{f.upper}Into(std::vector<{f.element_cpp}>& into) const{mark};\n"
    return ""


def view_free_forwarder(f, base):
    if _plain(f) == "Maybe":
        return (f"    std::optional<{f.element_cpp}> Get{f.upper}Optional() const override "
                f"{{ return {base}::Get{f.upper}Optional(); }}\n")
    if _plain(f) == "Array":
        return (f"    void Copy{f.upper}Into(std::vector<{f.element_cpp}>& into) const override "
                f"{{ {base}::Copy{f.upper}Into(into); }}\n")
    return ""


def _view_free_definitions(name, f, constant, rank):
    if _plain(f) is None:
        return ""
    read = f"[](const XTypeRecord& r) {{ return {f.read_element_live}; }}"
    if _plain(f) == "Maybe":
        return f"""
std::optional<{f.element_cpp}> {name}::Get{f.upper}Optional() const
{{
    return value_.Optional<{f.element_cpp}>({constant}, {read}{rank});
}}
"""
    if _plain(f) == "Array":
        return f"""
void {name}::Copy{f.upper}Into(std::vector<{f.element_cpp}>& into) const
{{
    value_.AppendValues<{f.element_cpp}>({constant}, {read}, into{rank});
}}
"""
    return ""


def _bases(names, virtual):
    if not names:
        return ""
    keyword = "public virtual " if virtual else "public "
    return " : " + ", ".join(keyword + n for n in names)


def property_ranks(schema, owner):
    """Each property of a record or named kind by its rank among the
    properties in byte order: where the mirror files it among the session
    record's declared fields, so a live getter looks there first. Empty for
    an owner without name sets (the generic kinds), whose fields have no
    fixed place."""
    sets = schema.name_sets(owner)
    if sets is None:
        return {}
    ordered = sorted(sets["property"], key=lambda n: n.encode())
    return {n: rank for rank, n in enumerate(ordered)}


def _rank_argument(ranks, face):
    return f", {ranks[face.name]}" if face.name in ranks else ""


def _live_definitions(name, faces, ranks=None):
    """ranks: property_ranks of the owner, or None where the class serves
    values of several shapes (a sum's live base)."""
    ranks = ranks or {}
    out = []
    for f in faces:
        constant = f"{name}File::{f.constant}"
        rank = _rank_argument(ranks, f)
        if f.single:
            out.append(f"""
{f.result} {name}::Get{f.upper}() const
{{
    return value_.Single<{f.cpp}>({constant}, [](const XTypeRecord& r) {{ return {f.read_live}; }}{rank});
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
    return value_.ReadOnly<{f.cls}Patch>({constant}, {factory}{rank});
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
            out.append(_view_free_definitions(name, f, constant, rank))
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
    if t.container is None and t.element == "transform2d":
        parts = ", ".join(repr(float(value[k])) for k in ("x", "y", "scale", "angle"))
        return f"zavra::Transform2D({parts})", ['"foundation/Transform2D.h"']
    raise ValueError(f"{where}: no mirror default for a phantom field of type {t!r} with default {value!r}")


def _mirror_default_body(schema, owner, f):
    """The statements of a phantom field's default mirror, and their
    includes. A Nothing or an empty array becomes its record at once (the
    record the field's converter makes of such a value, drawing the same
    ids), and any other default is made once per session, its record shared
    by every field that takes it (MirrorSharedDefault): a document mirrors
    these for most of its objects."""
    t, value = f.field.type, f.field.default
    if t.container == "Maybe" and value is None:
        return "    return MirrorNothingDefault(session, t);\n", []
    if t.container == "Array" and value == []:
        return "    return MirrorEmptyArrayDefault(session, t);\n", []
    expression, extra = _default_expression(schema, owner, f.field)
    return (f"    static const {f.mirror_type} kDefault = {expression};\n"
            "    static const size_t kSlot = SessionImpl::NewSharedRecordSlot();\n"
            f"    return MirrorSharedDefault(session, t, kSlot, [](SessionImpl& in, Time at) {{\n"
            f"        return {f.mirror}(in, at, kDefault);\n"
            "    });\n"), extra + ["<cstddef>"]


def _mirror_rows(schema, name, faces, data=False):
    """The mirror table of a record or named kind, in mirror order. A
    property (a name of the property set) goes to the record's field map;
    every other field is an extension field of the session record, present
    when the value holds it, else phantom over its default (when it has
    one), so that the live GetXFields lists what the data GetXFields lists.
    With data, the functions end with the owner's DataRows()."""
    by_name = {f.name: f for f in faces}
    properties = set(schema.name_sets(name)["property"])
    functions, rows, includes = [], [], []
    for field_name in schema.mirror_order(name):
        f = by_name[field_name]
        value_fn = f"Mirror_{f.name}"
        functions.append(
            f"shared_ptr<RecordTimeline> {value_fn}(SessionImpl& session, Time t, const I{name}& value)\n"
            "{\n"
            f"    return MirrorField<{f.mirror_type}>(session, t, &{f.mirror}, value.{f.mirror_getter}());\n"
            "}\n\n")
        extension = f.name not in properties
        default_fn = "nullptr"
        if extension and f.field.default_in is not None:
            body, extra = _mirror_default_body(schema, name, f)
            includes += extra
            default_fn = f"&Default_{f.name}"
            functions.append(
                f"shared_ptr<RecordTimeline> Default_{f.name}(SessionImpl& session, Time t)\n"
                "{\n" + body + "}\n\n")
        place = "MirrorPlace::Extension" if extension else "MirrorPlace::Property"
        rows.append(f"        {{{cpp_string(f.name)}, &{value_fn}, {default_fn}, {place}}},")
        includes += f.includes + (f.live_includes[1:] if not f.single else [])
    if data:
        data_functions, data_includes = _mirror_data_rows(schema, name, faces)
        functions.append(data_functions)
        includes += data_includes
    return "".join(functions), "\n".join(rows), includes


def _mirror_data_rows(schema, name, faces):
    """The mirror of each field from its stored generic value, in mirror
    order, as DataRows(): what the data getter reads of the value (the same
    conversion, the same child view), made into the field's timeline; the
    mirror takes this way for data values and saves the getters' searches.
    Empty where a getter reads otherwise (the flattened form) or where the
    fields mirrored are not the schema names (a kind's data object is made
    only when the value holds every schema name), so the mirror keeps to
    the getters there."""
    by_name = {f.name: f for f in faces}
    order = schema.mirror_order(name)
    sets = schema.name_sets(name)
    usable = (sets is not None and set(order) == set(sets["schema"])
              and set(sets["property"]) <= set(sets["schema"])
              and all(by_name[n].mirror_getter == "Get" + by_name[n].upper for n in order))
    functions, entries, includes = [], [], []
    if usable:
        includes += ['"zdom2/types/XConvert.h"', '"zdom2/runtime/XTypeData.h"', '"zdom2/mirror/MirrorLeaf.h"',
                     "<functional>"]
        for field_name in order:
            f = by_name[field_name]
            if f.single:
                got = f"{f.cpp}({f.read_data})"
                body = (f"    const XType& v = *field->AsXType();\n"
                        f"    return MirrorField<{f.mirror_type}>(session, t, &{f.mirror}, {got});\n")
            else:
                includes += f.data_includes
                body = ""
                t = f.field.type
                if t.container == "Array" and t.category == "primitive":
                    primitive = cpp_face.PRIMITIVE_TYPES[t.element]
                    includes += ['"zdom2/mirror/MirrorArray.h"']
                    body = (f"    if (const shared_ptr<XTypeRecord> record = MirrorStoredPrimitiveArray<{primitive.cpp}>(\n"
                            f"            session, t, field, Mirror{primitive.suffix}, &XConvert::FromX{primitive.suffix}))\n"
                            "        return zdom2::make_shared_in<RecordTimeline>(session.Blocks(), t, record, "
                            "session.NextZdomId());\n")
                elif t.container == "Maybe":
                    body = ("    if (field->AsXType()->GetTag() == XTypeTag::MAYBE && "
                            "!static_cast<const XMaybeData&>(*field).element)\n"
                            "        return zdom2::make_shared_in<RecordTimeline>(session.Blocks(), t, "
                            "MirrorNothing(session), session.NextZdomId());\n")
                body += (f"    return MirrorField<{f.mirror_type}>(session, t, &{f.mirror},\n"
                         f"                                        MakeDataView<{f.cls}Data>(field, std::function<void()>()));\n")
            functions.append(
                f"shared_ptr<RecordTimeline> Data_{f.name}(SessionImpl& session, Time t, "
                "const shared_ptr<XTypeData>& field)\n{\n" + body + "}\n\n")
            entries.append(f"        &Data_{f.name},")
    functions.append("const std::vector<DataFieldMirror>& DataRows()\n{\n"
                     "    static const std::vector<DataFieldMirror> rows{\n" + "\n".join(entries)
                     + ("\n" if entries else "") + "    };\n    return rows;\n}\n\n")
    return "".join(functions), includes


def _freeze_name(record):
    text = record["freezeText"]
    if not (text.startswith(FREEZE_PREFIX) and text.endswith(FREEZE_SUFFIX)):
        raise ValueError(f"{record['name']}: freezeText {text!r} is not "
                         f"{FREEZE_PREFIX!r} + a name + {FREEZE_SUFFIX!r}")
    return text[len(FREEZE_PREFIX):-len(FREEZE_SUFFIX)]
