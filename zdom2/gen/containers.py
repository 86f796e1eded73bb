"""The containers family: the array and maybe classes of the element types
that the schema's fields use, in their live and data forms.

Each container goes to its kind's module (arrays.py, maybes.py), which
renders its files. A kind module offers:

  check(container)                   refuses (ValueError) an element it
                                     cannot render, rather than leave the
                                     container out
  outputs(container)                 -> relative paths it writes
  render(container, element, render) -> {relative path: text}

Python 3 standard library only.
"""

import arrays
import cpp_face
import maybes

# Container kind of the schema ("Array", "Maybe") -> its module. A new kind
# is one import and one entry here.
KINDS = {
    "Array": arrays,
    "Maybe": maybes,
}

CATEGORIES = ("primitive", "enum", "record", "sum")



def parse_categories(text):
    chosen = [c.strip() for c in text.split(",") if c.strip()]
    for c in chosen:
        if c not in CATEGORIES:
            raise ValueError(f"unknown element category {c!r} (known: {', '.join(CATEGORIES)})")
    return chosen


def selected(schema, categories, skip=(), element_classes=None):
    """The containers of the schema whose element category is chosen, less
    those named in skip, each with its kind module. With element_classes
    (a set of type names), a container of records or sums is made only when
    its element is in it: its classes exist."""
    chosen = []
    for container in schema.containers():
        if container.category not in categories or container.name in skip:
            continue
        if (element_classes is not None and container.category in ("record", "sum")
                and container.element not in element_classes):
            continue
        kind = KINDS.get(container.kind)
        if kind is None:
            continue
        kind.check(container)
        chosen.append((container, kind))
    return chosen


def _chosen(schema, options):
    return selected(schema, options.categories, options.skip, options.element_classes)


def outputs(schema, options):
    paths = []
    for container, kind in _chosen(schema, options):
        paths.extend(kind.outputs(container))
    return paths


def render(schema, render_template, options):
    files = {}
    for container, kind in _chosen(schema, options):
        element = cpp_face.Element(container, schema, options.includes)
        files.update(kind.render(container, element, render_template))
    return files
