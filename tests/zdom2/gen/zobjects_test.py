"""The canvas objects of the schema against the model's own tables.

Every expectation is written out by hand from the tables that describe the
canvas objects (kind table, interface bases, fields per kind, field-name sets,
known-field sets of the walk for unknown content, default data, copies with new
ids, container users, writer forms, mirror defaults); none is read back from
the schema file.
"""

import unittest

from schema_testing import schema

IDENTITY = {"x": 0.0, "y": 0.0, "scale": 1.0, "angle": 0.0}
ASSETS = ["assetSourceFilename", "offlineAssetId", "onlineAssetId", "onlineAssetUrl"]
COVER = ["coverObject", "coverType", "isChapter", "isPage", "manualCovers", "smartStructure"]
GEOMETRY = ["height", "localToWorld", "styleClasses", "width"]
CONNECTOR_FLAGS = ["degenerateInvisible", "isHidden"]

GROUP = ["children", "coverObject", "coverType", "enabledZoomReveal", "id", "isChapter", "isPage",
         "localToWorld", "manualCovers", "smartStructure", "styleClasses"]
FRAME = sorted(GROUP + ["height", "width"])
CIRCLE = sorted(GROUP + ["radius"])
RECTANGLE = ["height", "id", "localToWorld", "styleClasses", "width"]
IMAGE = ["assetSourceFilename", "height", "id", "imageScaleX", "imageScaleY", "isFlipped", "isPlaceholder",
         "localToWorld", "mask", "offlineAssetId", "onlineAssetId", "onlineAssetUrl", "styleClasses", "width"]
SWF = sorted(IMAGE + ["swfBoundsLeft", "swfBoundsTop"])
PDF = sorted(IMAGE + ["pageNumber", "pdfBoundsLeft", "pdfBoundsTop", "transparent"])
CONNECTOR = ["arcHeight", "connectorHead", "connectorTail", "degenerateInvisible", "id", "isHidden",
             "localToWorld", "startEndDistance", "styleClasses"]
STROKE = ["id", "localToWorld", "points", "styleClasses"]
TEXT = ["id", "isPlaceholder", "localToWorld", "styleClasses", "text"]
VIDEO = ["assetSourceFilename", "id", "localToWorld", "offlineAssetId", "onlineAssetId", "onlineAssetUrl",
         "styleClasses", "videoType"]

# The kind table: tag order, constructor name, class name, the kind
# interface's mixin bases in base order (IZObject comes last), and the
# kind's fields in schema order (alphabetical: the order of getters, field-name
# constants and mirror rows).
KINDS = [
    ("zGroup", "ZGroup", ["HasChildren"], GROUP),
    ("zBracketFrame", "ZBracketFrame", ["HasBorder", "HasChildren", "HasFill", "HasThickness", "Rectangular"],
     FRAME),
    ("zCircle", "ZCircle", ["Circular", "HasBorder", "HasChildren", "HasFill", "HasThickness"], CIRCLE),
    ("zCircleFrame", "ZCircleFrame", ["HasBorder", "HasChildren", "HasFill", "HasThickness", "Rectangular"],
     FRAME),
    ("zInvisibleFrame", "ZInvisibleFrame", ["HasBorder", "HasChildren", "HasFill", "Rectangular"], FRAME),
    ("zZoomArea", "ZZoomArea", ["Rectangular"], RECTANGLE),
    ("zShape", "ZShape", ["HasBorder", "HasFill", "HasThickness", "Rectangular"],
     sorted(RECTANGLE + ["shapeType"])),
    ("zRectangleFrame", "ZRectangleFrame", ["HasBorder", "HasChildren", "HasFill", "HasRadius", "Rectangular"],
     FRAME),
    ("zSquare", "ZSquare", ["HasBorder", "HasChildren", "HasFill", "Rectangular"], FRAME),
    ("zTriangle", "ZTriangle", ["HasBorder", "HasChildren", "HasFill", "Rectangular"], FRAME),
    ("zSwfGraphics", "ZSwfGraphics", ["MediaAsset", "PossiblyPlaceholder", "SwfGraphics"], SWF),
    ("zPdf", "ZPdf", ["MediaAsset", "Pdf", "PossiblyPlaceholder"], PDF),
    ("zImage", "ZImage", ["Image", "MediaAsset", "PossiblyPlaceholder"], IMAGE),
    ("zPlaceholder", "ZPlaceholder", ["HasBorder", "Rectangular"], RECTANGLE),
    ("zLine", "ZLine", ["Connector", "ConnectorStyle", "CurvedLine", "HasFill", "HasThickness"], CONNECTOR),
    ("zArrow", "ZArrow", ["Connector", "ConnectorStyle", "CurvedLine", "HasBorder", "HasFill", "HasThickness"],
     CONNECTOR),
    ("zText", "ZText", ["HasFont", "PossiblyPlaceholder"], TEXT),
    ("zVideo", "ZVideo", ["MediaAsset"], VIDEO),
    ("zMarker", "ZMarker", ["HasFill", "HasPoints", "HasThickness"], STROKE),
    ("zPencil", "ZPencil", ["HasFill", "HasPoints", "HasThickness"], STROKE),
]
CLASS = {ctor: cls for ctor, cls, _, _ in KINDS}
CHILDREN_KINDS = ["ZGroup", "ZBracketFrame", "ZCircle", "ZCircleFrame", "ZInvisibleFrame", "ZRectangleFrame",
                  "ZSquare", "ZTriangle"]

# Mixin interfaces with bases of their own, and the markers that carry no field.
MIXIN_BASES = {
    "HasFill": ["HasColor"], "HasFont": ["HasColor"], "Image": ["TransformedImage"],
    "SwfGraphics": ["TransformedImage"], "Pdf": ["TransformedImage"],
}
MARKERS = ["HasPadding", "HasColor", "HasBorder", "HasFill", "HasFont", "HasThickness", "HasRadius",
           "ConnectorStyle", "Image"]

# The known-field sets of the walk for unknown content.
KNOWN_FIELDS = {
    "ZGroup": set(GROUP), "ZCircle": set(GROUP) | {"radius"},
    "ZZoomArea": set(RECTANGLE), "ZPlaceholder": set(RECTANGLE),
    "ZShape": set(RECTANGLE) | {"shapeType"},
    "ZSwfGraphics": set(SWF), "ZPdf": set(PDF), "ZImage": set(IMAGE),
    "ZLine": set(CONNECTOR), "ZArrow": set(CONNECTOR), "ZText": set(TEXT), "ZVideo": set(VIDEO),
    "ZMarker": set(STROKE), "ZPencil": set(STROKE),
}
for _frame in ("ZBracketFrame", "ZCircleFrame", "ZInvisibleFrame", "ZRectangleFrame", "ZSquare", "ZTriangle"):
    KNOWN_FIELDS[_frame] = set(GROUP) | {"height", "width"}

# The data classes' schema sets (the names GetXFields withholds) and the
# names a copy with new ids carries among the extension fields. The zoom area
# and the shape withhold nothing; their copies carry the geometry so that a copy
# keeps the source's size, placement and classes.
NAME_SETS = {
    "ZGroup": (["children", "enabledZoomReveal", "id", "localToWorld", "styleClasses"], COVER),
    "ZCircle": (["children", "enabledZoomReveal", "id", "localToWorld", "radius", "styleClasses"], COVER),
    "ZZoomArea": ([], GEOMETRY),
    "ZShape": ([], GEOMETRY),
    "ZLine": (["arcHeight", "connectorHead", "connectorTail", "id", "localToWorld", "startEndDistance",
               "styleClasses"], CONNECTOR_FLAGS),
    "ZArrow": (["arcHeight", "connectorHead", "connectorTail", "id", "localToWorld", "startEndDistance",
                "styleClasses"], CONNECTOR_FLAGS),
    "ZSwfGraphics": (SWF, []), "ZPdf": (PDF, []), "ZImage": (IMAGE, []), "ZPlaceholder": (RECTANGLE, []),
    "ZText": (TEXT, []), "ZVideo": (VIDEO, []), "ZMarker": (STROKE, []), "ZPencil": (STROKE, []),
}
for _frame in ("ZBracketFrame", "ZCircleFrame", "ZInvisibleFrame", "ZRectangleFrame", "ZSquare", "ZTriangle"):
    NAME_SETS[_frame] = (["children", "enabledZoomReveal", "height", "id", "localToWorld", "styleClasses",
                          "width"], COVER)

# Fields a document must state: the default factories take them, in this order.
FACTORY_ARGUMENTS = {cls: ["id"] for _, cls, _, _ in KINDS}
FACTORY_ARGUMENTS.update({"ZShape": ["id", "shapeType"], "ZVideo": ["id", "videoType"]})

# Default of every defaulted field for an absent property, as the schema
# writes it: null is nothing, [] the empty array, "" the empty rich text.
DEFAULTS = {
    "localToWorld": IDENTITY, "styleClasses": [], "children": [], "points": [],
    "enabledZoomReveal": False, "isFlipped": False, "isPlaceholder": False, "transparent": False,
    "height": 0.0, "width": 0.0, "radius": 30.0, "imageScaleX": 1.0, "imageScaleY": 1.0, "pageNumber": 1,
    "pdfBoundsLeft": 0.0, "pdfBoundsTop": 0.0, "arcHeight": 0.0, "startEndDistance": 0.0,
    "assetSourceFilename": None, "offlineAssetId": None, "onlineAssetId": None, "onlineAssetUrl": None,
    "mask": None, "swfBoundsLeft": None, "swfBoundsTop": None, "connectorHead": None, "connectorTail": None,
    "text": "", "coverObject": None, "smartStructure": None, "coverType": "single", "isChapter": False,
    "isPage": False, "manualCovers": [], "degenerateInvisible": False, "isHidden": False,
}

# Fields whose default the kind's default data holds among the phantom fields;
# every other defaulted field is present in the default data.
HELD_PHANTOM = {cls: COVER for cls in CHILDREN_KINDS}
HELD_PHANTOM.update({"ZZoomArea": GEOMETRY, "ZShape": GEOMETRY, "ZLine": CONNECTOR_FLAGS,
                     "ZArrow": CONNECTOR_FLAGS})

# Value types of the fields, as type expressions.
TYPES = {
    "id": "string", "localToWorld": "transform2d", "styleClasses": "Array<token>",
    "children": "Array<ref>", "coverObject": "Maybe<ref>", "coverType": "CoverType",
    "enabledZoomReveal": "bool", "isChapter": "bool", "isPage": "bool", "manualCovers": "Array<ref>",
    "smartStructure": "Maybe<SmartStructure>", "height": "double", "width": "double", "radius": "double",
    "isPlaceholder": "bool", "assetSourceFilename": "Maybe<string>", "offlineAssetId": "Maybe<string>",
    "onlineAssetId": "Maybe<string>", "onlineAssetUrl": "Maybe<string>", "imageScaleX": "double",
    "imageScaleY": "double", "isFlipped": "bool", "mask": "Maybe<rectangle>", "swfBoundsLeft": "Maybe<double>",
    "swfBoundsTop": "Maybe<double>", "pageNumber": "int", "pdfBoundsLeft": "double", "pdfBoundsTop": "double",
    "transparent": "bool", "connectorHead": "Maybe<ConnectorEnd>", "connectorTail": "Maybe<ConnectorEnd>",
    "degenerateInvisible": "bool", "arcHeight": "double", "isHidden": "bool", "startEndDistance": "double",
    "points": "Array<point>", "shapeType": "ShapeType", "text": "text", "videoType": "string",
}

# Object ids a copy with new ids maps: the object's own id and its children;
# connector ends through the connector end's target. The cover object and the
# manual covers hold ids as well and are mapped too: carried over unmapped,
# a copy of a whole document would point at objects that no longer exist.
REMAPPED_FIELDS = {"id", "children", "coverObject", "manualCovers"}

# Container classes and their users among the canvas objects.
CONTAINER_USERS = {
    "ArrayToken": {(cls, "styleClasses") for _, cls, _, _ in KINDS} | {("ZObjectXConstructor", "styleClasses")},
    "ArrayRef": {(cls, f) for cls in CHILDREN_KINDS for f in ("children", "manualCovers")},
    "ArrayPoint": {("ZMarker", "points"), ("ZPencil", "points")},
    "MaybeRef": {(cls, "coverObject") for cls in CHILDREN_KINDS},
    "MaybeSmartStructure": {(cls, "smartStructure") for cls in CHILDREN_KINDS},
    "MaybeConnectorEnd": {(cls, f) for cls in ("ZLine", "ZArrow") for f in ("connectorHead", "connectorTail")},
    "MaybeRectangle": {(cls, "mask") for cls in ("ZSwfGraphics", "ZPdf", "ZImage")},
    "MaybeDouble": {("ZSwfGraphics", "swfBoundsLeft"), ("ZSwfGraphics", "swfBoundsTop")},
    "MaybeString": {(cls, f) for cls in ("ZSwfGraphics", "ZPdf", "ZImage", "ZVideo") for f in ASSETS},
}

# The generic mirror's defaults for constructor values of these kinds: the
# cover fields of the kinds with children, the two flags of the connectors;
# nothing for the zoom area and the shape.
MIRROR_TABLE = {ctor: COVER for ctor in ("zGroup", "zBracketFrame", "zCircle", "zCircleFrame",
                                          "zInvisibleFrame", "zRectangleFrame", "zSquare", "zTriangle")}
MIRROR_TABLE.update({"zLine": CONNECTOR_FLAGS, "zArrow": CONNECTOR_FLAGS})


class CanvasObjectsTest(unittest.TestCase):
    def setUp(self):
        self.schema = schema()
        self.kinds = self.schema.kinds("ZObject")

    def fields(self, owner):
        return {f.name: f for f in self.schema.resolved_fields(owner)}

    def test_twenty_kinds_in_tag_order_and_the_generic_kind_last(self):
        entry = self.schema.sum("ZObject")
        self.assertEqual((entry["typeName"], entry["tagEnum"]), ("zObject", "ZObjectTag"))
        found = [(k.tag, k.constructor, k.name, k.generic) for k in self.kinds]
        expected = [(tag, ctor, cls, False) for tag, (ctor, cls, _, _) in enumerate(KINDS)]
        expected.append((20, None, "ZObjectXConstructor", True))
        self.assertEqual(found, expected)

    def test_base_interface_and_kind_mixins(self):
        entry = self.schema.sum("ZObject")
        self.assertEqual(entry["mixins"], ["HasPadding", "Styled", "Transformed"])
        for kind in self.kinds[:-1]:
            with self.subTest(kind=kind.name):
                self.assertEqual(kind.data["mixins"], KINDS[kind.tag][2])
        for mixin, bases in MIXIN_BASES.items():
            self.assertEqual(self.schema.mixin(mixin)["bases"], bases, mixin)
        for marker in MARKERS:
            self.assertEqual(self.schema.mixin(marker)["fields"], [], marker)

    def test_fields_of_every_kind_in_schema_order(self):
        for kind in self.kinds[:-1]:
            with self.subTest(kind=kind.name):
                self.assertEqual([f.name for f in self.schema.resolved_fields(kind.name)], KINDS[kind.tag][3])

    def test_field_value_types(self):
        for kind in self.kinds[:-1]:
            for field in self.schema.resolved_fields(kind.name):
                with self.subTest(kind=kind.name, field=field.name):
                    element = field.type.element
                    text = element if field.type.container is None else f"{field.type.container}<{element}>"
                    self.assertEqual(text, TYPES[field.name])

    def test_generic_kind_exposes_the_common_fields_without_name_sets(self):
        fields = self.schema.resolved_fields("ZObjectXConstructor")
        self.assertEqual([f.name for f in fields], ["id", "localToWorld", "styleClasses"])
        self.assertIsNone(self.schema.name_sets("ZObjectXConstructor"))
        self.assertEqual(self.schema.writer_form("ZObjectXConstructor"), "xConstructor")
        # The mirror gives a generic canvas object a placement and a class list, never an id.
        self.assertEqual(sorted(self.schema.mirror_phantoms("ZObjectXConstructor")),
                         ["localToWorld", "styleClasses"])

    def test_known_field_sets_of_the_walk_for_unknown_content(self):
        for owner, expected in KNOWN_FIELDS.items():
            with self.subTest(owner=owner):
                self.assertEqual(self.schema.known_fields(owner), expected)
                self.assertEqual(set(self.schema.name_sets(owner)["schema"]), expected)

    def test_name_sets_of_the_data_classes(self):
        self.assertEqual(set(NAME_SETS), {cls for _, cls, _, _ in KINDS})
        for owner, (withheld, carried) in NAME_SETS.items():
            with self.subTest(owner=owner):
                sets = self.schema.name_sets(owner)
                self.assertEqual(sorted(sets["property"]), sorted(withheld), "names GetXFields withholds")
                self.assertEqual(sorted(sets["carriedOver"]), sorted(carried), "names a copy carries")

    def test_element_properties_are_the_fields_a_document_states_outside_xfields(self):
        # The zoom area's and the shape's geometry are properties of their elements
        # although their data classes withhold none of them.
        for kind in self.kinds[:-1]:
            with self.subTest(kind=kind.name):
                stated = {f.name for f in self.schema.resolved_fields(kind.name) if not f.phantom}
                self.assertEqual(stated, KNOWN_FIELDS[kind.name] - set(self.phantom_roles(kind.name)))

    def phantom_roles(self, owner):
        """Fields that a document gives in "xFields" only: the later-added ones."""
        if owner in CHILDREN_KINDS:
            return COVER
        if owner in ("ZLine", "ZArrow"):
            return CONNECTOR_FLAGS
        return []

    def test_default_factories_take_the_mandatory_fields_in_order(self):
        for owner, arguments in FACTORY_ARGUMENTS.items():
            with self.subTest(owner=owner):
                fields = self.schema.resolved_fields(owner)
                self.assertEqual([f.name for f in fields if f.mandatory], arguments)

    def test_defaults_and_where_the_default_data_holds_them(self):
        for kind in self.kinds[:-1]:
            phantom = set(HELD_PHANTOM.get(kind.name, []))
            for field in self.schema.resolved_fields(kind.name):
                if field.mandatory:
                    continue
                with self.subTest(kind=kind.name, field=field.name):
                    expected = DEFAULTS[field.name]
                    self.assertEqual(field.default, expected)
                    self.assertEqual(type(field.default) is bool, type(expected) is bool)
                    self.assertEqual(field.default_in, "phantom" if field.name in phantom else "present")

    def test_object_ids_a_copy_with_new_ids_maps(self):
        for kind in self.kinds:
            for field in self.schema.resolved_fields(kind.name):
                with self.subTest(kind=kind.name, field=field.name):
                    self.assertEqual(field.remap_ids, field.name in REMAPPED_FIELDS)
        # Connector ends are copied as records: their target is the mapped id.
        self.assertTrue(self.fields("ConnectorEnd")["target"].remap_ids)

    def test_container_classes_and_their_canvas_users(self):
        canvas = {k.name for k in self.kinds}
        found = {}
        for name, users in self.schema.container_users().items():
            mine = {u for u in users if u[0] in canvas}
            if mine:
                found[name] = mine
        self.assertEqual(sorted(found), sorted(CONTAINER_USERS))
        for name, users in CONTAINER_USERS.items():
            with self.subTest(container=name):
                self.assertEqual(found[name], users)

    def test_writer_emits_zoom_areas_and_shapes_in_the_generic_form(self):
        for ctor, cls, _, _ in KINDS:
            with self.subTest(kind=cls):
                expected = "xConstructor" if ctor in ("zZoomArea", "zShape") else "element"
                self.assertEqual(self.schema.writer_form(cls), expected)

    def test_mutable_getters_of_later_added_containers_set_the_child_flag(self):
        for cls in CHILDREN_KINDS:
            for name, expected in (("coverObject", True), ("manualCovers", True), ("smartStructure", True),
                                   ("children", False), ("styleClasses", False)):
                with self.subTest(kind=cls, field=name):
                    self.assertEqual(self.schema.sets_child_flag(cls, name), expected)
        for cls in ("ZZoomArea", "ZShape", "ZLine", "ZMarker", "ZVideo"):
            self.assertFalse(self.schema.sets_child_flag(cls, "styleClasses"), cls)

    def test_named_kinds_get_no_generic_mirror_defaults_of_their_own(self):
        for kind in self.kinds[:-1]:
            self.assertEqual(self.schema.mirror_phantoms(kind.name), [], kind.name)

    def test_named_kinds_read_their_current_name_with_get_constructor_name(self):
        self.assertEqual(self.schema.constructor_name_accessor("ZObject"), "GetConstructorName")

    def test_generic_mirror_table_agrees_with_the_typed_phantom_defaults(self):
        tables = self.schema.data["defaultFieldTables"]
        groups = tables["fieldGroups"]

        def expand(names):
            out = []
            for name in names:
                out.extend(groups[name[1:]] if name.startswith("@") else [name])
            return out

        canvas = {ctor: expand(names) for ctor, names in tables["constructors"].items() if ctor in CLASS}
        self.assertEqual({c: sorted(f) for c, f in canvas.items()},
                         {c: sorted(f) for c, f in MIRROR_TABLE.items()})
        for ctor, names in canvas.items():
            fields = self.fields(CLASS[ctor])
            for name in names:
                with self.subTest(kind=ctor, field=name):
                    entry = tables["defaults"][name]
                    default = fields[name].default
                    if entry["kind"] in ("bool", "double"):
                        self.assertEqual(entry["value"], default)
                    elif entry["kind"] == "enum":
                        self.assertEqual((entry["enumeration"], entry["text"]), ("CoverType", default))
                    elif entry["kind"] == "array":
                        self.assertEqual(default, [])
                    else:
                        self.assertEqual((entry["kind"], default), ("maybe", None))

    def test_mirror_rows_styles_factories_and_copies_follow_the_common_rule(self):
        # The mirror's field tables of the frames, the zoom area, the PDF page
        # and the line, rows in table order.
        rows = {
            "ZBracketFrame": ["children", "coverObject", "coverType", "enabledZoomReveal", "height", "id",
                              "isChapter", "isPage", "localToWorld", "manualCovers", "smartStructure",
                              "styleClasses", "width"],
            "ZZoomArea": ["height", "id", "localToWorld", "styleClasses", "width"],
            "ZPdf": ["assetSourceFilename", "height", "id", "imageScaleX", "imageScaleY", "isFlipped",
                     "isPlaceholder", "localToWorld", "mask", "offlineAssetId", "onlineAssetId", "onlineAssetUrl",
                     "pageNumber", "pdfBoundsLeft", "pdfBoundsTop", "styleClasses", "transparent", "width"],
            "ZLine": CONNECTOR,
        }
        for owner, order in rows.items():
            self.assertEqual(self.schema.mirror_order(owner), order, owner)
        for kind in self.kinds[:-1]:
            with self.subTest(kind=kind.name):
                self.assertTrue(self.schema.style_from_classes(kind.name))
                self.assertFalse(self.schema.copies_all_extension_fields(kind.name))
                self.assertEqual(self.schema.default_factory_name(kind.name), f"CreateDefault{kind.name}Data")

    def test_texts_of_the_canvas_objects(self):
        self.assertEqual(self.schema.sum("ZObject")["freezeText"],
                         "InternalFreeze() called on frozen ZObject with zdomId ")
        for kind in self.kinds:
            with self.subTest(kind=kind.name):
                self.assertEqual(kind.data["applyPatchText"], f"STRIPPED function {kind.name}::ApplyPatch")


if __name__ == "__main__":
    unittest.main()
