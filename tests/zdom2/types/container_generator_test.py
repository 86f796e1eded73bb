"""The container family of the zdom2 generator: the files it announces to
CMake are the files it writes, templates leave no hole unfilled, files it
no longer writes go, and elements it cannot render are refused with a clear message."""

import contextlib
import io
import json
import os
import tempfile
import unittest

import generate

SOURCE = os.environ.get("ZAVRA_SOURCE_DIR",
                        os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..")))
REAL_SCHEMA = os.path.join(SOURCE, "zdom2", "schema", "schema.json")
TEST_SCHEMA = os.path.join(SOURCE, "tests", "zdom2", "types", "test_schema.json")
RECORD_SCHEMA = os.path.join(SOURCE, "tests", "zdom2", "types", "record_schema.json")
TEMPLATES = os.path.join(SOURCE, "zdom2", "gen", "templates")


def run(*args):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        status = generate.main(["generate.py", *args])
    return status, out.getvalue()


def written(folder):
    found = set()
    for root, _, files in os.walk(folder):
        for name in files:
            if not name.startswith(".zdom2-"):  # the families' lists of their files
                found.add(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    return found


def schema_with_array(element_type):
    """A schema the checker accepts, with one array field of element_type."""
    return {
        "enumerations": [{"name": "Mood", "constantsKeepText": False,
                          "values": [{"text": "calm", "constant": "Calm"}]}],
        "records": [{
            "name": "Box", "recordName": "box", "freezeText": "InternalFreeze() called on frozen Box with zdomId ",
            "fields": [{"name": "items", "type": f"Array<{element_type}>", "default": []}],
            "fieldOrder": ["items"],
        }],
    }


class ContainerGeneratorTest(unittest.TestCase):
    def test_the_listed_outputs_are_the_written_files(self):
        cases = [
            ("real schema, library categories", REAL_SCHEMA, ["--families", "containers",
                                                              "--categories", "primitive,enum"]),
            ("test schema, every category", TEST_SCHEMA, ["--families", "containers"]),
            ("test schema less the library's", TEST_SCHEMA, ["--families", "containers",
                                                             "--skip-containers-of", REAL_SCHEMA]),
            ("real schema, every family", REAL_SCHEMA, []),
            ("record test schema, records", RECORD_SCHEMA, ["--families", "records"]),
        ]
        for name, schema, options in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as out:
                status, listing = run(*options, "--list-outputs", schema, TEMPLATES, out)
                self.assertEqual(status, 0)
                listed = {os.path.relpath(line, out) for line in listing.splitlines()}
                self.assertEqual(written(out), set())  # listing writes nothing
                self.assertEqual(run(*options, schema, TEMPLATES, out)[0], 0)
                self.assertEqual(written(out), listed)
                for path in listed:
                    with open(os.path.join(out, path), encoding="utf-8") as f:
                        text = f.read()
                    self.assertNotIn("${", text, path)
                    if path.endswith(".h"):
                        self.assertTrue(text.startswith("#pragma once\n"), path)

    def test_the_library_gets_the_three_primitive_arrays(self):
        # The arrays of primitive values of the document model: tokens,
        # references and points; the record and sum arrays wait for their
        # element classes.
        with tempfile.TemporaryDirectory() as out:
            _, listing = run("--families", "containers", "--categories", "primitive,enum", "--list-outputs",
                             REAL_SCHEMA, TEMPLATES, out)
        arrays = {os.path.basename(p) for p in listing.splitlines()
                  if os.path.basename(p).startswith(("Array", "IArray", "MirrorArray"))}
        expected = set()
        for name in ("ArrayToken", "ArrayRef", "ArrayPoint"):
            expected |= {f"I{name}.h", f"{name}.h", f"{name}.cpp", f"{name}Data.h", f"{name}Data.cpp",
                         f"Mirror{name}.h", f"Mirror{name}.cpp"}
        self.assertEqual(arrays, expected)

    def test_the_library_makes_the_records_whose_field_types_have_classes(self):
        # The sums without a resolved style have classes, so the background
        # (layers) and the overview (smart structure) are made with their
        # containers; the root comes once the canvas objects (another
        # family's) have live and data classes. The style block comes in its flattened form, and the
        # declarations and document style that hold it with it.
        with tempfile.TemporaryDirectory() as out:
            _, listing = run("--list-outputs", REAL_SCHEMA, TEMPLATES, out)
        names = {os.path.basename(p) for p in listing.splitlines()}
        made = {"ConnectorEnd", "FontClass", "FontFace", "FontFamily", "Logo", "Sound", "TemplateInfo",
                "StyleBlock", "StyleDeclaration", "DocumentStyle", "Background", "Overview"}
        for record in made:
            self.assertTrue({f"I{record}.h", f"{record}.cpp", f"{record}Data.cpp", f"Mirror{record}.cpp"} <= names,
                            record)
        self.assertTrue({"IZavra.h", "Zavra.cpp", "ZavraData.cpp", "MirrorZavra.cpp"} <= names)
        self.assertTrue({"IStyled.h", "Styled.h", "IMediaAsset.h", "MediaAsset.h"} <= names)
        for container in ("MaybeLogo", "ArrayFontFace", "ArrayStyleDeclaration", "ArrayBackgroundLayer",
                          "MaybeSmartStructure", "MaybeNarrative", "ArrayPathAction", "ArrayPathStep"):
            self.assertIn(f"{container}.cpp", names)
        self.assertTrue({"ArrayZObject.cpp", "ArrayZObjectData.cpp", "MirrorArrayZObject.cpp"} <= names)

    def test_the_library_makes_the_sums_without_a_resolved_style(self):
        with tempfile.TemporaryDirectory() as out:
            _, listing = run("--list-outputs", REAL_SCHEMA, TEMPLATES, out)
        names = {os.path.basename(p) for p in listing.splitlines()}
        kinds = {
            "BackgroundLayer": ["BackgroundImage", "BackgroundSwfGraphics", "BackgroundLayerXConstructor"],
            "Narrative": ["PlainTextNarrative", "NarrativeXConstructor"],
            "PathAction": ["FadeInObject", "FadeOutObject", "ZoomToObject", "ZoomToOverview",
                           "PathActionXConstructor"],
            "PathStep": ["FlyToObject", "FlyToOverview", "PathStepXConstructor"],
            "SmartStructure": ["LinearSmartStructure", "ChainSmartStructure", "SmartStructureXConstructor"],
        }
        for sum_name, kind_names in kinds.items():
            self.assertTrue({f"I{sum_name}.h", f"{sum_name}.cpp", f"{sum_name}Data.cpp",
                             f"Mirror{sum_name}.cpp"} <= names, sum_name)
            for kind in kind_names:
                self.assertTrue({f"I{kind}.h", f"{kind}.cpp", f"{kind}Data.cpp"} <= names, kind)
        # The mixins of the kinds are written once, by the records family.
        self.assertTrue({"ITransformedImage.h", "SwfGraphics.h", "IHasTarget.h", "Image.h"} <= names)
        # The canvas objects resolve a style: their live classes and mirror
        # come from the canvas family, once each.
        self.assertEqual(sum(1 for p in listing.splitlines() if os.path.basename(p) == "ZObject.cpp"), 1)
        self.assertEqual(sum(1 for p in listing.splitlines() if os.path.basename(p) == "MirrorZObject.cpp"), 1)

    def test_files_of_containers_no_longer_made_are_removed(self):
        # The real schema's optional enumerations, then the test schema's
        # containers (which have none) into the same folder: the files of
        # the first run go, a file the generator never wrote stays.
        with tempfile.TemporaryDirectory() as out:
            types = os.path.join(out, "zdom2", "types")
            run("--families", "containers", "--categories", "enum", REAL_SCHEMA, TEMPLATES, out)
            self.assertTrue(os.path.exists(os.path.join(types, "MaybeFillType.h")))
            with open(os.path.join(types, "Keep.h"), "w", encoding="utf-8") as f:
                f.write("// not generated\n")
            run("--families", "containers", TEST_SCHEMA, TEMPLATES, out)
            self.assertFalse(os.path.exists(os.path.join(types, "MaybeFillType.h")))
            self.assertFalse(os.path.exists(os.path.join(types, "MaybeFillTypeData.cpp")))
            self.assertTrue(os.path.exists(os.path.join(types, "Keep.h")))
            self.assertTrue(os.path.exists(os.path.join(types, "ArrayGadget.h")))

    def test_arrays_of_elements_without_conversions_are_refused(self):
        for element in ("double", "string", "Mood"):
            with self.subTest(element), tempfile.TemporaryDirectory() as out:
                path = os.path.join(out, "schema.json")
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(schema_with_array(element), f)
                with self.assertRaisesRegex(ValueError, "arrays of " + element + " are not supported"):
                    run("--families", "containers", "--list-outputs", path, TEMPLATES, out)

    def test_unknown_categories_and_families_are_refused(self):
        with tempfile.TemporaryDirectory() as out:
            with self.assertRaisesRegex(ValueError, "unknown element category 'records'"):
                run("--categories", "records", TEST_SCHEMA, TEMPLATES, out)
            with contextlib.redirect_stderr(io.StringIO()), self.assertRaises(SystemExit):
                run("--families", "everything", TEST_SCHEMA, TEMPLATES, out)


if __name__ == "__main__":
    unittest.main()


class FlattenedRecordTest(unittest.TestCase):
    """The flattened form serves records whose fields are all optional
    single values; any other field, or setter forms without the view form,
    stop the generator with a message naming the record or field."""

    def render_with(self, fields, forms):
        with open(RECORD_SCHEMA, encoding="utf-8") as f:
            data = json.load(f)
        data["records"].append({
            "name": "Panel", "recordName": "panel",
            "freezeText": "InternalFreeze() called on frozen Panel with zdomId ",
            "fields": fields, "fieldOrder": [field["name"] for field in fields]})
        data.setdefault("overrides", []).extend([
            {"aspect": "flattenedOptionals", "type": "Panel", "value": True, "why": "test"},
            {"aspect": "setterForms", "type": "Panel", "value": forms, "why": "test"}])
        with tempfile.TemporaryDirectory() as out:
            path = os.path.join(out, "schema.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(data, f)
            return run("--families", "records", path, TEMPLATES, out)

    def test_optional_single_values_are_flattened(self):
        status, _ = self.render_with([{"name": "width", "type": "Maybe<double>", "default": None},
                                      {"name": "fill", "type": "Maybe<FillType>", "default": None}],
                                     ["view", "clear"])
        self.assertEqual(status, 0)

    def test_other_fields_and_forms_are_refused(self):
        optional = {"name": "width", "type": "Maybe<double>", "default": None}
        cases = [
            ([optional, {"name": "tags", "type": "Array<token>", "default": []}], ["view"], "field tags"),
            ([optional, {"name": "size", "type": "double", "default": 1.0}], ["view"], "field size"),
            ([optional], ["value", "clear"], "Panel: setter forms"),
        ]
        for fields, forms, message in cases:
            with self.subTest(message):
                with self.assertRaises(ValueError) as caught:
                    self.render_with(fields, forms)
                self.assertIn(message, str(caught.exception))
