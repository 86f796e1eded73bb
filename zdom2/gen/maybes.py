"""The optional-value family: for each Maybe<E> of the schema, the interface
IMaybe<E>, the live view Maybe<E>, the data value Maybe<E>Data and the
mirror converter MirrorMaybe<E>, one header and one source per class.

The engines are hand-written (zdom2/types/LiveMaybe.h, DataMaybe.h,
zdom2/mirror/MirrorMaybe.h); a generated class names its element and says
how the element is read, made and mirrored. Primitives and enumerations
share one set of templates, records and sums another (they differ only in
how an element object is made, as for arrays). Python 3 standard library
only.
"""

import cpp_face


# Element categories this family renders.
CATEGORIES = ("primitive", "enum", "record", "sum")

# Primitive keyword -> the XConvert check, leaf data class and leaf mirror
# are named after the element's suffix ("String": CheckXString, XStringData,
# MirrorString), except where this table says.
DESCRIPTIONS = {
    "ref": "object reference (the referenced object's id)",
    "transform2d": "transform",
    "color": "colour",
}


def check(container):
    if container.category not in CATEGORIES:
        raise ValueError(f"{container.name}: no optional form for a {container.category} element")


def outputs(container):
    return cpp_face.container_files(container.name)


def _value_holes(container, element):
    """How a primitive or enumeration element is read, made and mirrored."""
    if element.category == "enum":
        enum = element.name
        return dict(
            value=enum, elementName=f"{enum} value",
            valueIncludes=cpp_face.include_lines([cpp_face.ENUMERATIONS_INCLUDE]),
            readRecord=f"{enum}::FromString(XConvert::CheckRecordXEnum(record).value)",
            readValue=f"{enum}::FromString(XConvert::CheckXEnum(value).GetValue())",
            newElementData=f'new XEnumData("{enum}", value.ToString())',
            elementMirror=f"Mirror{enum}")
    suffix = element.suffix
    return dict(
        value=element.cpp, elementName=DESCRIPTIONS.get(element.keyword, element.keyword),
        valueIncludes=cpp_face.include_lines(element.value_includes),
        readRecord=f"XConvert::CheckX{suffix}(record).value",
        readValue=f"XConvert::CheckX{suffix}(value).GetValue()",
        newElementData=f"new X{suffix}Data(value)",
        elementMirror=f"Mirror{suffix}")


def render(container, element, render_template):
    name = container.name
    paths = dict(zip(("iface_h", "live_h", "live_cpp", "data_h", "data_cpp", "mirror_h", "mirror_cpp"),
                     outputs(container)))
    if element.category in ("primitive", "enum"):
        holes = dict(_value_holes(container, element), className=name)
        return {
            paths["iface_h"]: render_template("IMaybe.h.in", fromJust=holes["value"],
                                              fromJustComment="A copy of the element's value.", **holes),
            paths["live_h"]: render_template("MaybePrimitive.h.in", **holes),
            paths["live_cpp"]: render_template("MaybePrimitive.cpp.in", **holes),
            paths["data_h"]: render_template("MaybePrimitiveData.h.in", **holes),
            paths["data_cpp"]: render_template("MaybePrimitiveData.cpp.in", **holes),
            paths["mirror_h"]: render_template("MirrorMaybe.h.in", **holes),
            paths["mirror_cpp"]: render_template("MirrorMaybe.cpp.in", elementType=holes["value"],
                                                 elementMirrorInclude='"zdom2/mirror/MirrorLeaf.h"', **holes),
        }
    holes = dict(
        className=name, elementName=element.name, element=element.live, interface=element.interface,
        data=element.data, patch=element.patch, elementMirror=element.mirror,
        liveInclude=element.live_include, dataInclude=element.data_include,
        createElement=element.live_element("time", "fields"),
        toInterface=element.live_as_interface("view"),
        readData=element.data_as_interface("value", "hook"),
    )
    return {
        paths["iface_h"]: render_template("IMaybe.h.in", fromJust=f"shared_ptr<{element.interface}>",
                                          fromJustComment="A new view of the element.",
                                          valueIncludes=cpp_face.include_lines(
                                              ['"zdom2/runtime/SharedPtr.h"', element.live_include]),
                                          **holes),
        paths["live_h"]: render_template("Maybe.h.in", **holes),
        paths["live_cpp"]: render_template("Maybe.cpp.in", **holes),
        paths["data_h"]: render_template("MaybeData.h.in", **holes),
        paths["data_cpp"]: render_template("MaybeData.cpp.in", **holes),
        paths["mirror_h"]: render_template("MirrorMaybe.h.in", **holes),
        paths["mirror_cpp"]: render_template("MirrorMaybe.cpp.in", elementType=element.interface,
                                             elementMirrorInclude=element.mirror_include, **holes),
    }
