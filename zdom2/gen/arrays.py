"""The array family: for each Array<E> of the schema, the interface
IArray<E>, the live view Array<E>, the data value Array<E>Data and the
whole-array mirror MirrorArray<E>, one header and one source per class.

Records and sums share one set of templates (they differ in how an element
object is made); primitives have their own. Python 3 standard library only.
"""

import cpp_face


# Primitive keywords whose conversions (XConvert::ToX<E>, FromX<E>) exist.
PRIMITIVE_ELEMENTS = ("token", "ref", "point")

def check(container):
    if container.category in ("record", "sum"):
        return
    if container.category == "primitive" and container.element in PRIMITIVE_ELEMENTS:
        return
    raise ValueError(f"{container.name}: arrays of {container.element} are not supported "
                     f"(primitive elements: {', '.join(PRIMITIVE_ELEMENTS)}; records and sums)")


def outputs(container):
    return cpp_face.container_files(container.name)


def _element_mirror_call(name, element):
    """The whole-array mirror of an array of records or sums; a data array
    of sums has its elements mirrored from their stored values where the
    sum's mirror can (MirrorSumArray)."""
    if element.category == "sum":
        return (f"MirrorSumArray<{element.interface}, {name}Data>(session, t, value, {element.mirror}, "
                f"&{element.mirror}FromData)")
    return f"MirrorArray<{element.interface}>(session, t, value, {element.mirror})"


def render(container, element, render_template):
    name = container.name
    paths = dict(zip(("iface_h", "live_h", "live_cpp", "data_h", "data_cpp", "mirror_h", "mirror_cpp"),
                     outputs(container)))
    if element.category == "primitive":
        holes = dict(className=name, elementName=element.name, value=element.cpp, suffix=element.suffix,
                     valueIncludes=cpp_face.include_lines(element.value_includes))
        return {
            paths["iface_h"]: render_template("IArrayPrimitive.h.in", **holes),
            paths["live_h"]: render_template("ArrayPrimitive.h.in", **holes),
            paths["live_cpp"]: render_template("ArrayPrimitive.cpp.in", **holes),
            paths["data_h"]: render_template("ArrayPrimitiveData.h.in", **holes),
            paths["data_cpp"]: render_template("ArrayPrimitiveData.cpp.in", **holes),
            paths["mirror_h"]: render_template("MirrorArray.h.in", elementType=element.cpp, **holes),
            paths["mirror_cpp"]: render_template("MirrorArray.cpp.in",
                                                 mirrorCall=f"MirrorPrimitiveArray<{element.cpp}, {name}Data>("
                                                            f"session, t, value, Mirror{element.suffix}, "
                                                            f"&XConvert::FromX{element.suffix})",
                                                 elementMirrorInclude='"zdom2/mirror/MirrorLeaf.h"\n'
                                                                      f'#include "zdom2/types/{name}Data.h"\n'
                                                                      '#include "zdom2/types/XConvert.h"', **holes),
        }
    holes = dict(
        className=name, elementName=element.name, element=element.live, interface=element.interface,
        data=element.data, patch=element.patch, elementMirror=element.mirror,
        liveInclude=element.live_include, dataInclude=element.data_include,
        readElement=element.live_as_interface(
            element.live_element("time", f"ReadOnlyElementFields<{element.patch}>(index)")),
        mutableElement=element.live_element("time", f"EditableElementFields<{element.patch}>(index)"),
        createElement=element.live_as_interface(element.live_element("time", "fields")),
        readData=element.data_as_interface("ElementData(index)", "onChange"),
    )
    return {
        paths["iface_h"]: render_template("IArray.h.in", **holes),
        paths["live_h"]: render_template("Array.h.in", **holes),
        paths["live_cpp"]: render_template("Array.cpp.in", elementMirrorInclude=element.mirror_include, **holes),
        paths["data_h"]: render_template("ArrayData.h.in", **holes),
        paths["data_cpp"]: render_template("ArrayData.cpp.in", **holes),
        paths["mirror_h"]: render_template("MirrorArray.h.in", elementType=element.interface,
                                           valueIncludes="", **holes),
        paths["mirror_cpp"]: render_template("MirrorArray.cpp.in", mirrorCall=_element_mirror_call(name, element),
                                             elementMirrorInclude=element.mirror_include
                                             + (f'\n#include "zdom2/types/{name}Data.h"'
                                                if element.category == "sum" else ""), **holes),
    }
