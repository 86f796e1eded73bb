"""The zobjects family: the canvas objects (the sum whose kinds this family
makes, CANVAS_SUM) as data. It writes

  the sum's interface I<Sum> with the kind tag enumeration, one interface
  per kind (I<Kind>, the generic kind's with its kind-name reader);
  the abstract data base <Sum>Data with the data factory (Create, over a
  map by constructor name built on first use, never by static
  initialisation) and AsIZObjectPtr-style conversion;
  one data class per kind (<Kind>Data) and the generic kind's;
  the default data: CreateDefault<Kind>Data per named kind (the mandatory
  fields are its arguments, in field order) and AddMissing<Kind>Fields for
  the kinds whose default data holds phantom defaults.

A kind is made, as a record is, once every field type of it has classes
(the kinds with children need the smart structures' classes); the data
factory holds the kinds made, so a kind not made yet reads as the generic
kind, which keeps every field. The family makes no
element classes itself: the live canvas objects are made elsewhere, and
containers of canvas objects need both.

The per-field C++ is the records family's (records.FieldFace and its data
definitions over DataValue, zdom2/types/DataRecord.h), so a canvas field
reads and writes exactly as a record field of the same type. The mixins'
interface files are written by the records family (mixin_users below).
Python 3 standard library only.
"""

import cpp_face
import records
import sums
from typed_fields import (_field_name_constants, _freeze_name, _live_definitions, _param, property_ranks,
                          view_free_declarations, view_free_forwarder)
from default_data import default_factory
from cpp_face import cpp_string, include_lines, types_path

CANVAS_SUM = "ZObject"


def defaults_path(name, extension):
    return f"zdom2/defaults/{name}.{extension}"


def _available(type_ref, available):
    if type_ref.category in ("primitive", "enum"):
        return True
    if available is None:
        return type_ref.container is not None
    return records._available(type_ref, available)


def made_kinds(schema, options):
    """The kinds whose every field type has classes, in tag order; the
    generic kind (the common fields only) is made whenever any is."""
    if CANVAS_SUM not in schema.sum_names:
        return []
    return [kind for kind in schema.kinds(CANVAS_SUM)
            if all(_available(f.type, options.element_classes) for f in schema.resolved_fields(kind.name))]


def mixin_users(schema, options):
    return [k.name for k in made_kinds(schema, options)]


def _live(schema, options):
    """True when every kind is made, so the live classes (whose factory map
    names every kind) and the mirror converter can be written too."""
    return CANVAS_SUM in schema.sum_names and len(made_kinds(schema, options)) == len(schema.kinds(CANVAS_SUM))


def element_classes(schema, available):
    """The canvas objects, once every kind's field types have classes: then
    the containers family makes the arrays of canvas objects."""
    class _Options:
        element_classes = available
    return {CANVAS_SUM} if _live(schema, _Options) else set()


def _named(kinds):
    return [k for k in kinds if not k.generic]


def _generic(kinds):
    return next(k for k in kinds if k.generic)


def outputs(schema, options):
    kinds = made_kinds(schema, options)
    if not kinds:
        return []
    sum_name = CANVAS_SUM
    paths = [types_path("I" + sum_name, "h"), types_path(sum_name + "Data", "h"),
             types_path(sum_name + "Data", "cpp")]
    for kind in kinds:
        paths += [types_path("I" + kind.name, "h"), types_path(kind.name + "Data", "h"),
                  types_path(kind.name + "Data", "cpp")]
    paths += [defaults_path(f"Default{sum_name}Data", "h"), defaults_path(f"Default{sum_name}Data", "cpp")]
    if _live(schema, options):
        paths += [types_path(sum_name, "h"), types_path(sum_name, "cpp"),
                  cpp_face.mirror_path("Mirror" + sum_name, "h"), cpp_face.mirror_path("Mirror" + sum_name, "cpp")]
        paths += [types_path(k.name, ext) for k in kinds for ext in ("h", "cpp")]
    return paths


# --- Field faces --------------------------------------------------------

def _faces(schema, owner):
    return [records.FieldFace(schema, owner, f) for f in schema.resolved_fields(owner)]


def _setter_param(face):
    return records._param(face.cpp) if face.single else f"const shared_ptr<{face.cls}Data>&"


def _data_includes(faces):
    return [i for f in faces for i in f.includes + (f.data_includes if not f.single else [])]


# --- The sum's interface and data base ----------------------------------

def _render_base(schema, made, render):
    sum_type = schema.sum(CANVAS_SUM)
    name = CANVAS_SUM
    tag_enum = sum_type["tagEnum"]
    kinds = schema.kinds(name)
    common = schema.common_field_names(name)
    common_faces = [f for f in _faces(schema, _generic(made).name) if f.name in common]
    own = [f for f in common_faces if f.field.declared_by == name]
    mixins = sum_type.get("mixins", [])
    tags = "".join(f"    {k.name} = {k.tag},\n" for k in kinds)
    iface = render("ZObjectInterface.h.in", name=name, typeName=sum_type["typeName"], tagEnum=tag_enum,
                   tags=tags, bases=records._bases(["I" + m for m in mixins], True),
                   includes=include_lines(['"zdom2/runtime/SharedPtr.h"', '"zdom2/runtime/XFields.h"']
                                          + [f'"zdom2/types/I{m}.h"' for m in mixins]
                                          + [i for f in own for i in f.includes]),
                   getters=records._interface_getters(own))
    accessors = []
    for f in common_faces:
        accessors.append(f"    virtual {f.result} Get{f.upper}() const = 0;\n")
        accessors.append(f"    virtual void Set{f.upper}({_setter_param(f)} value) = 0;\n")
    creators = "".join(f"        {{{cpp_string(k.constructor)}, &Make<{k.name}Data>}},\n"
                       for k in _named(made))
    generic = _generic(made).name
    data_h = render("ZObjectBaseData.h.in", name=name, tagEnum=tag_enum, typeName=sum_type["typeName"],
                    kindCount=str(len(_named(made))), generic=generic,
                    conversion=schema.interface_conversion(name),
                    includes=include_lines([f'"zdom2/types/I{name}.h"', '"zdom2/runtime/XFieldsData.h"',
                                            '"zdom2/runtime/XTypeData.h"', "<functional>", "<map>", "<string>"]
                                           + _data_includes(common_faces)),
                    accessors="".join(accessors))
    data_cpp = render("ZObjectBaseData.cpp.in", name=name, generic=generic,
                      conversion=schema.interface_conversion(name),
                      includes=include_lines(['"zdom2/types/DataHelper.h"']
                                             + [f'"zdom2/types/{k.name}Data.h"' for k in made]),
                      creators=creators)
    return {
        types_path("I" + name, "h"): iface,
        types_path(name + "Data", "h"): data_h,
        types_path(name + "Data", "cpp"): data_cpp,
    }


# --- Kinds ----------------------------------------------------------------

def _render_kind(schema, kind, render):
    sum_name = CANVAS_SUM
    name = kind.name
    faces = _faces(schema, name)
    common = set(schema.common_field_names(sum_name))
    kind_mixins = kind.data.get("mixins", []) or []
    holes = dict(name=name, sumName=sum_name, tagEnum=schema.sum(sum_name)["tagEnum"],
                 typeName=schema.sum(sum_name)["typeName"], nameAccessor=schema.generic_name_accessor(sum_name))

    own = [f for f in faces if f.field.declared_by == name]
    iface_bases = ", ".join([f"public virtual I{m}" for m in kind_mixins] + [f"public I{sum_name}"])
    iface_template = "ZObjectGenericInterface.h.in" if kind.generic else "ZObjectKindInterface.h.in"
    iface = render(iface_template, bases=iface_bases, constructor=kind.constructor or "",
                   includes=include_lines([f'"zdom2/types/I{sum_name}.h"']
                                          + [f'"zdom2/types/I{m}.h"' for m in kind_mixins]
                                          + [i for f in own for i in f.includes] + ["<string>"]),
                   getters=records._interface_getters(own), **holes)

    getters, setters = [], []
    for f in faces:
        mark = " override"
        getters.append(f"    {f.result} Get{f.upper}() const{mark};\n")
        setters.append(f"    void Set{f.upper}({_setter_param(f)} value){mark if f.name in common else ''};\n")
    header_includes = [f'"zdom2/types/I{name}.h"', f'"zdom2/types/{sum_name}Data.h"',
                       '"zdom2/types/DataRecord.h"', "<functional>"] + _data_includes(faces)
    source_includes = ['"zdom2/types/XConvert.h"', "<string>"] + _data_includes(faces)
    definitions = records._data_definitions(name, faces)
    if kind.generic:
        data_h = render("ZObjectGenericData.h.in", includes=include_lines(header_includes),
                        getters="".join(getters), setters="".join(setters), **holes)
        data_cpp = render("ZObjectGenericData.cpp.in", includes=include_lines(source_includes),
                          fieldNames=records._field_name_constants(faces), definitions=definitions, **holes)
    else:
        sets = schema.name_sets(name)
        data_h = render("ZObjectKindData.h.in", includes=include_lines(header_includes),
                        constructor=kind.constructor, getters="".join(getters), setters="".join(setters),
                        **holes)
        data_cpp = render("ZObjectKindData.cpp.in", includes=include_lines(source_includes),
                          fieldNames=records._field_name_constants(faces), definitions=definitions,
                          propertyNames=records._names_list(sets["property"]),
                          carriedOverNames=records._names_list(sets["carriedOver"]),
                          schemaNames=records._names_list(sets["schema"]), **holes)
    return {
        types_path("I" + name, "h"): iface,
        types_path(name + "Data", "h"): data_h,
        types_path(name + "Data", "cpp"): data_cpp,
    }


# --- Default data -----------------------------------------------------------

def _render_defaults(schema, made, render):
    sum_type = schema.sum(CANVAS_SUM)
    parts = [default_factory(schema, kind, sum_type["typeName"]) for kind in _named(made)]
    declarations = [d for d, _ in parts]
    definitions = [d for _, d in parts]
    kinds = _named(made)
    header = render("ZObjectDefaults.h.in", sumName=CANVAS_SUM, declarations="\n".join(declarations),
                    includes=include_lines([f'"zdom2/types/{k.name}Data.h"' for k in kinds]
                                           + ['"zdom2/runtime/XFieldsData.h"', cpp_face.ENUMERATIONS_INCLUDE,
                                              "<set>", "<string>"]))
    source = render("ZObjectDefaults.cpp.in", sumName=CANVAS_SUM, definitions="".join(definitions),
                    includes=include_lines(['"zdom2/types/DataHelper.h"', '"zdom2/runtime/XTypeData.h"',
                                            '"foundation/Transform2D.h"', '"text/Text.h"', "<vector>"]))
    return {
        defaults_path(f"Default{CANVAS_SUM}Data", "h"): header,
        defaults_path(f"Default{CANVAS_SUM}Data", "cpp"): source,
    }


# --- Live classes ------------------------------------------------------------
# The live canvas objects are the sums family's live classes in shape (its
# field faces, definitions and mirror converter over LiveValue and
# LiveSum.h), with one difference: the live base is not itself an
# IZObject (each kind reaches IZObject once, through its kind interface,
# so a static_cast from IZObject to IZ<Kind> stays sound).

def _live_getters(s, faces, in_base):
    out = []
    for f in faces:
        mark = " override" if s.from_mixin(f) or not in_base else ""
        lead = "virtual " if in_base and not s.from_mixin(f) else ""
        out.append(f"    {lead}{f.result} Get{f.upper}() const{mark};\n")
        if not f.single:
            out.append(f"    {f.mutable_result} GetMutable{f.upper}() const{' override' if s.from_mixin(f) else ''};\n")
            out.append(view_free_declarations(f, mark))
    return "".join(out)


def _live_setters(faces, virtual):
    lead = "virtual " if virtual else ""
    return "".join(f"    {lead}void Set{f.upper}({_param(f.cpp) if f.single else f'const I{f.cls}&'} value);\n"
                   for f in faces)


def _styled(s):
    return bool(s.entry.get("styledByConstructor", False))


def _style_reads_id_and_classes(s):
    """Whether the style is resolved with the object's id and style classes,
    both common fields: a caller that keeps them too can have them handed
    over by the read that resolves the style."""
    return _styled(s) and s.schema.style_from_classes(s.name) and "styleClasses" in s.common and "id" in s.common


def _live_base_style(s):
    """The base's GetCalculatedStyle entry and the helper every kind calls
    with its element name: the object's style classes and id from the
    common fields, when the sum has them."""
    if not _styled(s):
        return dict(styleMembers="", styleHelper="", styleDefinitions=""), [], []
    from_classes = s.schema.style_from_classes(s.name) and "styleClasses" in s.common
    object_id = "GetId()" if "id" in s.common else '""'
    members = ("    // The resolved style under the kind's element name (the generic kind:\n"
               "    // the constructor name it holds), with the object's style classes and\n"
               "    // id, against the session's declarations as they stand now.\n"
               "    virtual shared_ptr<CalculatedStyleBlock> GetCalculatedStyle() const = 0;\n")
    helper = "    shared_ptr<CalculatedStyleBlock> StyleAs(const std::string& element) const;\n"
    if _style_reads_id_and_classes(s):
        members += ("    // The same block as a plain value, with the id and the style classes\n"
                    "    // it is resolved with handed over in `id` and `classes` (replaced),\n"
                    "    // each read once.\n"
                    "    virtual CalculatedStyleBlock CalculateStyle(\n"
                    "        std::string& id, std::vector<std::string>& classes) const = 0;\n")
        helper += ("    CalculatedStyleBlock StyleValueAs(\n"
                   "        const std::string& element, std::string& id, std::vector<std::string>& classes) const;\n")
        # The id is read before the classes, which are read as plain values
        # (no view over the array); their set is built only when the session
        # has no block for them yet.
        body = (f"    const std::string id = {object_id};\n"
                "    std::vector<std::string> classes;\n"
                "    CopyStyleClassesInto(classes);\n"
                "    return ResolveStyle(*value_.fields->session, element, classes, id);\n")
        reading = (f"\nCalculatedStyleBlock {s.name}::StyleValueAs(\n"
                   "    const std::string& element, std::string& id, std::vector<std::string>& classes) const\n{\n"
                   f"    id = {object_id};\n"
                   "    classes.clear();\n"
                   "    CopyStyleClassesInto(classes);\n"
                   "    return ResolvedStyle(*value_.fields->session, element, classes, id);\n}\n")
    elif from_classes:
        body = (f"    const std::string id = {object_id};\n"
                f"    std::vector<std::string> classes;\n"
                f"    CopyStyleClassesInto(classes);\n"
                f"    return ResolveStyle(*value_.fields->session, element, classes, id);\n")
        reading = ""
    else:
        body = (f"    return ResolveStyle(*value_.fields->session, element, {cpp_face.NO_STYLE_CLASSES}, "
                f"{object_id});\n")
        reading = ""
    definition = (f"\nshared_ptr<CalculatedStyleBlock> {s.name}::StyleAs(const std::string& element) const\n{{\n"
                  + body + "}\n" + reading)
    holes = dict(styleMembers=members, styleHelper=helper, styleDefinitions=definition)
    return holes, ['"zdom2/types/CalculatedStyleBlock.h"', "<vector>"], ['"zdom2/session/StyleResolution.h"']


def _kind_style(s, kind):
    """A kind's GetCalculatedStyle: the base's helper with its element name."""
    if not _styled(s):
        return "", ""
    element = s.schema.styled_element(kind.name)
    expression = cpp_string(element) if element else "GetName()"
    member = "    shared_ptr<CalculatedStyleBlock> GetCalculatedStyle() const override;\n"
    definition = (f"\nshared_ptr<CalculatedStyleBlock> {kind.name}::GetCalculatedStyle() const\n{{\n"
                  f"    return StyleAs({expression});\n}}\n")
    if _style_reads_id_and_classes(s):
        member += ("    CalculatedStyleBlock CalculateStyle(\n"
                   "        std::string& id, std::vector<std::string>& classes) const override;\n")
        definition += (f"\nCalculatedStyleBlock {kind.name}::CalculateStyle(\n"
                       "    std::string& id, std::vector<std::string>& classes) const\n{\n"
                       f"    return StyleValueAs({expression}, id, classes);\n}}\n")
    return member, definition


def _common_field_ranks(s, faces):
    """Where each kind's mirror files the common fields among the declared
    fields, one row per kind in tag order (the generic kind's fields have
    no fixed place), and the getters' rank arguments that read the row of
    the view's own kind."""
    rows = []
    for kind in sorted(s.kinds, key=lambda k: k.tag):
        ranks = {} if kind.generic else property_ranks(s.schema, kind.name)
        cells = ", ".join(str(ranks[f.name]) if f.name in ranks else "kNoFieldRank" for f in faces)
        rows.append(f"    {{{cells}}}, // {kind.name}\n")
    table = (f"constexpr size_t kCommonFieldRanks[][{len(faces)}] = {{\n" + "".join(rows) + "};\n")
    arguments = {f.name: f"CommonFieldRank({i})" for i, f in enumerate(faces)}
    return table, arguments


def _render_live_base(s, render):
    faces = s.common_faces
    rank_table, rank_arguments = _common_field_ranks(s, faces)
    style, style_header, style_source = _live_base_style(s)
    factories = "\n".join(f"        {{{cpp_string(k.constructor)}, &MakeLiveKind<{s.name}, {k.name}, {k.name}Data>}},"
                          for k in s.named)
    mixins = s.entry.get("mixins", [])
    header = render(
        "ZObject.h.in", bases=" : " + ", ".join("public " + m for m in mixins),
        getters=_live_getters(s, faces, True), setters=_live_setters(faces, True),
        includes=include_lines(['"zdom2/runtime/XTypePatch.h"', '"zdom2/types/LiveRecord.h"',
                                '"zdom2/types/LiveSum.h"', f'"zdom2/types/I{s.name}.h"', "<functional>",
                                "<map>", "<string>"]
                               + [f'"zdom2/types/{m}.h"' for m in mixins]
                               + [i for f in faces if not f.single for i in f.live_includes[:1]] + style_header),
        styleMembers=style["styleMembers"], styleHelper=style["styleHelper"], **s.holes)
    source = render(
        "ZObject.cpp.in", fieldNames=_field_name_constants(faces), factories=factories,
        freezeName=_freeze_name(s.entry), definitions=_live_definitions(s.name, faces, rank_arguments),
        commonFieldRanks=rank_table,
        includes=include_lines(['"zdom2/types/XConvert.h"', f'"zdom2/mirror/Mirror{s.name}.h"', "<iterator>", "<string>"]
                               + [f'"zdom2/types/{k.name}.h"' for k in s.kinds]
                               + [f'"zdom2/types/{k.name}Data.h"' for k in s.named] + sums._live_includes(faces)
                               + style_source),
        styleDefinitions=style["styleDefinitions"], **s.holes)
    return {types_path(s.name, "h"): header, types_path(s.name, "cpp"): source}


def _forwarders(s, kind):
    """The fields that I<Sum> itself declares: the live base holds their
    accessors, and the kind (the one that derives from I<Sum>) answers
    I<Sum>'s entries with them."""
    own = [f for f in s.common_faces if f.field.declared_by == s.name]
    return "".join(f"    {f.result} Get{f.upper}() const override {{ return {s.name}::Get{f.upper}(); }}\n"
                   + view_free_forwarder(f, s.name) for f in own)


def _render_live_kind(s, kind, render):
    own = s.own_faces(kind)
    mixins = kind.data.get("mixins", [])
    members, definitions = sums._name_members(s, kind, s.schema.constructor_name_accessor(s.name))
    if kind.generic:
        bases = ["I" + kind.name, s.name]
        what = "a canvas object whose kind name the schema does not know"
        x_fields_name = f"{s.generic_name}()"
    else:
        bases = mixins + [s.name, "I" + kind.name]
        what = f'the canvas kind "{kind.constructor}"'
        x_fields_name = cpp_string(kind.constructor)
    style_member, style_definition = _kind_style(s, kind)
    header = render(
        "ZObjectKind.h.in", name=kind.name, sum=s.name, what=what, tagEnum=s.holes["tagEnum"],
        bases=" : " + ", ".join("public " + b for b in bases), getters=_live_getters(s, own, False),
        setters=_live_setters(own, False), nameMembers=members, forwarders=_forwarders(s, kind),
        styleMembers=style_member,
        includes=include_lines([f'"zdom2/types/{s.name}.h"', f'"zdom2/types/I{kind.name}.h"', "<string>"]
                               + [f'"zdom2/types/{m}.h"' for m in mixins]
                               + [i for f in own if not f.single for i in f.live_includes[:1]]))
    source = render(
        "ZObjectKind.cpp.in", name=kind.name, sum=s.name, tagEnum=s.holes["tagEnum"],
        fieldNames=_field_name_constants(own), xFieldsName=x_fields_name,
        definitions=_live_definitions(kind.name, own, property_ranks(s.schema, kind.name)), applyPatchText=kind.data["applyPatchText"],
        nameDefinitions=definitions, styleDefinitions=style_definition,
        includes=include_lines(['"zdom2/types/XConvert.h"', "<stdexcept>", "<string>"] + sums._live_includes(own)))
    return {types_path(kind.name, "h"): header, types_path(kind.name, "cpp"): source}


def _render_live(schema, render):
    s = sums._Sum(schema, CANVAS_SUM)
    files = _render_live_base(s, render)
    for kind in s.kinds:
        files.update(_render_live_kind(s, kind, render))
    files.update(sums._render_mirror(s, render))
    return files


def render(schema, render_template, options):
    made = made_kinds(schema, options)
    if not made:
        return {}
    files = _render_base(schema, made, render_template)
    for kind in made:
        files.update(_render_kind(schema, kind, render_template))
    files.update(_render_defaults(schema, made, render_template))
    if _live(schema, options):
        files.update(_render_live(schema, render_template))
    return files
