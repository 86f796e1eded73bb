"""The C++ face that every family of the generator shares: the C++ types of
the primitive keywords, the classes a record or sum element is known by, the
output paths, include lines and the renderer that fills a template and adds
the generated-file note.

A leaf module: it imports no other module of the generator, so the families
import it instead of each other. Python 3 standard library only.
"""

import os
from string import Template


class PrimitiveType:
    """The C++ face of one primitive keyword."""

    def __init__(self, cpp, includes, suffix):
        self.cpp = cpp                   # the value type
        self.includes = includes         # headers the value type needs
        self.suffix = suffix             # "Token": XTokenRecord, XTokenData, MirrorToken, XConvert::CheckXToken


PRIMITIVE_TYPES = {
    "bool": PrimitiveType("bool", [], "Bool"),
    "int": PrimitiveType("int", [], "Int"),
    "double": PrimitiveType("double", [], "Double"),
    "string": PrimitiveType("std::string", ["<string>"], "String"),
    "ref": PrimitiveType("std::string", ["<string>"], "Ref"),
    "token": PrimitiveType("std::string", ["<string>"], "Token"),
    "text": PrimitiveType("zavra::Text", ['"text/Text.h"'], "Text"),
    "color": PrimitiveType("zavra::Color", ['"foundation/Color.h"'], "Color"),
    "rectangle": PrimitiveType("zavra::Rectangle", ['"foundation/Rectangle.h"'], "Rectangle"),
    "transform2d": PrimitiveType("zavra::Transform2D", ['"foundation/Transform2D.h"'], "Transform2D"),
    "point": PrimitiveType("glm::dvec2", ["<glm/vec2.hpp>"], "Point"),
    "selector": PrimitiveType("SimpleSelector", ['"zdom2/types/SimpleSelector.h"'], "SimpleSelector"),
}

ENUMERATIONS_INCLUDE = '"zdom2/session/SchemaEnumerations.h"'

# The class set of a styled type that resolves without its style classes.
# Spelled out: a bare {} also fits ResolveStyle's overload that takes the
# styleClasses array, and clang calls the two ambiguous.
NO_STYLE_CLASSES = "std::set<std::string>()"


class Includes:
    """Where the element types' own classes are declared. Each pattern holds
    {type}, the element type's name."""

    def __init__(self, live, data, mirror):
        self.live = live
        self.data = data
        self.mirror = mirror

    def of(self, pattern, name):
        return '"' + pattern.format(type=name) + '"'


DEFAULT_INCLUDES = Includes(live="zdom2/types/{type}.h", data="zdom2/types/{type}Data.h",
                            mirror="zdom2/mirror/Mirror{type}.h")

# How an element object of a record or sum is made: over a live element
# context (time, fields) or over a generic value and a hook (value, hook).
LIVE_ELEMENT = {
    "record": "zdom2::make_shared<{live}>({time}, {fields})",
    "sum": "{live}::Create({time}, {fields})",
}
LIVE_AS_INTERFACE = {
    "record": "{view}",
    "sum": "{live}::{to_interface}({view})",
}
DATA_AS_INTERFACE = {
    "record": "zdom2::make_shared<{data}>({value}, {hook})",
    "sum": "{data}::{to_interface}({data}::Create({value}, {hook}))",
}


class Element:
    """The element of a container as C++ sees it: its value type for a
    primitive, its classes for a record or sum."""

    def __init__(self, container, schema, includes):
        self.category = container.category
        self.name = container.element_suffix          # "Token", "Gadget"
        if self.category == "primitive":
            primitive = PRIMITIVE_TYPES[container.element]
            self.keyword = container.element
            self.cpp = primitive.cpp
            self.value_includes = primitive.includes
            self.suffix = primitive.suffix
        elif self.category in ("record", "sum"):
            self.interface = "I" + self.name
            self.live = self.name
            self.data = self.name + "Data"
            self.patch = self.name + "Patch"
            self.mirror = "Mirror" + self.name
            self.live_include = includes.of(includes.live, self.name)
            self.data_include = includes.of(includes.data, self.name)
            self.mirror_include = includes.of(includes.mirror, self.name)
            # The conversion of a live or data object of a sum to its
            # interface (the canvas objects name their own).
            self.to_interface = (schema.interface_conversion(self.name) if self.category == "sum"
                                 else "ToInterfacePtr")
        else:
            self.cpp = self.name

    def live_element(self, time, fields):
        return LIVE_ELEMENT[self.category].format(live=self.live, time=time, fields=fields)

    def live_as_interface(self, view):
        return LIVE_AS_INTERFACE[self.category].format(live=self.live, to_interface=self.to_interface, view=view)

    def data_as_interface(self, value, hook):
        return DATA_AS_INTERFACE[self.category].format(data=self.data, to_interface=self.to_interface,
                                                       value=value, hook=hook)


def types_path(class_name, extension):
    return f"zdom2/types/{class_name}.{extension}"


def mirror_path(class_name, extension):
    return f"zdom2/mirror/{class_name}.{extension}"


def container_files(name):
    """The files of one container class: interface, live view, data value
    and mirror converter, each a header and (but the interface) a source."""
    return [
        types_path("I" + name, "h"),
        types_path(name, "h"),
        types_path(name, "cpp"),
        types_path(name + "Data", "h"),
        types_path(name + "Data", "cpp"),
        mirror_path("Mirror" + name, "h"),
        mirror_path("Mirror" + name, "cpp"),
    ]


def session_path(file_name):
    return f"zdom2/session/{file_name}"


def include_lines(headers):
    """#include lines, project headers first, each once, in a stable order."""
    unique = sorted(set(headers), key=lambda h: (h.startswith("<"), h))
    return "\n".join(f"#include {h}" for h in unique)


def cpp_string(text):
    """A C++ string literal of text."""
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    return '"' + escaped + '"'


def upper_first(name):
    """"layerType" -> "LayerType": the part of accessor names after Get/Set."""
    return name[:1].upper() + name[1:]


class Renderer:
    """Fills the family templates; every file starts with the generated-file
    note (the hole ${note})."""

    NOTE = "// Generated from the document schema by zdom2/gen; do not edit.\n"

    def __init__(self, templates_dir):
        self.templates_dir = templates_dir
        self.cache = {}

    def template(self, template_name):
        if template_name not in self.cache:
            with open(os.path.join(self.templates_dir, template_name), encoding="utf-8") as f:
                self.cache[template_name] = Template(f.read())
        return self.cache[template_name]

    def __call__(self, template_name, **holes):
        return self.template(template_name).substitute(note=self.NOTE, **holes)


def write_if_changed(path, text):
    """Leaves an unchanged file alone, so the build does not redo its users."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
