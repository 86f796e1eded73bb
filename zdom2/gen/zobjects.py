"""The zobjects family: the canvas objects (the sum whose kinds this family
makes, CANVAS_SUM) as data. It writes

  the sum's interface I<Sum> with the kind tag enumeration, one interface
  per kind (I<Kind>, the generic kind's with GetName);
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
                 typeName=schema.sum(sum_name)["typeName"])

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


def render(schema, render_template, options):
    made = made_kinds(schema, options)
    if not made:
        return {}
    files = _render_base(schema, made, render_template)
    for kind in made:
        files.update(_render_kind(schema, kind, render_template))
    files.update(_render_defaults(schema, made, render_template))
    return files
