"""The document schema as the generator sees it.

Loads a schema file (JSON), has schema_checker check it and answers the
questions the families of the generator ask: the enumerations, the record types, the sum types with their kinds, the
mixins, the fields of every concrete type in schema order with their defaults,
the name sets, the pattern breaks ("overrides") and the containers
(Array<T> and Maybe<T>) that the fields use.

zdom2/schema/README.md describes every key of the file. Python 3 standard
library only.

Type expressions of fields:
  primitive keywords  bool int double string ref token text color rectangle
                      transform2d point selector
  an enumeration      its name, e.g. "FillType"
  a record or a sum   its type name, e.g. "FontFace", "BackgroundLayer"
  containers          "Array<T>" and "Maybe<T>" over any of the above
                      (containers do not nest)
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

NAME_SETS = ("property", "carriedOver", "schema")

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

    @property
    def is_single_value(self):
        """A plain primitive or enumeration: read by value, no mutable getter."""
        return self.container is None and self.category in ("primitive", "enum")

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
        self.users = []                         # [(declaring owner, field name)]

    @property
    def tag(self):
        """XTypeTag name of a primitive element, "ENUM" for an enumeration."""
        if self.category == "primitive":
            return PRIMITIVES[self.element][1]
        if self.category == "enum":
            return "ENUM"
        return None


class Field:
    """A field of one concrete record or kind, with its settings resolved."""

    def __init__(self, name, type_ref, declared_by, phantom, mandatory, default,
                 default_in, remap_ids):
        self.name = name
        self.type = type_ref
        self.declared_by = declared_by  # the record, sum, kind or mixin name
        self.phantom = phantom          # True: read from "xFields" in a document
        self.mandatory = mandatory      # True: an argument of the default factory
        self.default = default          # JSON form; None when mandatory
        self.default_in = default_in    # "present", "phantom" or None
        self.remap_ids = remap_ids      # ids that a copy with new ids remaps

    def __repr__(self):
        return f"Field({self.name}, {self.type!r}, from {self.declared_by})"


class Kind:
    """One kind of a sum type, in tag order."""

    def __init__(self, sum_type, tag, data):
        self.sum = sum_type
        self.tag = tag
        self.data = data
        self.name = data["name"]
        self.constructor = data.get("constructor")
        self.generic = bool(data.get("generic", False))


class Schema:
    def __init__(self, data):
        self.data = data
        self.enumerations = data.get("enumerations", [])
        self.records = data.get("records", [])
        self.sums = data.get("sums", [])
        self.mixins = data.get("mixins", [])
        self.overrides = data.get("overrides", [])
        self.default_field_tables = data.get("defaultFieldTables", {})
        self.enumeration_names = [e["name"] for e in self.enumerations]
        self.record_names = [r["name"] for r in self.records]
        self.sum_names = [s["name"] for s in self.sums]
        self._mixins = {m["name"]: m for m in self.mixins}
        self._records = {r["name"]: r for r in self.records}
        self._sums = {s["name"]: s for s in self.sums}
        self._kinds = {}
        for sum_type in self.sums:
            for tag, kind in enumerate(sum_type.get("kinds", [])):
                self._kinds[kind["name"]] = Kind(sum_type, tag, kind)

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

    # --- Concrete types -------------------------------------------------

    def mixin(self, name):
        return self._mixins[name]

    def record(self, name):
        return self._records[name]

    def sum(self, name):
        return self._sums[name]

    def kinds(self, sum_name):
        """The kinds of a sum type in tag order (the generic kind last)."""
        return [self._kinds[k["name"]] for k in self._sums[sum_name].get("kinds", [])]

    def kind(self, name):
        return self._kinds[name]

    def concrete_types(self):
        """Every record name and every kind class name, in file order."""
        names = list(self.record_names)
        for sum_type in self.sums:
            names.extend(k["name"] for k in sum_type.get("kinds", []))
        return names

    def mixin_closure(self, names, where):
        """The mixins named and their bases, bases first, each once."""
        order = []

        def visit(name, path):
            if name not in self._mixins:
                raise SchemaError(f"{where}: unknown mixin {name!r}")
            if name in path:
                raise SchemaError(f"{where}: mixin {name} is its own base")
            for base in self._mixins[name].get("bases", []):
                visit(base, path + (name,))
            if name not in order:
                order.append(name)

        for name in names:
            visit(name, ())
        return order

    def type_mixins(self, owner):
        """The mixins of a record or kind and their bases, bases first: a
        kind's are its sum's followed by its own."""
        if owner in self._records:
            return self.mixin_closure(self._records[owner].get("mixins", []), owner)
        kind = self._kinds[owner]
        return self.mixin_closure(kind.sum.get("mixins", []) + kind.data.get("mixins", []), owner)

    def _entry(self, owner):
        """The file entry of a record or kind, by class name."""
        if owner in self._records:
            return self._records[owner]
        if owner in self._kinds:
            return self._kinds[owner].data
        raise SchemaError(f"{owner!r} is neither a record nor a sum kind")

    def _declarations(self, owner):
        """[(declaring name, field dict)] of a record or kind, unordered."""
        if owner in self._records:
            record = self._records[owner]
            sources = [(m, self._mixins[m].get("fields", []))
                       for m in self.mixin_closure(record.get("mixins", []), owner)]
            sources.append((owner, record.get("fields", [])))
        elif owner in self._kinds:
            kind = self._kinds[owner]
            sum_type = kind.sum
            mixins = self.mixin_closure(sum_type.get("mixins", []) + kind.data.get("mixins", []), owner)
            sources = [(m, self._mixins[m].get("fields", [])) for m in mixins]
            sources.append((sum_type["name"], sum_type.get("commonFields", [])))
            sources.append((owner, kind.data.get("fields", [])))
        else:
            raise SchemaError(f"{owner!r} is neither a record nor a sum kind")
        declared = {}
        result = []
        for source, fields in sources:
            for field in fields:
                if field["name"] in declared:
                    raise SchemaError(
                        f"{owner}: field {field['name']} is declared by both "
                        f"{declared[field['name']]} and {source}")
                declared[field["name"]] = source
                result.append((source, field))
        return result

    def common_field_names(self, sum_name):
        """The fields every kind of a sum has (its mixins' and its own)."""
        sum_type = self._sums[sum_name]
        names = []
        for mixin in self.mixin_closure(sum_type.get("mixins", []), sum_name):
            names.extend(f["name"] for f in self._mixins[mixin].get("fields", []))
        names.extend(f["name"] for f in sum_type.get("commonFields", []))
        return names

    def resolved_fields(self, owner):
        """The fields of a record or kind in schema order, settings applied."""
        entry = self._entry(owner)
        by_name = {f["name"]: (source, f) for source, f in self._declarations(owner)}
        order = entry.get("fieldOrder")
        if order is None:
            raise SchemaError(f"{owner}: no fieldOrder")
        if sorted(order) != sorted(by_name) or len(set(order)) != len(order):
            raise SchemaError(
                f"{owner}: fieldOrder {order} is not its fields {sorted(by_name)} each once")
        settings = entry.get("fieldSettings", {})
        placement = {(o["field"]): o["value"] for o in self.overrides_for(owner, aspect="defaultIn")}
        result = []
        for name in order:
            source, field = by_name[name]
            merged = dict(field)
            merged.update(settings.get(name, {}))
            phantom = bool(merged.get("phantom", False))
            mandatory = bool(merged.get("mandatory", False))
            default = merged.get("default")
            has_default = "default" in merged
            default_in = None
            if has_default:
                default_in = placement.get(name, "phantom" if phantom else "present")
            result.append(Field(
                name, self.parse_type(field["type"], f"{owner}.{name}"), source, phantom,
                mandatory, default if has_default else None, default_in,
                bool(merged.get("remapIds", False))))
        return result

    def mixin_fields(self, name):
        """A mixin's own fields as declared (the settings of a type that uses
        the mixin do not apply)."""
        result = []
        for field in self._mixins[name].get("fields", []):
            has_default = "default" in field
            phantom = bool(field.get("phantom", False))
            result.append(Field(
                field["name"], self.parse_type(field["type"], f"{name}.{field['name']}"), name, phantom,
                bool(field.get("mandatory", False)), field.get("default"),
                ("phantom" if phantom else "present") if has_default else None,
                bool(field.get("remapIds", False))))
        return result

    def name_sets(self, owner):
        """{"property", "carriedOver", "schema"} of a record or named kind.

        The rule: vanilla fields are the properties, phantom fields the
        carried-over names, all fields the schema names. A "nameSets" override
        replaces it. Generic kinds have no sets: None.
        """
        if owner in self._kinds and self._kinds[owner].generic:
            return None
        for override in self.overrides_for(owner, aspect="nameSets"):
            return {k: list(override["value"][k]) for k in NAME_SETS}
        fields = self.resolved_fields(owner)
        return {
            "property": [f.name for f in fields if not f.phantom],
            "carriedOver": [f.name for f in fields if f.phantom],
            "schema": [f.name for f in fields],
        }

    def known_fields(self, owner):
        """The names the walk for unknown content accepts as extension fields."""
        return set(f.name for f in self.resolved_fields(owner))

    def _override_value(self, owner, aspect, default, field=None):
        for entry in self.overrides_for(owner, aspect=aspect, field=field):
            return entry["value"]
        return default

    def writer_form(self, owner):
        """"element" (an element named after the record or constructor) or
        "xConstructor" (the generic constructor element); generic kinds always
        take the generic element."""
        if owner in self._kinds and self._kinds[owner].generic:
            return "xConstructor"
        return self._override_value(owner, "writerForm", "element")

    def constructor_name_accessor(self, sum_name):
        """The name of the named kinds' non-virtual current-name reader."""
        return self._override_value(sum_name, "constructorNameAccessor", "GetCurrentConstructorName")

    def generic_name_accessor(self, sum_name):
        """The name of the generic kind's constructor-name reader, which its
        interface declares and the mirror of the generic kind calls."""
        return self._override_value(sum_name, "genericNameAccessor", "GetConstructorName")

    def sets_child_flag(self, owner, field_name):
        """True when the field's mutable getter sets the child context's flag
        instead of handing on the parent's: the rule for phantom fields,
        unless a "mutableChildFlag" override says otherwise."""
        for field in self.resolved_fields(owner):
            if field.name == field_name:
                return bool(self._override_value(owner, "mutableChildFlag", field.phantom,
                                                 field=field_name))
        raise SchemaError(f"{owner} has no field {field_name!r}")

    def mirror_phantoms(self, owner):
        """Fields the mirror adds as phantom fields (with their defaults) to a
        value of a generic kind that lacks them: the rule is every field of the
        generic kind (the sum's common fields) that has a default, in field
        order; a "mirrorPhantoms" override replaces it. Named kinds: none."""
        if owner not in self._kinds or not self._kinds[owner].generic:
            return list(self._override_value(owner, "mirrorPhantoms", []))
        rule = [f.name for f in self.resolved_fields(owner) if f.default_in is not None]
        return list(self._override_value(owner, "mirrorPhantoms", rule))

    def has_flattened_optionals(self, owner):
        return bool(self._override_value(owner, "flattenedOptionals", False))

    def setter_forms(self, owner):
        return list(self._override_value(owner, "setterForms", ["view"]))

    def styled_element(self, owner):
        """The element name under which a record or named kind resolves its
        style, or None when it has no resolved style. A generic kind of a
        sum styled by constructor resolves under the constructor name its
        value holds, which only the value knows: "" stands for it."""
        if owner in self._records:
            return self._records[owner].get("styledElement")
        kind = self._kinds[owner]
        if not kind.sum.get("styledByConstructor", False):
            return None
        return "" if kind.generic else kind.constructor

    def interface_conversion(self, sum_name):
        """The static member of a sum's live and data bases that turns a
        pointer to the base into a pointer to the sum's interface."""
        return self._override_value(sum_name, "interfaceConversion", "ToInterfacePtr")

    def style_from_classes(self, owner):
        """True when GetCalculatedStyle resolves with the object's style
        classes; False where a type resolves by its element name alone."""
        return bool(self._override_value(owner, "styleFromClasses", True))

    def mirror_order(self, owner):
        """The order in which the mirror converts the fields (and so draws
        their zdomIds): ascending byte order of the names, unless a
        "mirrorOrder" override gives another."""
        names = [f.name for f in self.resolved_fields(owner)]
        return list(self._override_value(owner, "mirrorOrder", sorted(names, key=lambda n: n.encode())))

    def copies_all_extension_fields(self, owner):
        """True when a copy with new ids carries the whole extension field set
        instead of only carried-over names and names outside the schema."""
        return self._override_value(owner, "copyExtensionFields", "filtered") == "all"

    def default_factory_name(self, owner):
        """The default-data factory of a record or named kind."""
        return self._override_value(owner, "defaultFactoryName", f"CreateDefault{owner}Data")

    def overrides_for(self, owner, aspect=None, field=None):
        """Override entries that target a record, sum or kind (by class name)."""
        found = []
        for entry in self.overrides:
            target = entry.get("kind") or entry.get("type")
            if target != owner:
                continue
            if aspect is not None and entry["aspect"] != aspect:
                continue
            if field is not None and entry.get("field") != field:
                continue
            found.append(entry)
        return found

    def root_record(self):
        """The record no field refers to: the document root."""
        referred = set()
        for owner in self.concrete_types():
            for field in self.resolved_fields(owner):
                if field.type.category in ("record", "sum"):
                    referred.add(field.type.element)
        roots = [name for name in self.record_names if name not in referred]
        if len(roots) != 1:
            raise SchemaError(f"expected one root record, found {roots}")
        return roots[0]

    def container_users(self):
        """{container class: [(record or kind, field name)]} over concrete types."""
        users = {}
        for owner in self.concrete_types():
            for field in self.resolved_fields(owner):
                if field.type.container is not None:
                    users.setdefault(field.type.container_class, []).append((owner, field.name))
        return users


def load(path):
    """The schema of the file at path, checked: a SchemaError names the first
    entry the families could not trust."""
    # The checker reads the model, so it is imported here, not at the top.
    import schema_checker

    with open(path, encoding="utf-8") as f:
        try:
            data = json.load(f)
        except json.JSONDecodeError as error:
            raise SchemaError(f"{path}: not JSON: {error}") from None
    if not isinstance(data, dict):
        raise SchemaError(f"{path}: the schema is a JSON object")
    # Parse and check everything once so that a bad schema fails the build here.
    try:
        schema = Schema(data)
        schema_checker.check(schema)
    except (KeyError, TypeError, AttributeError) as error:
        raise SchemaError(f"{path}: malformed entry ({type(error).__name__}: {error})") from None
    return schema
