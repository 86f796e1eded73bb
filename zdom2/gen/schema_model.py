"""The document schema as the generator sees it.

Loads a schema file (JSON), checks it and answers the questions the emitters
ask: the enumerations, the record types, the sum types with their kinds, the
mixins, the fields of every concrete type in schema order with their defaults,
the name sets, the pattern breaks ("overrides") and the containers
(Array<T> and Maybe<T>) that the fields use.

zdom2/schema/README.md describes every key of the file; this module is its
checker. Python 3 standard library only.

Type expressions of fields:
  primitive keywords  bool int double string ref token text color rectangle
                      transform2d point selector
  an enumeration      its name, e.g. "FillType"
  a record or a sum   its type name, e.g. "FontFace", "BackgroundLayer"
  containers          "Array<T>" and "Maybe<T>" over any of the above
                      (containers do not nest)
"""

import json
import math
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

# Value kinds whose check texts the schema must list, one per side.
CHECKED_KINDS = tuple(PRIMITIVES) + ("enum",)

# The members of the structured primitives, as a default writes them.
_STRUCT_MEMBERS = {
    "transform2d": ("x", "y", "scale", "angle"),
    "rectangle": ("x", "y", "width", "height"),
    "color": ("r", "g", "b", "a"),
    "point": ("x", "y"),
}

_STRING_KINDS = ("string", "ref", "token", "text", "selector")

# Aspects an "overrides" entry may name, with what its target must be:
# "type" (record or sum), "kind" (a sum kind), "field" (a field of a type or
# kind) or "sum" (a sum type).
OVERRIDE_ASPECTS = {
    "nameSets": "type-or-kind",
    "writerForm": "type-or-kind",
    "defaultIn": "field",
    "mutableChildFlag": "field",
    "mirrorPhantoms": "kind",
    "constructorNameAccessor": "sum",
    "flattenedOptionals": "type",
    "setterForms": "type",
    "copyExtensionFields": "type-or-kind",
    "defaultFactoryName": "type-or-kind",
    "mirrorOrder": "type-or-kind",
    "styleFromClasses": "type-or-kind",
    "interfaceConversion": "sum",
}

_FIELD_KEYS = {"name", "type", "phantom", "mandatory", "default", "remapIds", "doc"}
_ENTRY_KEYS = {
    "top level": {"comment", "checkTexts", "enumerations", "defaultFieldTables", "mixins", "records", "sums",
                  "overrides"},
    "mixin": {"name", "bases", "fields", "doc"},
    "record": {"name", "recordName", "mixins", "styledElement", "freezeText", "fields", "fieldOrder",
               "fieldSettings", "doc"},
    "sum": {"name", "typeName", "tagEnum", "mixins", "freezeText", "commonFields", "kinds", "styledByConstructor",
            "doc"},
    "kind": {"name", "constructor", "generic", "mixins", "fields", "fieldOrder", "fieldSettings",
             "applyPatchText", "doc"},
    "override": {"aspect", "type", "kind", "field", "value", "why"},
}
_SETTING_KEYS = {"default", "mandatory", "remapIds"}
_NAME_SETS = ("property", "carriedOver", "schema")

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
        self.enumeration_names = [e["name"] for e in self.enumerations]
        self.record_names = [r["name"] for r in self.records]
        self.sum_names = [s["name"] for s in self.sums]
        self._check_names()
        self._mixins = {m["name"]: m for m in self.mixins}
        self._records = {r["name"]: r for r in self.records}
        self._sums = {s["name"]: s for s in self.sums}
        self._kinds = {}
        for sum_type in self.sums:
            for tag, kind in enumerate(sum_type.get("kinds", [])):
                self._kinds[kind["name"]] = Kind(sum_type, tag, kind)

    def _check_names(self):
        seen = set()
        kind_names = [k["name"] for s in self.sums for k in s.get("kinds", [])]
        for name in (self.enumeration_names + self.record_names + self.sum_names
                     + [m["name"] for m in self.mixins] + kind_names):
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

    def name_sets(self, owner):
        """{"property", "carriedOver", "schema"} of a record or named kind.

        The rule: vanilla fields are the properties, phantom fields the
        carried-over names, all fields the schema names. A "nameSets" override
        replaces it. Generic kinds have no sets: None.
        """
        if owner in self._kinds and self._kinds[owner].generic:
            return None
        for override in self.overrides_for(owner, aspect="nameSets"):
            return {k: list(override["value"][k]) for k in _NAME_SETS}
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
        """Fields the mirror adds as phantom fields to a value that lacks them."""
        return list(self._override_value(owner, "mirrorPhantoms", []))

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

    def container_users(self):
        """{container class: [(record or kind, field name)]} over concrete types."""
        users = {}
        for owner in self.concrete_types():
            for field in self.resolved_fields(owner):
                if field.type.container is not None:
                    users.setdefault(field.type.container_class, []).append((owner, field.name))
        return users

    # --- Checks ---------------------------------------------------------

    def check(self):
        """Refuses a schema the emitters could not trust, with a SchemaError."""
        self._check_entry_keys()
        for _ in self.fields():
            pass
        for owner, fields in self.field_lists():
            for field in fields:
                unknown = set(field) - _FIELD_KEYS
                if unknown:
                    raise SchemaError(f"{owner}.{field['name']}: unknown keys {sorted(unknown)}")
        self._check_check_texts()
        for mixin in self.mixins:
            self.mixin_closure([mixin["name"]], mixin["name"])
        for record in self.records:
            self._require(record, ("recordName", "fieldOrder", "freezeText"), record["name"])
        for sum_type in self.sums:
            self._check_sum(sum_type)
        self._check_unique("recordName", self.records, "record name")
        self._check_unique("typeName", self.sums, "sum type name")
        for owner in self.concrete_types():
            self._check_settings(owner)
            for field in self.resolved_fields(owner):
                self._check_field(owner, field)
        targets = set()
        for entry in self.overrides:
            self._check_override(entry)
            target = (entry["aspect"], entry.get("type"), entry.get("kind"), entry.get("field"))
            if target in targets:
                raise SchemaError(f"override {entry['aspect']} of {entry.get('kind') or entry.get('type')} "
                                  "is given twice")
            targets.add(target)
        self._check_default_field_tables()

    def _check_default_field_tables(self):
        """The generic default-field tables must agree with the types they name:
        each listed field is a phantom field of that record or kind, with the
        same default. Entries of types the schema does not describe yet are
        left alone."""
        tables = self.data.get("defaultFieldTables")
        if not tables:
            return
        owners = {("records", r["recordName"]): r["name"] for r in self.records}
        for kind in self._kinds.values():
            if not kind.generic:
                owners[("constructors", kind.constructor)] = kind.name
        for section in ("records", "constructors"):
            for key, items in tables.get(section, {}).items():
                owner = owners.get((section, key))
                if owner is None:
                    continue
                fields = {f.name: f for f in self.resolved_fields(owner)}
                for item in items:
                    group = item[1:] if item.startswith("@") else None
                    names = tables["fieldGroups"][group] if group else [item]
                    for name in names:
                        self._check_table_default(owner, fields.get(name), name, tables["defaults"][name])

    def _check_table_default(self, owner, field, name, entry):
        where = f"defaultFieldTables: {owner}.{name}"
        if field is None or not field.phantom:
            raise SchemaError(f"{where} is not a phantom field of {owner}")
        kind = entry.get("kind")
        expected = {"bool": lambda: entry.get("value"), "double": lambda: entry.get("value"),
                    "enum": lambda: entry.get("text"), "array": lambda: [], "maybe": lambda: None}
        if kind not in expected or field.default != expected[kind]() or (
                kind == "double" and isinstance(field.default, bool)):
            raise SchemaError(f"{where}: the table's default {entry} differs from the field's {field.default!r}")

    def _check_entry_keys(self):
        """A misspelt key would be silently ignored by every emitter: refuse it."""
        def check(entry, what, where):
            unknown = set(entry) - _ENTRY_KEYS[what]
            if unknown:
                raise SchemaError(f"{where}: unknown keys {sorted(unknown)}")

        check(self.data, "top level", "schema")
        for mixin in self.mixins:
            check(mixin, "mixin", mixin["name"])
        for record in self.records:
            check(record, "record", record["name"])
        for sum_type in self.sums:
            check(sum_type, "sum", sum_type["name"])
            for kind in sum_type.get("kinds", []):
                check(kind, "kind", kind["name"])
        for entry in self.overrides:
            check(entry, "override", f"override {entry.get('aspect')} of {entry.get('kind') or entry.get('type')}")

    def _require(self, entry, keys, where):
        for key in keys:
            if key not in entry:
                raise SchemaError(f"{where}: missing key {key!r}")

    def _check_unique(self, key, entries, what):
        seen = set()
        for entry in entries:
            value = entry.get(key)
            if value in seen:
                raise SchemaError(f"{what} {value!r} is used twice")
            seen.add(value)

    def _check_check_texts(self):
        texts = self.data.get("checkTexts")
        if texts is None:
            return
        for kind in CHECKED_KINDS:
            sides = texts.get(kind)
            if not isinstance(sides, dict) or set(sides) != {"live", "data"}:
                raise SchemaError(f"checkTexts: {kind} needs a \"live\" and a \"data\" text")

    def _check_sum(self, sum_type):
        name = sum_type["name"]
        self._require(sum_type, ("typeName", "tagEnum", "freezeText", "kinds"), name)
        if not isinstance(sum_type.get("styledByConstructor", False), bool):
            raise SchemaError(f"sum {name}: styledByConstructor is true or false")
        self.mixin_closure(sum_type.get("mixins", []), name)
        kinds = sum_type["kinds"]
        generic = [k for k in kinds if k.get("generic")]
        if len(generic) != 1:
            raise SchemaError(f"sum {name} needs exactly one generic kind, has {len(generic)}")
        if not kinds[-1].get("generic"):
            raise SchemaError(f"sum {name}: the generic kind must come last")
        if generic[0]["name"] != name + "XConstructor":
            raise SchemaError(f"sum {name}: the generic kind must be named {name}XConstructor")
        if "constructor" in generic[0] or generic[0].get("fields") or generic[0].get("mixins"):
            raise SchemaError(f"sum {name}: the generic kind has no constructor name, fields or mixins")
        constructors = []
        for kind in kinds[:-1]:
            self._require(kind, ("constructor", "applyPatchText"), kind["name"])
            constructors.append(kind["constructor"])
        self._require(generic[0], ("applyPatchText",), generic[0]["name"])
        if len(set(constructors)) != len(constructors):
            raise SchemaError(f"sum {name}: a constructor name is used twice")

    def _check_settings(self, owner):
        entry = self._entry(owner)
        declared = {f["name"] for _, f in self._declarations(owner)}
        for name, setting in entry.get("fieldSettings", {}).items():
            if name not in declared:
                raise SchemaError(f"{owner}: fieldSettings names unknown field {name!r}")
            unknown = set(setting) - _SETTING_KEYS
            if unknown:
                raise SchemaError(f"{owner}.{name}: fieldSettings cannot change {sorted(unknown)}")

    def _check_field(self, owner, field):
        where = f"{owner}.{field.name}"
        generic = owner in self._kinds and self._kinds[owner].generic
        if field.mandatory and field.default_in is not None:
            raise SchemaError(f"{where}: a mandatory field has no default")
        if field.mandatory and field.phantom:
            raise SchemaError(f"{where}: a phantom field cannot be mandatory")
        if not field.mandatory and field.default_in is None and not generic:
            raise SchemaError(f"{where}: an optional field needs a default")
        if field.default_in is not None:
            self.check_value(field.type, field.default, where)

    def check_value(self, type_ref, value, where):
        """Checks that a default's JSON form fits the field's type."""
        if type_ref.container == "Maybe":
            if value is None:
                return
            if not isinstance(value, dict) or set(value) != {"just"}:
                raise SchemaError(f"{where}: an optional default is null or {{\"just\": value}}")
            self._check_element(type_ref, value["just"], where)
        elif type_ref.container == "Array":
            if not isinstance(value, list):
                raise SchemaError(f"{where}: an array default is a list")
            for item in value:
                self._check_element(type_ref, item, where)
        else:
            self._check_element(type_ref, value, where)

    def _check_element(self, type_ref, value, where):
        element, category = type_ref.element, type_ref.category
        if category in ("record", "sum"):
            if value != {"typeDefault": True}:
                raise SchemaError(f"{where}: a {category} default is {{\"typeDefault\": true}}")
            if category == "sum":
                raise SchemaError(f"{where}: a sum has no default of its own")
            return
        if category == "enum":
            texts = [v["text"] for e in self.enumerations if e["name"] == element for v in e["values"]]
            if value not in texts:
                raise SchemaError(f"{where}: {value!r} is not a text of enumeration {element}")
            return
        if element == "bool":
            ok = isinstance(value, bool)
        elif element == "int":
            ok = isinstance(value, int) and not isinstance(value, bool)
        elif element == "double":
            ok = (isinstance(value, (int, float)) and not isinstance(value, bool)
                  and math.isfinite(value))
        elif element in _STRING_KINDS:
            ok = isinstance(value, str)
        else:
            members = _STRUCT_MEMBERS[element]
            ok = (isinstance(value, dict) and set(value) == set(members)
                  and all(isinstance(value[m], (int, float)) and not isinstance(value[m], bool)
                          for m in members))
        if not ok:
            raise SchemaError(f"{where}: default {value!r} is not a {element}")

    def _check_override(self, entry):
        aspect = entry.get("aspect")
        if aspect not in OVERRIDE_ASPECTS:
            raise SchemaError(f"override {entry}: unknown aspect {aspect!r}")
        if not entry.get("why"):
            raise SchemaError(f"override {aspect} of {entry.get('kind') or entry.get('type')}: no \"why\"")
        if "value" not in entry:
            raise SchemaError(f"override {aspect}: no \"value\"")
        target = OVERRIDE_ASPECTS[aspect]
        type_name, kind_name = entry.get("type"), entry.get("kind")
        where = f"override {aspect} of {kind_name or type_name}"
        if type_name not in self._records and type_name not in self._sums:
            raise SchemaError(f"{where}: unknown type {type_name!r}")
        if kind_name is not None:
            if kind_name not in self._kinds or self._kinds[kind_name].sum["name"] != type_name:
                raise SchemaError(f"{where}: {kind_name!r} is not a kind of {type_name}")
        if target == "sum" and (type_name not in self._sums or kind_name is not None):
            raise SchemaError(f"{where}: names a sum type only")
        if target == "kind" and kind_name is None:
            raise SchemaError(f"{where}: names a kind")
        if target in ("type-or-kind", "field", "type") and type_name in self._sums and kind_name is None:
            raise SchemaError(f"{where}: names a kind of {type_name}")
        if target == "type" and kind_name is not None:
            raise SchemaError(f"{where}: names a record")
        owner = kind_name or type_name
        field_names = None if target == "sum" else {
            f["name"] for _, f in self._declarations(owner)}
        if target == "field":
            if entry.get("field") not in field_names:
                raise SchemaError(f"{where}: unknown field {entry.get('field')!r}")
        elif "field" in entry:
            raise SchemaError(f"{where}: takes no field")
        self._check_override_value(entry, aspect, where, field_names)

    def _check_override_value(self, entry, aspect, where, field_names):
        value = entry["value"]
        if aspect == "nameSets":
            if not isinstance(value, dict) or set(value) != set(_NAME_SETS):
                raise SchemaError(f"{where}: value needs {list(_NAME_SETS)}")
            for key in _NAME_SETS:
                unknown = set(value[key]) - field_names
                if unknown:
                    raise SchemaError(f"{where}: {key} names unknown fields {sorted(unknown)}")
        elif aspect == "writerForm":
            if value not in ("element", "xConstructor"):
                raise SchemaError(f"{where}: value is \"element\" or \"xConstructor\"")
        elif aspect == "defaultIn":
            if value not in ("present", "phantom"):
                raise SchemaError(f"{where}: value is \"present\" or \"phantom\"")
        elif aspect == "mutableChildFlag":
            if not isinstance(value, bool):
                raise SchemaError(f"{where}: value is a bool")
        elif aspect == "mirrorPhantoms":
            if not isinstance(value, list) or set(value) - field_names:
                raise SchemaError(f"{where}: value lists fields of the kind")
        elif aspect == "constructorNameAccessor":
            if value not in ("GetCurrentConstructorName", "GetConstructorName"):
                raise SchemaError(f"{where}: value is GetCurrentConstructorName or GetConstructorName")
        elif aspect == "flattenedOptionals":
            if value is not True:
                raise SchemaError(f"{where}: value is true")
        elif aspect == "setterForms":
            if not isinstance(value, list) or not all(v in ("view", "value", "clear") for v in value):
                raise SchemaError(f"{where}: value lists setter forms \"view\", \"value\", \"clear\"")
        elif aspect == "copyExtensionFields":
            if value not in ("filtered", "all"):
                raise SchemaError(f"{where}: value is \"filtered\" or \"all\"")
        elif aspect == "interfaceConversion":
            if not isinstance(value, str) or not value.isidentifier():
                raise SchemaError(f"{where}: value is a C++ function name")
        elif aspect == "styleFromClasses":
            if not isinstance(value, bool):
                raise SchemaError(f"{where}: value is a bool")
        elif aspect == "mirrorOrder":
            if not isinstance(value, list) or sorted(value) != sorted(field_names):
                raise SchemaError(f"{where}: value lists every field once")
        elif aspect == "defaultFactoryName":
            if not isinstance(value, str) or not value.isidentifier():
                raise SchemaError(f"{where}: value is a C++ function name")


def load(path):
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
        schema.check()
    except (KeyError, TypeError, AttributeError) as error:
        raise SchemaError(f"{path}: malformed entry ({type(error).__name__}: {error})") from None
    return schema
