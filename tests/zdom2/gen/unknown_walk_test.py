"""The walk for unknown content as the generator writes it, against the
walk's table written out by hand: the types it visits from the root, and per
type the enumeration tests and descents in field order."""

import re
import unittest

from schema_testing import schema  # puts the generator on the path first
import unknown_walk  # noqa: E402

CANVAS = ["ZGroup", "ZBracketFrame", "ZCircle", "ZCircleFrame", "ZInvisibleFrame", "ZZoomArea", "ZShape",
          "ZRectangleFrame", "ZSquare", "ZTriangle", "ZSwfGraphics", "ZPdf", "ZImage", "ZPlaceholder", "ZLine",
          "ZArrow", "ZText", "ZVideo", "ZMarker", "ZPencil"]
VISITED = {"Zavra", "Background", "BackgroundImage", "BackgroundSwfGraphics", "Sound", "DocumentStyle",
           "FontClass", "FontFamily", "FontFace", "StyleDeclaration", "StyleBlock", "Logo", "Overview",
           "LinearSmartStructure", "ChainSmartStructure", "FlyToObject", "FlyToOverview", "FadeInObject",
           "FadeOutObject", "ZoomToObject", "ZoomToOverview", "PlainTextNarrative", "TemplateInfo",
           "ConnectorEnd", "BackgroundLayer", "PathStep", "PathAction", "Narrative", "SmartStructure",
           "ZObject"} | set(CANVAS)

# (type, [("test", field) or ("descend", field)]) in the walk's order.
STEPS = {
    "Zavra": [("test", "AspectRatio"), ("descend", "Background"), ("descend", "BackgroundSound"),
              ("descend", "DocumentStyle"), ("descend", "Logo"), ("descend", "Overview"), ("descend", "Path"),
              ("test", "ZavraType"), ("descend", "TemplateInfo"), ("descend", "ZObjects")],
    "Background": [("test", "LayerType"), ("descend", "Layers")],
    "DocumentStyle": [("descend", "FontClasses"), ("descend", "FontFamilies"), ("descend", "StyleDeclarations")],
    "FontClass": [("test", "FontStyle"), ("test", "FontWeight")],
    "FontFace": [("test", "FontStyle"), ("test", "FontWeight")],
    "StyleBlock": [("test", "FillTypeMaybe")],
    "FlyToObject": [("descend", "Actions"), ("descend", "Narrative"), ("descend", "Sound")],
    "ZoomToOverview": [("descend", "Narrative")],
    "ZGroup": [("test", "CoverType"), ("descend", "SmartStructure")],
    "ZShape": [("test", "ShapeType")],
    "ZLine": [("descend", "ConnectorHead"), ("descend", "ConnectorTail")],
    "ZText": [],
    "BackgroundImage": [],
}


def steps_of(text):
    found = []
    for line in text.splitlines():
        test = re.search(r"IsKnown\((?:v->FromJust\(\)|o\.Get(\w+)\(\))", line)
        maybe = re.search(r"o\.Get(\w+)\(\); v->IsJust", line)
        descend = re.search(r"o\.GetMutable(\w+)\(\)", line)
        if maybe:
            found.append(("test", maybe.group(1)))
        elif test and test.group(1):
            found.append(("test", test.group(1)))
        elif descend:
            found.append(("descend", descend.group(1)))
    return found


class UnknownWalkTest(unittest.TestCase):
    def test_the_root_is_the_record_no_field_refers_to(self):
        self.assertEqual(schema().root_record(), "Zavra")

    def test_every_type_reachable_from_the_root_is_visited(self):
        visited = {name for _, name in unknown_walk._reachable(schema(), "Zavra")}
        kinds = {k.name for s in visited if s in schema().sum_names for k in schema().kinds(s) if not k.generic}
        self.assertEqual(visited | kinds, VISITED)

    def test_tests_and_descents_follow_the_fields(self):
        for owner, expected in STEPS.items():
            with self.subTest(owner=owner):
                self.assertEqual(steps_of(unknown_walk._field_steps(schema(), owner)), expected)


if __name__ == "__main__":
    unittest.main()
