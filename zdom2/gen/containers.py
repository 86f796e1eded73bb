"""The container family of the generator: the array and maybe classes of the
element types that the schema's fields use, in their live and data forms.

This module holds what the families share (the C++ face of each element
type, the naming of outputs, the choice of element categories) and
dispatches each container to its family module, which renders the files.
A family module offers:

  PATTERNS                           glob patterns of its files
  check(container)                   refuses (ValueError) an element it
                                     cannot render, rather than leave the
                                     container out
  outputs(container)                 -> relative paths it writes
  render(container, element, render) -> {relative path: text}

Python 3 standard library only.
"""

import glob
import os
from string import Template

import arrays
import maybes

# Container kind of the schema ("Array", "Maybe") -> family module. A new
# family is one import and one entry here.
FAMILIES = {
    "Array": arrays,
    "Maybe": maybes,
}

CATEGORIES = ("primitive", "enum", "record", "sum")

# Element categories the library compiles: the typed record and sum classes
# the other categories need come with their own subsystems.
LIBRARY_CATEGORIES = ("primitive", "enum")


class PrimitiveType:
    """The C++ face of one primitive keyword."""

    def __init__(self, cpp, includes, suffix):
        self.cpp = cpp                   # the value type
        self.includes = includes         # headers the value type needs
        self.suffix = suffix             # "Token": XTokenRecord, XTokenData, MirrorToken, XConvert::ToXToken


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


class Element:
    """The element of a container as C++ sees it."""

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
            # The sum types' conversion of a live or data object to its
            # interface; a sum that names its own (the canvas objects'
            # AsIZObjectPtr) says so in an "interfaceConversion" override.
            named = schema.overrides_for(self.name, "interfaceConversion")
            self.to_interface = named[0]["value"] if named else "ToInterfacePtr"
        else:
            self.cpp = self.name


def types_path(class_name, extension):
    return f"zdom2/types/{class_name}.{extension}"


def mirror_path(class_name, extension):
    return f"zdom2/mirror/{class_name}.{extension}"


def include_lines(headers):
    """#include lines, project headers first, each once, in a stable order."""
    unique = sorted(set(headers), key=lambda h: (h.startswith("<"), h))
    return "\n".join(f"#include {h}" for h in unique)


class Renderer:
    """Fills the family templates; every file starts with the generated-file
    note."""

    NOTE = "// Generated from the document schema by zdom2/gen; do not edit.\n"

    def __init__(self, templates_dir):
        self.templates_dir = templates_dir
        self.cache = {}

    def __call__(self, template_name, **holes):
        if template_name not in self.cache:
            with open(os.path.join(self.templates_dir, template_name), encoding="utf-8") as f:
                self.cache[template_name] = Template(f.read())
        return self.cache[template_name].substitute(note=self.NOTE, **holes)


def parse_categories(text):
    chosen = [c.strip() for c in text.split(",") if c.strip()]
    for c in chosen:
        if c not in CATEGORIES:
            raise ValueError(f"unknown element category {c!r} (known: {', '.join(CATEGORIES)})")
    return chosen


def selected(schema, categories, skip=()):
    """The containers of the schema whose element category is chosen, less
    those named in skip, each with its family."""
    chosen = []
    for container in schema.containers():
        if container.category not in categories or container.name in skip:
            continue
        family = FAMILIES.get(container.kind)
        if family is None:
            continue
        family.check(container)
        chosen.append((container, family))
    return chosen


def outputs(schema, categories, skip=()):
    paths = []
    for container, family in selected(schema, categories, skip):
        paths.extend(family.outputs(container))
    return paths


def render(schema, templates_dir, categories, includes=DEFAULT_INCLUDES, skip=()):
    renderer = Renderer(templates_dir)
    files = {}
    for container, family in selected(schema, categories, skip):
        element = Element(container, schema, includes)
        files.update(family.render(container, element, renderer))
    return files


def stale_files(output_dir, written):
    """Files of the container families under output_dir that this run did
    not write: left over from an earlier schema or category choice, a stale
    header could shadow the one that should be found."""
    stale = []
    for family in FAMILIES.values():
        for pattern in family.PATTERNS:
            for path in glob.glob(os.path.join(output_dir, pattern)):
                if os.path.relpath(path, output_dir).replace(os.sep, "/") not in written:
                    stale.append(path)
    return sorted(stale)
