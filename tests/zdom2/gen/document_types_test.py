"""The non-canvas document types of the schema against the model's own tables.

Every expectation below is written out by hand from the tables of the model's
description (known-field sets of the walk for unknown content, kind tags,
default data, name sets, copies with new ids, container users, writer forms);
none is read back from the schema file.
"""

import unittest

from schema_testing import canvas_kinds, container_users_of, schema

IDENTITY = {"x": 0.0, "y": 0.0, "scale": 1.0, "angle": 0.0}
ASSETS = ["assetSourceFilename", "offlineAssetId", "onlineAssetId", "onlineAssetUrl"]
LAYER = ["assetSourceFilename", "depth", "fadeScale", "height", "imageScaleX", "imageScaleY", "isFlipped",
         "localToWorld", "mask", "offlineAssetId", "onlineAssetId", "onlineAssetUrl", "width"]
STYLE_PROPERTIES = [
    "alpha", "attachPadding", "backgroundAlpha", "backgroundColor", "backgroundPadding", "borderAlpha",
    "borderColor", "borderThickness", "color", "deprecatedBackgroundPaddingHorizontal",
    "deprecatedBackgroundPaddingVertical", "displayBackground", "fillType", "fontClass", "gradEndAlpha",
    "gradEndColor", "gradStartAlpha", "gradStartColor", "padding", "radius", "thickness"]
STYLE_PHANTOMS = ["attachPadding", "deprecatedBackgroundPaddingHorizontal", "deprecatedBackgroundPaddingVertical"]

ROOT = ["aspectRatio", "background", "backgroundSound", "documentStyle", "logo", "overview", "path", "zavraType",
        "templateInfo", "zObjects"]

# The walk for unknown content: the known-field set of every record and kind.
KNOWN_FIELDS = {
    "Zavra": set(ROOT),
    "Background": {"layerType", "layers", "styleClasses"},
    "BackgroundImage": set(LAYER),
    "BackgroundSwfGraphics": set(LAYER) | {"swfBoundsLeft", "swfBoundsTop"},
    "Sound": {"assetSourceFilename", "audioType", "mediaLength", "offlineAssetId", "onlineAssetId", "onlineAssetUrl"},
    "DocumentStyle": {"fontClasses", "fontFamilies", "styleDeclarations"},
    "FontClass": {"fontFamily", "fontStyle", "fontWeight", "name"},
    "FontFamily": {"fontFaces", "name"},
    "FontFace": {"fontSrc", "fontStyle", "fontWeight"},
    "StyleDeclaration": {"styleBlock", "styleSelector"},
    "StyleBlock": set(STYLE_PROPERTIES),
    "Logo": set(ASSETS) | {"styleClasses"},
    "Overview": {"minimumScale", "smartStructure", "styleClasses", "usesChapters", "usesSmartStructure"},
    "LinearSmartStructure": {"baseline", "children", "id", "widthUpscaleOnArcPercent"},
    "ChainSmartStructure": {"chainLinks", "children", "id"},
    "FlyToObject": {"actions", "narrative", "sound", "target"},
    "FlyToOverview": {"actions", "narrative", "sound"},
    "FadeInObject": {"narrative", "target"},
    "FadeOutObject": {"narrative", "target"},
    "ZoomToObject": {"narrative", "target"},
    "ZoomToOverview": {"narrative"},
    "PlainTextNarrative": {"text"},
    "TemplateInfo": {"baseId", "themeId"},
    "ConnectorEnd": {"target"},
}

# Sum types: type name, tag enumeration, kinds in tag order (constructor
# name, class name), the generic kind last.
SUMS = {
    "BackgroundLayer": ("backgroundLayer", "BackgroundLayerTag", [
        ("backgroundImage", "BackgroundImage"), ("backgroundSwfGraphics", "BackgroundSwfGraphics"),
        (None, "BackgroundLayerXConstructor")]),
    "PathStep": ("pathStep", "PathStepTag", [
        ("flyToObject", "FlyToObject"), ("flyToOverview", "FlyToOverview"), (None, "PathStepXConstructor")]),
    "PathAction": ("pathAction", "PathActionTag", [
        ("fadeInObject", "FadeInObject"), ("fadeOutObject", "FadeOutObject"), ("zoomToObject", "ZoomToObject"),
        ("zoomToOverview", "ZoomToOverview"), (None, "PathActionXConstructor")]),
    "Narrative": ("narrative", "NarrativeTag", [
        ("plainTextNarrative", "PlainTextNarrative"), (None, "NarrativeXConstructor")]),
    "SmartStructure": ("smartStructure", "SmartStructureTag", [
        ("linearSmartStructure", "LinearSmartStructure"), ("chainSmartStructure", "ChainSmartStructure"),
        (None, "SmartStructureXConstructor")]),
}

# The fields a generic kind exposes: those of the sum's base interface.
GENERIC_FIELDS = {
    "BackgroundLayerXConstructor": ["assetSourceFilename", "depth", "fadeScale", "localToWorld",
                                    "offlineAssetId", "onlineAssetId", "onlineAssetUrl"],
    "PathStepXConstructor": ["actions", "narrative", "sound"],
    "PathActionXConstructor": ["narrative"],
    "NarrativeXConstructor": [],
    "SmartStructureXConstructor": ["children", "id"],
}

# Name sets of the data classes: properties (withheld by GetXFields),
# carried-over names (the copy's generic-copy set), schema names.
NAME_SETS = {
    "Zavra": ([n for n in ROOT if n != "zavraType"], ["zavraType"], ROOT),
    "Background": (["layerType", "layers", "styleClasses"], [], ["layerType", "layers", "styleClasses"]),
    "Logo": (ASSETS + ["styleClasses"], [], ASSETS + ["styleClasses"]),
    "ConnectorEnd": (["target"], [], ["target"]),
    "DocumentStyle": (["fontClasses", "fontFamilies", "styleDeclarations"], [],
                      ["fontClasses", "fontFamilies", "styleDeclarations"]),
    "FontClass": (["fontFamily", "fontStyle", "fontWeight", "name"], [],
                  ["fontFamily", "fontStyle", "fontWeight", "name"]),
    "FontFace": (["fontSrc", "fontStyle", "fontWeight"], [], ["fontSrc", "fontStyle", "fontWeight"]),
    "FontFamily": (["fontFaces", "name"], [], ["fontFaces", "name"]),
    "Overview": (["minimumScale", "smartStructure", "styleClasses", "usesSmartStructure"], ["usesChapters"],
                 ["minimumScale", "smartStructure", "styleClasses", "usesChapters", "usesSmartStructure"]),
    "Sound": (sorted(KNOWN_FIELDS["Sound"]), [], sorted(KNOWN_FIELDS["Sound"])),
    "StyleBlock": ([p for p in STYLE_PROPERTIES if p not in STYLE_PHANTOMS], STYLE_PHANTOMS, STYLE_PROPERTIES),
    "StyleDeclaration": (["styleBlock", "styleSelector"], [], ["styleBlock", "styleSelector"]),
    "TemplateInfo": (["baseId", "themeId"], [], ["baseId", "themeId"]),
    "BackgroundImage": (LAYER, [], LAYER),
    "BackgroundSwfGraphics": (sorted(LAYER + ["swfBoundsLeft", "swfBoundsTop"]), [],
                              sorted(LAYER + ["swfBoundsLeft", "swfBoundsTop"])),
    "PlainTextNarrative": ([], [], ["text"]),
    "FadeInObject": (["target"], ["narrative"], ["narrative", "target"]),
    "FadeOutObject": ([], [], ["narrative", "target"]),
    "ZoomToObject": ([], [], ["narrative", "target"]),
    "ZoomToOverview": ([], [], ["narrative"]),
    "FlyToObject": (["actions", "sound", "target"], ["narrative"], ["actions", "narrative", "sound", "target"]),
    "FlyToOverview": (["actions", "sound"], ["narrative"], ["actions", "narrative", "sound"]),
    "LinearSmartStructure": (["children", "id"], ["baseline", "widthUpscaleOnArcPercent"],
                             ["baseline", "children", "id", "widthUpscaleOnArcPercent"]),
    "ChainSmartStructure": ([], [], ["chainLinks", "children", "id"]),
}

# Arguments of the default-data factories, in order: the mandatory fields.
FACTORY_ARGUMENTS = {
    "Zavra": [],
    "Background": [], "Logo": [], "ConnectorEnd": ["target"], "DocumentStyle": [],
    "FontClass": ["name"], "FontFace": ["fontSrc"], "FontFamily": ["fontFaces"], "Overview": [],
    "Sound": [], "StyleBlock": [], "StyleDeclaration": ["styleBlock", "styleSelector"],
    "TemplateInfo": ["baseId", "themeId"], "BackgroundImage": [], "BackgroundSwfGraphics": [],
    "PlainTextNarrative": ["text"], "FadeInObject": ["target"], "FadeOutObject": ["target"],
    "ZoomToObject": ["target"], "ZoomToOverview": [], "FlyToObject": ["target"], "FlyToOverview": [],
    "LinearSmartStructure": ["id"], "ChainSmartStructure": ["id"],
}

# Default data: (type, field, default, held present or phantom).
DEFAULTS = [
    ("Zavra", "aspectRatio", "off", "present"),
    ("Zavra", "background", {"typeDefault": True}, "present"),
    ("Zavra", "documentStyle", {"typeDefault": True}, "present"),
    ("Zavra", "overview", {"typeDefault": True}, "present"),
    ("Zavra", "backgroundSound", None, "present"),
    ("Zavra", "logo", None, "present"),
    ("Zavra", "templateInfo", None, "present"),
    ("Zavra", "path", [], "present"),
    ("Zavra", "zObjects", [], "present"),
    ("Zavra", "zavraType", "kolvo", "phantom"),
    ("Background", "layerType", "opaque", "present"),
    ("Background", "layers", [], "present"),
    ("Background", "styleClasses", [], "present"),
    ("BackgroundImage", "depth", 1000.0, "present"),
    ("BackgroundImage", "fadeScale", 0.002, "present"),
    ("BackgroundImage", "height", 0.0, "present"),
    ("BackgroundImage", "width", 0.0, "present"),
    ("BackgroundImage", "imageScaleX", 1.0, "present"),
    ("BackgroundImage", "imageScaleY", 1.0, "present"),
    ("BackgroundImage", "isFlipped", False, "present"),
    ("BackgroundImage", "localToWorld", IDENTITY, "present"),
    ("BackgroundImage", "mask", None, "present"),
    ("BackgroundImage", "onlineAssetUrl", None, "present"),
    ("BackgroundSwfGraphics", "swfBoundsLeft", None, "present"),
    ("BackgroundSwfGraphics", "swfBoundsTop", None, "present"),
    ("BackgroundSwfGraphics", "depth", 1000.0, "present"),
    ("Logo", "assetSourceFilename", None, "present"),
    ("Logo", "styleClasses", [], "present"),
    ("DocumentStyle", "fontClasses", [], "present"),
    ("DocumentStyle", "styleDeclarations", [], "present"),
    ("FontClass", "fontFamily", "default", "present"),
    ("FontClass", "fontStyle", "normal", "present"),
    ("FontClass", "fontWeight", "normal", "present"),
    ("FontFace", "fontStyle", "normal", "present"),
    ("FontFamily", "name", "default", "present"),
    ("Overview", "minimumScale", None, "present"),
    ("Overview", "smartStructure", None, "present"),
    ("Overview", "usesSmartStructure", False, "present"),
    ("Overview", "usesChapters", False, "phantom"),
    ("Sound", "mediaLength", 0, "present"),
    ("Sound", "audioType", None, "present"),
    ("StyleBlock", "alpha", None, "present"),
    ("StyleBlock", "fillType", None, "present"),
    ("StyleBlock", "attachPadding", None, "phantom"),
    ("StyleBlock", "deprecatedBackgroundPaddingVertical", None, "phantom"),
    ("FlyToObject", "actions", [], "present"),
    ("FlyToObject", "sound", None, "present"),
    ("FlyToObject", "narrative", None, "phantom"),
    ("FlyToOverview", "narrative", None, "phantom"),
    ("FadeInObject", "narrative", None, "phantom"),
    ("ZoomToOverview", "narrative", None, "phantom"),
    ("LinearSmartStructure", "children", [], "present"),
    ("LinearSmartStructure", "baseline", None, "phantom"),
    ("LinearSmartStructure", "widthUpscaleOnArcPercent", 0.5, "phantom"),
    ("ChainSmartStructure", "children", [], "phantom"),
    ("ChainSmartStructure", "chainLinks", [], "phantom"),
]

# The copy with new ids maps these fields and no other.
REMAPPED = {
    ("FlyToObject", "target"), ("FadeInObject", "target"), ("FadeOutObject", "target"),
    ("ZoomToObject", "target"), ("LinearSmartStructure", "id"), ("LinearSmartStructure", "children"),
    ("ChainSmartStructure", "id"), ("ChainSmartStructure", "children"), ("ChainSmartStructure", "chainLinks"),
    ("StyleDeclaration", "styleSelector"), ("ConnectorEnd", "target"),
}

# How the writer emits each type: its own element or a generic constructor.
WRITER_FORMS = {
    "Background": "element", "ConnectorEnd": "element", "Logo": "element", "Overview": "element",
    "Sound": "element", "TemplateInfo": "element", "BackgroundImage": "element",
    "BackgroundSwfGraphics": "element", "BackgroundLayerXConstructor": "xConstructor",
    "FlyToObject": "element", "FlyToOverview": "element", "PathStepXConstructor": "xConstructor",
    "FadeInObject": "element", "FadeOutObject": "xConstructor", "ZoomToObject": "xConstructor",
    "ZoomToOverview": "xConstructor", "PathActionXConstructor": "xConstructor",
    "PlainTextNarrative": "xConstructor", "NarrativeXConstructor": "xConstructor",
    "LinearSmartStructure": "element", "ChainSmartStructure": "xConstructor",
    "SmartStructureXConstructor": "xConstructor",
}

# Container classes and their users among the non-canvas types.
ASSET_USERS = {(owner, field) for owner in ("BackgroundImage", "BackgroundSwfGraphics",
                                            "BackgroundLayerXConstructor", "Logo", "Sound")
               for field in ASSETS}
CONTAINER_USERS = {
    "ArrayBackgroundLayer": {("Background", "layers")},
    "ArrayPathStep": {("Zavra", "path")},
    "ArrayZObject": {("Zavra", "zObjects")},
    "MaybeLogo": {("Zavra", "logo")},
    "MaybeTemplateInfo": {("Zavra", "templateInfo")},
    "ArrayFontClass": {("DocumentStyle", "fontClasses")},
    "ArrayFontFace": {("FontFamily", "fontFaces")},
    "ArrayFontFamily": {("DocumentStyle", "fontFamilies")},
    "ArrayPathAction": {("FlyToObject", "actions"), ("FlyToOverview", "actions"),
                        ("PathStepXConstructor", "actions")},
    "ArrayStyleDeclaration": {("DocumentStyle", "styleDeclarations")},
    "ArrayToken": {("Background", "styleClasses"), ("Logo", "styleClasses"), ("Overview", "styleClasses")},
    "ArrayRef": {("LinearSmartStructure", "children"), ("ChainSmartStructure", "children"),
                 ("ChainSmartStructure", "chainLinks"), ("SmartStructureXConstructor", "children")},
    "MaybeString": ASSET_USERS | {("Sound", "audioType"), ("StyleBlock", "fontClass")},
    "MaybeRef": {("LinearSmartStructure", "baseline")},
    "MaybeRectangle": {("BackgroundImage", "mask"), ("BackgroundSwfGraphics", "mask")},
    "MaybeTransform2D": {("Overview", "minimumScale")},
    "MaybeBool": {("StyleBlock", "displayBackground")},
    "MaybeColor": {("StyleBlock", p) for p in ("backgroundColor", "borderColor", "color",
                                               "gradEndColor", "gradStartColor")},
    "MaybeDouble": {("StyleBlock", p) for p in (
        "alpha", "attachPadding", "backgroundAlpha", "backgroundPadding", "borderAlpha", "borderThickness",
        "deprecatedBackgroundPaddingHorizontal", "deprecatedBackgroundPaddingVertical", "gradEndAlpha",
        "gradStartAlpha", "padding", "radius", "thickness")}
        | {("BackgroundSwfGraphics", "swfBoundsLeft"), ("BackgroundSwfGraphics", "swfBoundsTop")},
    "MaybeFillType": {("StyleBlock", "fillType")},
    "MaybeNarrative": {(k, "narrative") for k in (
        "FadeInObject", "FadeOutObject", "ZoomToObject", "ZoomToOverview", "PathActionXConstructor",
        "FlyToObject", "FlyToOverview", "PathStepXConstructor")},
    "MaybeSmartStructure": {("Overview", "smartStructure")},
    "MaybeSound": {("FlyToObject", "sound"), ("FlyToOverview", "sound"), ("PathStepXConstructor", "sound"),
                   ("Zavra", "backgroundSound")},
}

# Schema order where it is not simply alphabetical, and a few where it is.
FIELD_ORDERS = {
    "Zavra": ROOT,
    "FlyToObject": ["actions", "narrative", "sound", "target"],
    "LinearSmartStructure": ["children", "id", "baseline", "widthUpscaleOnArcPercent"],
    "ChainSmartStructure": ["children", "id", "chainLinks"],
    "Background": ["layerType", "layers", "styleClasses"],
    "Sound": ["assetSourceFilename", "audioType", "mediaLength", "offlineAssetId", "onlineAssetId",
              "onlineAssetUrl"],
}


class DocumentTypesTest(unittest.TestCase):
    def setUp(self):
        self.schema = schema()

    def fields(self, owner):
        return {f.name: f for f in self.schema.resolved_fields(owner)}

    def test_known_field_sets_are_those_the_walk_for_unknown_content_accepts(self):
        for owner, expected in KNOWN_FIELDS.items():
            with self.subTest(owner=owner):
                self.assertEqual(self.schema.known_fields(owner), expected)

    def test_sum_kinds_come_in_tag_order_with_the_generic_kind_last(self):
        for name, (type_name, tag_enum, kinds) in SUMS.items():
            with self.subTest(sum=name):
                entry = self.schema.sum(name)
                self.assertEqual((entry["typeName"], entry["tagEnum"]), (type_name, tag_enum))
                found = [(k.tag, k.constructor, k.name, k.generic) for k in self.schema.kinds(name)]
                expected = [(tag, ctor, cls, ctor is None) for tag, (ctor, cls) in enumerate(kinds)]
                self.assertEqual(found, expected)

    def test_generic_kinds_expose_the_common_fields_only(self):
        for owner, expected in GENERIC_FIELDS.items():
            with self.subTest(owner=owner):
                self.assertEqual([f.name for f in self.schema.resolved_fields(owner)], expected)
                self.assertIsNone(self.schema.name_sets(owner))

    def test_name_sets_of_every_data_class(self):
        for owner, (properties, carried, names) in NAME_SETS.items():
            with self.subTest(owner=owner):
                sets = self.schema.name_sets(owner)
                self.assertEqual(sorted(sets["property"]), sorted(properties), "property names")
                self.assertEqual(sorted(sets["carriedOver"]), sorted(carried), "carried-over names")
                self.assertEqual(sorted(sets["schema"]), sorted(names), "schema names")

    def test_default_factories_take_the_mandatory_fields_in_order(self):
        for owner, arguments in FACTORY_ARGUMENTS.items():
            with self.subTest(owner=owner):
                fields = self.schema.resolved_fields(owner)
                self.assertEqual([f.name for f in fields if f.mandatory], arguments)
                for field in fields:
                    if field.mandatory:
                        self.assertIsNone(field.default_in, field.name)

    def test_defaults_and_where_the_default_data_holds_them(self):
        for owner, name, default, where in DEFAULTS:
            with self.subTest(owner=owner, field=name):
                field = self.fields(owner)[name]
                self.assertEqual(field.default_in, where)
                if isinstance(default, float):
                    self.assertIsInstance(field.default, (int, float))
                    self.assertEqual(float(field.default), default)
                else:
                    self.assertEqual(field.default, default)

    def test_only_object_ids_are_remapped_by_a_copy_with_new_ids(self):
        found = set()
        for owner in KNOWN_FIELDS:
            for field in self.schema.resolved_fields(owner):
                if field.remap_ids:
                    found.add((owner, field.name))
        self.assertEqual(found, REMAPPED)

    def test_writer_forms(self):
        for owner, form in WRITER_FORMS.items():
            with self.subTest(owner=owner):
                self.assertEqual(self.schema.writer_form(owner), form)

    def test_field_orders(self):
        for owner, order in FIELD_ORDERS.items():
            with self.subTest(owner=owner):
                self.assertEqual([f.name for f in self.schema.resolved_fields(owner)], order)

    def test_mirror_converts_fields_in_byte_order_of_their_names(self):
        orders = {
            "LinearSmartStructure": ["baseline", "children", "id", "widthUpscaleOnArcPercent"],
            # The root's mirror follows its getters instead.
            "Zavra": ROOT,
            "ChainSmartStructure": ["chainLinks", "children", "id"],
            "FlyToObject": ["actions", "narrative", "sound", "target"],
            "Background": ["layerType", "layers", "styleClasses"],
        }
        for owner, order in orders.items():
            with self.subTest(owner=owner):
                self.assertEqual(self.schema.mirror_order(owner), order)

    def test_the_mirror_holds_properties_as_fields_and_the_rest_as_extension_fields(self):
        # Per row: the field's place in the session record and whether it has
        # a default to stand in while the value does not hold it. A kind
        # without properties keeps every field among the extension fields,
        # so that its live GetXFields lists what its data GetXFields lists.
        import re
        from typed_fields import FieldFace, _mirror_rows
        p, e, d = "MirrorPlace::Property", "MirrorPlace::Extension", "&Default_"
        expected = {
            "ZZoomArea": {"height": (e, True), "id": (e, False), "localToWorld": (e, True),
                          "styleClasses": (e, True), "width": (e, True)},
            "ZShape": {"height": (e, True), "id": (e, False), "localToWorld": (e, True),
                       "shapeType": (e, False), "styleClasses": (e, True), "width": (e, True)},
            "ChainSmartStructure": {"chainLinks": (e, True), "children": (e, True), "id": (e, False)},
            "LinearSmartStructure": {"baseline": (e, True), "children": (p, False), "id": (p, False),
                                     "widthUpscaleOnArcPercent": (e, True)},
            "FadeInObject": {"narrative": (e, True), "target": (p, False)},
            "FadeOutObject": {"narrative": (e, True), "target": (e, False)},
            "ZoomToObject": {"narrative": (e, True), "target": (e, False)},
            "PlainTextNarrative": {"text": (e, False)},
            "Overview": {"usesChapters": (e, True), "usesSmartStructure": (p, False)},
        }
        row = re.compile(r'\{"(\w+)", &Mirror_\w+, (nullptr|&Default_\w+), (MirrorPlace::\w+)\}')
        for owner, fields in expected.items():
            with self.subTest(owner=owner):
                faces = [FieldFace(self.schema, owner, f) for f in self.schema.resolved_fields(owner)]
                _, rows, _ = _mirror_rows(self.schema, owner, faces)
                found = {m.group(1): (m.group(3), m.group(2).startswith(d)) for m in row.finditer(rows)}
                self.assertEqual({name: found[name] for name in fields}, fields)

    def test_container_classes_and_the_fields_that_use_them(self):
        canvas = canvas_kinds(self.schema)
        found = container_users_of(self.schema, lambda owner: owner not in canvas)
        self.assertEqual(sorted(found), sorted(CONTAINER_USERS))
        for name, users in CONTAINER_USERS.items():
            with self.subTest(container=name):
                self.assertEqual(found[name], users)

    def test_the_whole_schema_needs_exactly_the_model_s_container_classes(self):
        # Arrays of records and sums, arrays of primitives, optional records
        # and sums, optional primitives: the four container families.
        expected = {
            ("Array", "record or sum"): {"BackgroundLayer", "FontClass", "FontFace", "FontFamily", "PathAction",
                                         "PathStep", "StyleDeclaration", "ZObject"},
            ("Array", "primitive"): {"token", "ref", "point"},
            ("Maybe", "record or sum"): {"ConnectorEnd", "Logo", "Narrative", "SmartStructure", "Sound",
                                         "TemplateInfo"},
            ("Maybe", "primitive"): {"string", "ref", "rectangle", "transform2d", "bool", "color", "double",
                                     "FillType"},
        }
        found = {}
        for container in self.schema.containers():
            family = "record or sum" if container.category in ("record", "sum") else "primitive"
            found.setdefault((container.kind, family), set()).add(container.element)
        self.assertEqual(found, expected)

    def test_phantom_fields_hand_a_set_flag_to_their_mutable_child(self):
        cases = [
            ("FadeInObject", "narrative", True), ("PathActionXConstructor", "narrative", True),
            ("FlyToObject", "narrative", True), ("PathStepXConstructor", "narrative", True),
            ("LinearSmartStructure", "baseline", True), ("ChainSmartStructure", "chainLinks", True),
            ("FlyToObject", "actions", False), ("Overview", "smartStructure", False),
            ("Background", "layers", False), ("BackgroundImage", "mask", False),
        ]
        for owner, name, expected in cases:
            with self.subTest(owner=owner, field=name):
                self.assertEqual(self.schema.sets_child_flag(owner, name), expected)

    def test_breaks_of_the_sum_pattern(self):
        # The defaults a generic kind's mirror gives a value that lacks them:
        # the shared fields' tables of the layer, action, narrative, smart
        # structure and step mirrors.
        generic_defaults = {
            "PathStepXConstructor": ["actions", "narrative", "sound"],
            "PathActionXConstructor": ["narrative"],
            "NarrativeXConstructor": [],
            "SmartStructureXConstructor": ["children"],
            "BackgroundLayerXConstructor": ["assetSourceFilename", "depth", "fadeScale", "localToWorld",
                                            "offlineAssetId", "onlineAssetId", "onlineAssetUrl"],
        }
        for generic, expected in generic_defaults.items():
            self.assertEqual(self.schema.mirror_phantoms(generic), expected, generic)
        for named in ("FadeInObject", "PlainTextNarrative", "BackgroundImage", "LinearSmartStructure"):
            self.assertEqual(self.schema.mirror_phantoms(named), [], named)
        accessors = {"BackgroundLayer": "GetCurrentConstructorName", "Narrative": "GetCurrentConstructorName",
                     "PathAction": "GetCurrentConstructorName", "PathStep": "GetConstructorName",
                     "SmartStructure": "GetConstructorName"}
        for name, accessor in accessors.items():
            self.assertEqual(self.schema.constructor_name_accessor(name), accessor, name)
        for name in ("BackgroundLayer", "Narrative", "PathAction", "PathStep", "SmartStructure"):
            self.assertEqual(self.schema.interface_conversion(name), "ToInterfacePtr", name)

    def test_default_factories_and_copies_that_break_the_naming_or_copy_rule(self):
        self.assertEqual(self.schema.default_factory_name("StyleDeclaration"), "CreateStyleDeclarationData")
        self.assertEqual(self.schema.default_factory_name("StyleBlock"), "CreateDefaultStyleBlockData")
        self.assertEqual(self.schema.default_factory_name("FlyToObject"), "CreateDefaultFlyToObjectData")
        self.assertTrue(self.schema.copies_all_extension_fields("StyleBlock"))
        self.assertFalse(self.schema.copies_all_extension_fields("Overview"))

    def test_style_block_shape(self):
        self.assertTrue(self.schema.has_flattened_optionals("StyleBlock"))
        self.assertEqual(sorted(self.schema.setter_forms("StyleBlock")), ["clear", "value", "view"])
        self.assertFalse(self.schema.has_flattened_optionals("Sound"))
        kinds = {}
        for field in self.schema.resolved_fields("StyleBlock"):
            self.assertEqual(field.type.container, "Maybe", field.name)
            kinds.setdefault(field.type.element, []).append(field.name)
        self.assertEqual({k: len(v) for k, v in kinds.items()},
                         {"double": 13, "color": 5, "bool": 1, "FillType": 1, "string": 1})

    def test_record_names_styled_elements_and_texts(self):
        records = {
            "Zavra": ("zavra", None),
            "Background": ("background", "background"), "Logo": ("logo", "logo"),
            "Overview": ("overview", "overview"), "ConnectorEnd": ("connectorEnd", None),
            "DocumentStyle": ("documentStyle", None), "FontClass": ("fontClass", None),
            "FontFace": ("fontFace", None), "FontFamily": ("fontFamily", None), "Sound": ("sound", None),
            "StyleBlock": ("styleBlock", None), "StyleDeclaration": ("styleDeclaration", None),
            "TemplateInfo": ("templateInfo", None),
        }
        for name, (record_name, element) in records.items():
            with self.subTest(record=name):
                entry = self.schema.record(name)
                self.assertEqual(entry["recordName"], record_name)
                self.assertEqual(self.schema.styled_element(name), element)
                if element is not None:
                    # Their style classes take no part in their resolved style.
                    self.assertFalse(self.schema.style_from_classes(name))
                self.assertEqual(entry["freezeText"], f"InternalFreeze() called on frozen {name} with zdomId ")
        for kind in ("BackgroundImage", "FlyToObject", "FadeInObject", "PlainTextNarrative",
                     "LinearSmartStructure", "PathStepXConstructor"):
            self.assertIsNone(self.schema.styled_element(kind), kind)
        self.assertEqual(self.schema.sum("PathAction")["freezeText"],
                         "InternalFreeze() called on frozen PathAction with zdomId ")
        self.assertEqual(self.schema.kind("ZoomToOverview").data["applyPatchText"],
                         "STRIPPED function ZoomToOverview::ApplyPatch")

    def test_value_check_texts_differ_by_side_only_for_enumerations(self):
        texts = self.schema.data["checkTexts"]
        self.assertEqual(texts["enum"], {"live": "XConvert::CheckRecordXEnum: GetTag() != XTypeTag::ENUM",
                                         "data": "XConvert::CheckXEnum: GetTag() != XTypeTag::ENUM"})
        self.assertEqual(texts["selector"]["data"],
                         "XConvert::CheckXSimpleSelector: GetTag() != XTypeTag::SIMPLESELECTOR")
        self.assertEqual(texts["int"]["live"], "XConvert::CheckXInt: GetTag() != XTypeTag::INT")


if __name__ == "__main__":
    unittest.main()
