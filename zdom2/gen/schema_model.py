"""The document schema as the generator sees it.

Loads a schema file (JSON), checks it and answers the questions the emitters
ask: the enumerations, the record types, the sum types with their kinds, the
mixins, and the containers (Array<T> and Maybe<T>) that the fields use.

Type expressions of fields:
  primitive keywords  bool int double string ref token text color rectangle
                      transform2d point selector
  an enumeration      its name, e.g. "FillType"
  a record or a sum   its type name, e.g. "FontFace", "BackgroundLayer"
  containers          "Array<T>" and "Maybe<T>" over any of the above
                      (containers do not nest)

Top-level keys:
  enumerations        list of {name, constantsKeepText, values: [{text, constant}]}
  defaultFieldTables  the generic default-field tables
  records             list of {name, fields: [...], ...}
  sums                list of {name, commonFields: [...],
                               kinds: [{name, constructor, fields: [...], ...}], ...}
  mixins              list of {name, fields: [...], ...}
  overrides           list of entries that record where a type breaks the pattern

Every field is an object with at least {name, type}; the emitters read the
other keys they need. Field lists keep schema order (never sorted).
Python 3 standard library only.
"""

import json
import re

# Keyword -> (name suffix of the container classes, XTypeTag name).
PRIMITIVES = {
    "bool": ("Bool", "BOOL"),
    "int": ("Int", "INT"),
    "double": ("Double", "DOUBLE"),
    "string": ("String", "STRING"),
    "ref": ("Ref", "REF"),
    "token": ("Token", "TOKEN"),
    "text": ("Text", "TEXT"),
    "color": ("Color", "COLOR"),
    "rectangle": ("Rectangle", "RECTANGLE"),
    "transform2d": ("Transform2D", "TRANSFORM2D"),
    "point": ("Point", "POINT"),
    "selector": ("SimpleSelector", "SIMPLESELECTOR"),
}

_CONTAINER = re.compile(r"^(Array|Maybe)<([A-Za-z0-9_]+)>$")


class SchemaError(ValueError):
    pass


class TypeRef:
    """A parsed field type: an element type, possibly inside a container."""

    def __init__(self, container, element, category):
        self.container = container  # None, "Array" or "Maybe"
        self.element = element      # keyword, enumeration, record or sum name
        self.category = category    # "primitive", "enum", "record" or "sum"

    @property
    def element_suffix(self):
        """The element's part of class names: "Token", "FillType", "FontFace"."""
        if self.category == "primitive":
            return PRIMITIVES[self.element][0]
        return self.element

    @property
    def container_class(self):
        """"ArrayFontFace", "MaybeString"; None for a plain element."""
        return None if self.container is None else self.container + self.element_suffix

    def __repr__(self):
        inner = self.element if self.container is None else f"{self.container}<{self.element}>"
        return f"TypeRef({inner}, {self.category})"


class Container:
    """One container class the schema needs, with every field that uses it."""

    def __init__(self, type_ref):
        self.kind = type_ref.container          # "Array" or "Maybe"
        self.name = type_ref.container_class    # "ArrayFontFace"
        self.element = type_ref.element         # keyword or type name
        self.element_suffix = type_ref.element_suffix
        self.category = type_ref.category
        self.users = []                         # [(owner name, field name)]

    @property
    def tag(self):
        """XTypeTag name of a primitive element, "ENUM" for an enumeration."""
        if self.category == "primitive":
            return PRIMITIVES[self.element][1]
        if self.category == "enum":
            return "ENUM"
        return None


class Schema:
    def __init__(self, data):
        self.data = data
        self.enumerations = data.get("enumerations", [])
        self.records = data.get("records", [])
        self.sums = data.get("sums", [])
        self.mixins = data.get("mixins", [])
        self.overrides = data.get("overrides", [])
        self.enumeration_names = [e["name"] for e in self.enumerations]
        self.record_names = [r["name"] for r in self.records]
        self.sum_names = [s["name"] for s in self.sums]
        self._check_names()

    def _check_names(self):
        seen = set()
        for name in self.enumeration_names + self.record_names + self.sum_names + [m["name"] for m in self.mixins]:
            if name in seen:
                raise SchemaError(f"type name {name} is declared twice")
            if name in PRIMITIVES:
                raise SchemaError(f"type name {name} is a primitive keyword")
            seen.add(name)

    def parse_type(self, text, where):
        match = _CONTAINER.match(text)
        container, element = (match.group(1), match.group(2)) if match else (None, text)
        if "<" in element or ">" in element:
            raise SchemaError(f"{where}: cannot read type {text!r}")
        if element in PRIMITIVES:
            category = "primitive"
        elif element in self.enumeration_names:
            category = "enum"
        elif element in self.record_names:
            category = "record"
        elif element in self.sum_names:
            category = "sum"
        else:
            raise SchemaError(f"{where}: unknown type {element!r}")
        return TypeRef(container, element, category)

    def field_lists(self):
        """Every (owner name, field list) of the schema, in file order."""
        for mixin in self.mixins:
            yield mixin["name"], mixin.get("fields", [])
        for record in self.records:
            yield record["name"], record.get("fields", [])
        for sum_type in self.sums:
            yield sum_type["name"], sum_type.get("commonFields", [])
            for kind in sum_type.get("kinds", []):
                yield kind["name"], kind.get("fields", [])

    def fields(self):
        """Every (owner name, field, parsed type), checking names as it goes."""
        for owner, fields in self.field_lists():
            names = [f["name"] for f in fields]
            if len(set(names)) != len(names):
                raise SchemaError(f"{owner} declares a field twice")
            for field in fields:
                yield owner, field, self.parse_type(field["type"], f"{owner}.{field['name']}")

    def containers(self):
        """The container classes the fields use, sorted by class name."""
        found = {}
        for owner, field, type_ref in self.fields():
            if type_ref.container is None:
                continue
            container = found.setdefault(type_ref.container_class, Container(type_ref))
            container.users.append((owner, field["name"]))
        return [found[name] for name in sorted(found)]


def load(path):
    with open(path, encoding="utf-8") as f:
        schema = Schema(json.load(f))
    # Parse every field once so that a bad type fails the build here.
    for _ in schema.fields():
        pass
    return schema
