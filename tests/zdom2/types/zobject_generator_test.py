"""The zobjects family of the zdom2 generator: which canvas kinds it makes
as their field types gain classes, what the data factory lists, which
mixin interfaces the kinds bring in, and the defaults it refuses to
write."""

import os
import re
import unittest

import cpp_face
import default_data
import generate
import records
import schema_model
import zobjects

SOURCE = os.environ.get("ZAVRA_SOURCE_DIR",
                        os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..")))
REAL_SCHEMA = os.path.join(SOURCE, "zdom2", "schema", "schema.json")
TEMPLATES = os.path.join(SOURCE, "zdom2", "gen", "templates")

WITH_CHILDREN = ["ZGroup", "ZBracketFrame", "ZCircle", "ZCircleFrame", "ZInvisibleFrame",
                 "ZRectangleFrame", "ZSquare", "ZTriangle"]
WITHOUT_CHILDREN = ["ZZoomArea", "ZShape", "ZSwfGraphics", "ZPdf", "ZImage", "ZPlaceholder", "ZLine",
                    "ZArrow", "ZText", "ZVideo", "ZMarker", "ZPencil"]
CONTAINER_ELEMENTS = {"ConnectorEnd"}


class Options:
    def __init__(self, element_classes):
        self.element_classes = element_classes
        self.mixin_users = []


class ZObjectGeneratorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.schema = schema_model.load(REAL_SCHEMA)

    def made(self, element_classes):
        return [k.name for k in zobjects.made_kinds(self.schema, Options(element_classes))]

    def test_kinds_are_made_as_their_field_types_gain_classes(self):
        # Connectors wait for the connector end's classes.
        self.assertEqual(sorted(self.made(set())),
                         sorted([k for k in WITHOUT_CHILDREN if k not in ("ZLine", "ZArrow")]
                                + ["ZObjectXConstructor"]))
        self.assertEqual(sorted(self.made(CONTAINER_ELEMENTS)), sorted(WITHOUT_CHILDREN + ["ZObjectXConstructor"]))
        everything = self.made(CONTAINER_ELEMENTS | {"SmartStructure"})
        # Tag order, the generic kind last.
        self.assertEqual(everything[:3], ["ZGroup", "ZBracketFrame", "ZCircle"])
        self.assertEqual(everything[-1], "ZObjectXConstructor")
        self.assertEqual(len(everything), 21)

    def render(self, element_classes):
        options = Options(element_classes)
        return zobjects.render(self.schema, cpp_face.Renderer(TEMPLATES), options)

    def test_the_factory_lists_exactly_the_made_kinds(self):
        for element_classes, kinds in [(CONTAINER_ELEMENTS, WITHOUT_CHILDREN),
                                       (CONTAINER_ELEMENTS | {"SmartStructure"}, WITH_CHILDREN + WITHOUT_CHILDREN)]:
            source = self.render(element_classes)["zdom2/types/ZObjectData.cpp"]
            listed = re.findall(r'\{"(z[A-Za-z]+)", &Make<(\w+)Data>\}', source)
            self.assertEqual(sorted(cls for _, cls in listed), sorted(kinds))
            for constructor, cls in listed:
                self.assertEqual(constructor, cls[0].lower() + cls[1:])

    def test_every_file_is_announced_and_no_hole_is_left(self):
        options = Options(CONTAINER_ELEMENTS | {"SmartStructure"})
        files = zobjects.render(self.schema, cpp_face.Renderer(TEMPLATES), options)
        self.assertEqual(sorted(files), sorted(zobjects.outputs(self.schema, options)))
        for path, text in files.items():
            self.assertNotIn("${", text, path)

    def test_live_classes_come_once_every_kind_is_made(self):
        # Some kinds made: data only, and no array of canvas objects.
        partial = self.render(CONTAINER_ELEMENTS)
        self.assertNotIn("zdom2/types/ZObject.cpp", partial)
        self.assertEqual(zobjects.element_classes(self.schema, CONTAINER_ELEMENTS), set())
        # Every kind: a live class each, and a live factory map of the
        # twenty kind names, the generic kind for the rest.
        files = self.render(CONTAINER_ELEMENTS | {"SmartStructure"})
        for kind in WITH_CHILDREN + WITHOUT_CHILDREN + ["ZObjectXConstructor"]:
            self.assertIn(f"zdom2/types/{kind}.cpp", files)
        listed = re.findall(r'\{"(z[A-Za-z]+)", &MakeLiveKind<ZObject, (\w+), \w+Data>\}', files["zdom2/types/ZObject.cpp"])
        self.assertEqual(sorted(cls for _, cls in listed), sorted(WITH_CHILDREN + WITHOUT_CHILDREN))
        self.assertIn("CreateLiveKind<ZObject, ZObjectXConstructor>", files["zdom2/types/ZObject.cpp"])
        self.assertEqual(zobjects.element_classes(self.schema, CONTAINER_ELEMENTS | {"SmartStructure"}),
                         {"ZObject"})

    def test_the_records_family_writes_the_mixins_of_the_made_kinds(self):
        args = generate.parse_arguments(["generate.py", REAL_SCHEMA, TEMPLATES, "out"])
        families = [generate.FAMILIES[name] for name in args.families]
        options = generate.make_options(args, self.schema, families)
        outputs = records.outputs(self.schema, options)
        for mixin in ["IHasPadding", "ITransformed", "IRectangular", "IConnector", "ICurvedLine", "IHasPoints",
                      "IPossiblyPlaceholder", "ISwfGraphics", "IPdf", "IImage", "ITransformedImage"]:
            self.assertIn(f"zdom2/types/{mixin}.h", outputs)
        # Made by no family yet: the children's mixin waits with its kinds.
        made = set(k.name for k in zobjects.made_kinds(self.schema, options))
        self.assertEqual("zdom2/types/IHasChildren.h" in outputs, "ZGroup" in made)

    def test_defaults_it_cannot_write_are_refused_by_field(self):
        field = schema_model.Field("label", schema_model.TypeRef("Maybe", "string", "primitive"), "ZText",
                                   False, False, {"just": "x"}, "present", False)
        with self.assertRaisesRegex(ValueError, "ZText.label: only Nothing"):
            default_data._default_value(field, "ZText.label")
        field = schema_model.Field("text", schema_model.TypeRef(None, "text", "primitive"), "ZText",
                                   False, False, "words", "present", False)
        with self.assertRaisesRegex(ValueError, "ZText.text: no default data"):
            default_data._default_value(field, "ZText.text")


if __name__ == "__main__":
    unittest.main()
