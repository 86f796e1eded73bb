"""The checker of the document schema: refuses, with a SchemaError that names
the entry, a schema that the families of the generator could not trust
(unknown or misspelt keys, unknown types and mixins, fields declared twice,
bad defaults and orders, malformed enumerations, default-field tables that
disagree with the types, overrides without a target or a reason).

schema_model.load runs it on every schema it loads. Python 3 standard
library only.
"""

import math

from schema_model import NAME_SETS, PRIMITIVES, SchemaError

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
    "genericNameAccessor": "sum",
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


class SchemaChecker:
    def __init__(self, schema):
        self.schema = schema

    def _check_names(self):
        seen = set()
        kind_names = [k["name"] for s in self.schema.sums for k in s.get("kinds", [])]
        for name in (self.schema.enumeration_names + self.schema.record_names + self.schema.sum_names
                     + [m["name"] for m in self.schema.mixins] + kind_names):
            if name in seen:
                raise SchemaError(f"type name {name} is declared twice")
            if name in PRIMITIVES:
                raise SchemaError(f"type name {name} is a primitive keyword")
            seen.add(name)

    def check(self):
        """Refuses a schema the families could not trust, with a SchemaError."""
        self._check_names()
        self._check_entry_keys()
        self._check_enumerations()
        self._check_table_entries()
        for _ in self.schema.fields():
            pass
        for owner, fields in self.schema.field_lists():
            for field in fields:
                unknown = set(field) - _FIELD_KEYS
                if unknown:
                    raise SchemaError(f"{owner}.{field['name']}: unknown keys {sorted(unknown)}")
        self._check_check_texts()
        for mixin in self.schema.mixins:
            self.schema.mixin_closure([mixin["name"]], mixin["name"])
        for record in self.schema.records:
            self._require(record, ("recordName", "fieldOrder", "freezeText"), record["name"])
        for sum_type in self.schema.sums:
            self._check_sum(sum_type)
        self._check_unique("recordName", self.schema.records, "record name")
        self._check_unique("typeName", self.schema.sums, "sum type name")
        for owner in self.schema.concrete_types():
            self._check_settings(owner)
            for field in self.schema.resolved_fields(owner):
                self._check_field(owner, field)
        targets = set()
        for entry in self.schema.overrides:
            self._check_override(entry)
            target = (entry["aspect"], entry.get("type"), entry.get("kind"), entry.get("field"))
            if target in targets:
                raise SchemaError(f"override {entry['aspect']} of {entry.get('kind') or entry.get('type')} "
                                  "is given twice")
            targets.add(target)
        self._check_default_field_tables()

    def _check_enumerations(self):
        for enum in self.schema.enumerations:
            name = enum["name"]
            values = enum["values"]
            if not values:
                raise SchemaError(f"enumeration {name} has no values")
            if not isinstance(enum["constantsKeepText"], bool):
                raise SchemaError(f"enumeration {name}: constantsKeepText is true or false")
            if not isinstance(enum.get("xmlNamedForm", True), bool):
                raise SchemaError(f"enumeration {name}: xmlNamedForm is true or false")
            for key in ("text", "constant"):
                items = [v[key] for v in values]
                if len(set(items)) != len(items):
                    raise SchemaError(f"enumeration {name} repeats a {key}")

    def _check_table_entries(self):
        """Every entry of the default-field tables names fields with a default
        of a known kind, each once; "@group" names a field group."""
        tables = self.schema.default_field_tables
        if not tables:
            return
        defaults, groups = tables["defaults"], tables["fieldGroups"]
        texts = {e["name"]: [v["text"] for v in e["values"]] for e in self.schema.enumerations}
        for field, default in defaults.items():
            self._check_table_value(field, default, texts)
        for section in ("records", "constructors"):
            for key, items in tables.get(section, {}).items():
                fields = []
                for item in items:
                    if item.startswith("@") and item[1:] not in groups:
                        raise SchemaError(f"defaultFieldTables: {key} names unknown group {item}")
                    fields.extend(groups[item[1:]] if item.startswith("@") else [item])
                if len(set(fields)) != len(fields):
                    raise SchemaError(f"defaultFieldTables: entry {key} repeats a field")
                for field in fields:
                    if field not in defaults:
                        raise SchemaError(f"defaultFieldTables: entry {key}: field {field} has no default")

    def _check_table_value(self, field, default, texts):
        where = f"defaultFieldTables: default of {field}"
        kind = default.get("kind")
        value = default.get("value")
        if kind == "bool":
            ok = isinstance(value, bool)
        elif kind == "double":
            ok = isinstance(value, (int, float)) and not isinstance(value, bool)
        elif kind == "enum":
            ok = default.get("text") in texts.get(default.get("enumeration"), ())
        else:
            ok = kind in ("array", "maybe")
        if not ok:
            raise SchemaError(f"{where}: {default} is not a valid default")

    def _check_default_field_tables(self):
        """The generic default-field tables must agree with the types they name:
        each listed field is a phantom field of that record or kind, with the
        same default. Entries of types the schema does not describe yet are
        left alone."""
        tables = self.schema.data.get("defaultFieldTables")
        if not tables:
            return
        owners = {("records", r["recordName"]): r["name"] for r in self.schema.records}
        for kind in self.schema._kinds.values():
            if not kind.generic:
                owners[("constructors", kind.constructor)] = kind.name
        for section in ("records", "constructors"):
            for key, items in tables.get(section, {}).items():
                owner = owners.get((section, key))
                if owner is None:
                    continue
                fields = {f.name: f for f in self.schema.resolved_fields(owner)}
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

        check(self.schema.data, "top level", "schema")
        for mixin in self.schema.mixins:
            check(mixin, "mixin", mixin["name"])
        for record in self.schema.records:
            check(record, "record", record["name"])
        for sum_type in self.schema.sums:
            check(sum_type, "sum", sum_type["name"])
            for kind in sum_type.get("kinds", []):
                check(kind, "kind", kind["name"])
        for entry in self.schema.overrides:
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
        texts = self.schema.data.get("checkTexts")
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
        self.schema.mixin_closure(sum_type.get("mixins", []), name)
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
        entry = self.schema._entry(owner)
        declared = {f["name"] for _, f in self.schema._declarations(owner)}
        for name, setting in entry.get("fieldSettings", {}).items():
            if name not in declared:
                raise SchemaError(f"{owner}: fieldSettings names unknown field {name!r}")
            unknown = set(setting) - _SETTING_KEYS
            if unknown:
                raise SchemaError(f"{owner}.{name}: fieldSettings cannot change {sorted(unknown)}")

    def _check_field(self, owner, field):
        where = f"{owner}.{field.name}"
        generic = owner in self.schema._kinds and self.schema._kinds[owner].generic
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
            texts = [v["text"] for e in self.schema.enumerations if e["name"] == element for v in e["values"]]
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
        if type_name not in self.schema._records and type_name not in self.schema._sums:
            raise SchemaError(f"{where}: unknown type {type_name!r}")
        if kind_name is not None:
            if kind_name not in self.schema._kinds or self.schema._kinds[kind_name].sum["name"] != type_name:
                raise SchemaError(f"{where}: {kind_name!r} is not a kind of {type_name}")
        if target == "sum" and (type_name not in self.schema._sums or kind_name is not None):
            raise SchemaError(f"{where}: names a sum type only")
        if target == "kind" and kind_name is None:
            raise SchemaError(f"{where}: names a kind")
        if target in ("type-or-kind", "field", "type") and type_name in self.schema._sums and kind_name is None:
            raise SchemaError(f"{where}: names a kind of {type_name}")
        if target == "type" and kind_name is not None:
            raise SchemaError(f"{where}: names a record")
        owner = kind_name or type_name
        field_names = None if target == "sum" else {
            f["name"] for _, f in self.schema._declarations(owner)}
        if target == "field":
            if entry.get("field") not in field_names:
                raise SchemaError(f"{where}: unknown field {entry.get('field')!r}")
        elif "field" in entry:
            raise SchemaError(f"{where}: takes no field")
        self._check_override_value(entry, aspect, where, field_names)

    def _check_override_value(self, entry, aspect, where, field_names):
        value = entry["value"]
        if aspect == "nameSets":
            if not isinstance(value, dict) or set(value) != set(NAME_SETS):
                raise SchemaError(f"{where}: value needs {list(NAME_SETS)}")
            for key in NAME_SETS:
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
        elif aspect == "genericNameAccessor":
            if value not in ("GetConstructorName", "GetName"):
                raise SchemaError(f"{where}: value is GetConstructorName or GetName")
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


def check(schema):
    """Refuses a schema the families could not trust, with a SchemaError."""
    SchemaChecker(schema).check()
