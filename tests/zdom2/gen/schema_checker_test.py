"""The schema checker: a small well-formed schema loads; each broken variant of
it is refused with a SchemaError naming what is wrong."""

import copy
import json
import os
import tempfile
import unittest

from schema_testing import schema_model

import schema_checker  # noqa: E402 (found through schema_testing's path)


def small_schema():
    """A record with a mixin, and a sum with one named kind and its generic kind."""
    return {
        "enumerations": [{"name": "Tone", "constantsKeepText": False, "values": [
            {"text": "dark", "constant": "Dark"}, {"text": "light", "constant": "Light"}]}],
        "mixins": [
            {"name": "Marked", "bases": [], "fields": []},
            {"name": "Styled", "bases": ["Marked"], "fields": [
                {"name": "styleClasses", "type": "Array<token>", "default": []}]},
        ],
        "records": [{
            "name": "Lamp", "recordName": "lamp", "mixins": ["Styled"], "styledElement": "lamp",
            "freezeText": "InternalFreeze() called on frozen Lamp with zdomId ",
            "fields": [
                {"name": "tone", "type": "Tone", "default": "dark"},
                {"name": "label", "type": "string", "mandatory": True},
                {"name": "glow", "type": "Maybe<double>", "phantom": True, "default": None},
                {"name": "place", "type": "transform2d",
                 "default": {"x": 0, "y": 0, "scale": 1, "angle": 0}},
            ],
            "fieldOrder": ["label", "styleClasses", "tone", "glow", "place"],
        }],
        "sums": [{
            "name": "Step", "typeName": "step", "tagEnum": "StepTag", "mixins": [],
            "freezeText": "InternalFreeze() called on frozen Step with zdomId ",
            "commonFields": [{"name": "lamp", "type": "Maybe<Lamp>", "default": None}],
            "kinds": [
                {"name": "Hop", "constructor": "hop", "mixins": [], "applyPatchText": "STRIPPED function Hop::ApplyPatch",
                 "fields": [{"name": "length", "type": "double", "default": 1.5},
                            {"name": "target", "type": "ref", "mandatory": True, "remapIds": True}],
                 "fieldOrder": ["lamp", "length", "target"]},
                {"name": "StepXConstructor", "generic": True, "fieldOrder": ["lamp"],
                 "applyPatchText": "STRIPPED function StepXConstructor::ApplyPatch"},
            ],
        }],
        "defaultFieldTables": {
            "defaults": {"glow": {"kind": "maybe"}, "tone": {"kind": "enum", "enumeration": "Tone", "text": "dark"}},
            "fieldGroups": {"lit": ["glow"]},
            "records": {"lamp": ["@lit"], "torch": ["tone"]},
            "constructors": {},
        },
        "overrides": [
            {"aspect": "writerForm", "type": "Step", "kind": "Hop", "value": "xConstructor",
             "why": "written generically"},
            {"aspect": "defaultIn", "type": "Lamp", "field": "tone", "value": "phantom", "why": "held as phantom"},
        ],
    }


def variant(change):
    data = small_schema()
    change(data)
    return data


def lamp(data):
    return data["records"][0]


def step(data):
    return data["sums"][0]


def hop(data):
    return step(data)["kinds"][0]


# (what is broken, how, a fragment of the refusal)
REFUSALS = [
    ("unknown mixin", lambda d: lamp(d)["mixins"].append("Glowing"), "unknown mixin 'Glowing'"),
    ("unknown base of a mixin", lambda d: d["mixins"][0]["bases"].append("Nothing"), "unknown mixin 'Nothing'"),
    ("mixin that is its own base", lambda d: d["mixins"][0]["bases"].append("Styled"), "its own base"),
    ("field of a mixin declared again by the type",
     lambda d: lamp(d)["fields"].append({"name": "styleClasses", "type": "Array<token>", "default": []}),
     "declared by both Styled and Lamp"),
    ("common field declared again by a kind",
     lambda d: hop(d)["fields"].append({"name": "lamp", "type": "Maybe<Lamp>", "default": None}),
     "declared by both Step and Hop"),
    ("field declared twice in one list",
     lambda d: lamp(d)["fields"].append({"name": "tone", "type": "Tone", "default": "light"}),
     "declares a field twice"),
    ("sum without a generic kind", lambda d: step(d)["kinds"].pop(), "exactly one generic kind"),
    ("generic kind not last", lambda d: step(d)["kinds"].reverse(), "must come last"),
    ("generic kind misnamed", lambda d: step(d)["kinds"][1].update(name="StepOther"), "StepXConstructor"),
    ("generic kind with a field",
     lambda d: step(d)["kinds"][1].update(fields=[{"name": "x", "type": "int", "default": 0}]),
     "no constructor name, fields or mixins"),
    ("named kind without a constructor name", lambda d: hop(d).pop("constructor"), "missing key 'constructor'"),
    ("constructor name used twice",
     lambda d: step(d)["kinds"].insert(1, dict(copy.deepcopy(hop(d)), name="Jump")), "used twice"),
    ("field order missing a mixin field", lambda d: lamp(d)["fieldOrder"].remove("styleClasses"), "fieldOrder"),
    ("field order naming a field twice", lambda d: lamp(d)["fieldOrder"].append("tone"), "fieldOrder"),
    ("record without a record name", lambda d: lamp(d).pop("recordName"), "missing key 'recordName'"),
    ("mandatory field with a default", lambda d: lamp(d)["fields"][1].update(default="x"), "mandatory"),
    ("phantom mandatory field", lambda d: lamp(d)["fields"][1].update(phantom=True), "phantom field cannot be mandatory"),
    ("optional field without a default", lambda d: lamp(d)["fields"][0].pop("default"), "needs a default"),
    ("default of the wrong kind", lambda d: hop(d)["fields"][0].update(default="far"), "is not a double"),
    ("bool default for a double", lambda d: hop(d)["fields"][0].update(default=True), "is not a double"),
    ("enumeration default outside its texts", lambda d: lamp(d)["fields"][0].update(default="grey"),
     "not a text of enumeration Tone"),
    ("transform default missing a member",
     lambda d: lamp(d)["fields"][3].update(default={"x": 0, "y": 0, "scale": 1}), "is not a transform2d"),
    ("optional default not wrapped", lambda d: lamp(d)["fields"][2].update(default=2.0), "{\"just\": value}"),
    ("unknown field type", lambda d: lamp(d)["fields"][0].update(type="Colour"), "unknown type 'Colour'"),
    ("nested container", lambda d: lamp(d)["fields"][0].update(type="Array<Maybe<int>>"), "cannot read type"),
    ("unknown key on a field", lambda d: lamp(d)["fields"][0].update(optional=True), "unknown keys ['optional']"),
    ("fieldSettings for an unknown field", lambda d: lamp(d).update(fieldSettings={"size": {"default": 1}}),
     "unknown field 'size'"),
    ("fieldSettings changing a type", lambda d: lamp(d).update(fieldSettings={"tone": {"type": "int"}}),
     "cannot change ['type']"),
    ("override naming an unknown type", lambda d: d["overrides"][0].update(type="Leap"), "unknown type 'Leap'"),
    ("override naming a kind of another sum", lambda d: d["overrides"][0].update(kind="Lamp"), "is not a kind of Step"),
    ("override naming an unknown field", lambda d: d["overrides"][1].update(field="hue"), "unknown field 'hue'"),
    ("override with an unknown aspect", lambda d: d["overrides"][0].update(aspect="colour"), "unknown aspect"),
    ("override without a reason", lambda d: d["overrides"][0].pop("why"), "no \"why\""),
    ("override with a bad value", lambda d: d["overrides"][0].update(value="inline"), "\"element\" or \"xConstructor\""),
    ("name sets naming an unknown field",
     lambda d: d["overrides"].append({"aspect": "nameSets", "type": "Lamp", "why": "w",
                                      "value": {"property": ["hue"], "carriedOver": [], "schema": []}}),
     "unknown fields ['hue']"),
    ("sum-level override aimed at a kind",
     lambda d: d["overrides"].append({"aspect": "constructorNameAccessor", "type": "Step", "kind": "Hop",
                                      "value": "GetConstructorName", "why": "w"}), "names a sum type only"),
    ("kind-level override aimed at the sum",
     lambda d: d["overrides"].append({"aspect": "writerForm", "type": "Step", "value": "element", "why": "w"}),
     "names a kind of Step"),
    ("type name used twice", lambda d: d["mixins"].append({"name": "Lamp", "bases": [], "fields": []}),
     "declared twice"),
    ("record name used twice",
     lambda d: d["records"].append(dict(copy.deepcopy(lamp(d)), name="Torch")), "record name 'lamp'"),
    ("generic default table naming a vanilla field",
     lambda d: d["defaultFieldTables"]["records"].update(lamp=["tone"]), "tone is not a phantom field of Lamp"),
    ("generic default table disagreeing with the field's default",
     lambda d: d["defaultFieldTables"]["defaults"].update(glow={"kind": "array"}), "differs from the field's"),
    ("data setter form unknown",
     lambda d: d["overrides"].append({"aspect": "setterForms", "type": "Lamp", "value": ["reset"], "why": "w"}),
     "setter forms"),
    ("default factory name that is no identifier",
     lambda d: d["overrides"].append({"aspect": "defaultFactoryName", "type": "Lamp", "value": "Make Lamp",
                                      "why": "w"}), "C++ function name"),
    ("mirror order missing a field",
     lambda d: d["overrides"].append({"aspect": "mirrorOrder", "type": "Lamp", "why": "w",
                                      "value": ["label", "tone", "glow", "place"]}), "every field once"),
    ("misspelt key on a record", lambda d: lamp(d).update(fieldSetting={}), "Lamp: unknown keys ['fieldSetting']"),
    ("misspelt key on a kind", lambda d: hop(d).update(mixin=["Styled"]), "Hop: unknown keys ['mixin']"),
    ("misspelt key on a mixin", lambda d: d["mixins"][1].update(base=["Marked"]), "Styled: unknown keys ['base']"),
    ("misspelt key on an override", lambda d: d["overrides"][0].update(reason="r"), "unknown keys ['reason']"),
    ("unknown top-level section", lambda d: d.update(record=[]), "schema: unknown keys ['record']"),
    ("one aspect given twice for a target",
     lambda d: d["overrides"].append(dict(d["overrides"][0], value="element")), "is given twice"),
    ("interface conversion that is no identifier",
     lambda d: d["overrides"].append({"aspect": "interfaceConversion", "type": "Step", "value": "As I",
                                      "why": "w"}), "C++ function name"),
    ("record entry without a name", lambda d: d.update(records=[{"fields": []}]), "malformed entry"),
    ("check texts missing a side", lambda d: d.update(checkTexts={k: {"live": "x"} for k in
                                                                  schema_checker.CHECKED_KINDS}),
     "needs a \"live\" and a \"data\" text"),
]


def load(data):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "schema.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(data, f)
        return schema_model.load(path)


class SchemaCheckerTest(unittest.TestCase):
    def test_the_small_schema_loads_and_resolves(self):
        loaded = load(small_schema())
        fields = loaded.resolved_fields("Lamp")
        self.assertEqual([f.name for f in fields], ["label", "styleClasses", "tone", "glow", "place"])
        by_name = {f.name: f for f in fields}
        self.assertEqual(by_name["styleClasses"].declared_by, "Styled")
        self.assertEqual(by_name["tone"].default_in, "phantom")
        self.assertEqual(by_name["glow"].default_in, "phantom")
        self.assertEqual(by_name["place"].default_in, "present")
        self.assertIsNone(by_name["label"].default_in)
        self.assertEqual(loaded.name_sets("Lamp"), {
            "property": ["label", "styleClasses", "tone", "place"], "carriedOver": ["glow"],
            "schema": ["label", "styleClasses", "tone", "glow", "place"]})
        self.assertEqual(loaded.styled_element("Lamp"), "lamp")
        self.assertIsNone(loaded.styled_element("Hop"))
        styled = load(variant(lambda d: step(d).update(styledByConstructor=True)))
        self.assertEqual((styled.styled_element("Hop"), styled.styled_element("StepXConstructor")), ("hop", ""))
        self.assertEqual(loaded.writer_form("Hop"), "xConstructor")
        self.assertEqual(loaded.writer_form("Lamp"), "element")
        self.assertEqual([(k.tag, k.name) for k in loaded.kinds("Step")], [(0, "Hop"), (1, "StepXConstructor")])
        self.assertEqual([c.name for c in loaded.containers()], ["ArrayToken", "MaybeDouble", "MaybeLamp"])
        self.assertEqual(loaded.container_users()["MaybeLamp"], [("Hop", "lamp"), ("StepXConstructor", "lamp")])

    def test_broken_schemas_are_refused_with_a_clear_error(self):
        for what, change, fragment in REFUSALS:
            with self.subTest(what):
                with self.assertRaises(schema_model.SchemaError) as caught:
                    load(variant(change))
                self.assertIn(fragment, str(caught.exception))

    def test_the_project_schema_passes_the_checker(self):
        from schema_testing import SCHEMA_PATH
        loaded = schema_model.load(SCHEMA_PATH)
        self.assertTrue(loaded.records and loaded.sums and loaded.mixins and loaded.overrides)


if __name__ == "__main__":
    unittest.main()
