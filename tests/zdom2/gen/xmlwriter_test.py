"""The writer family's output against the format's tables written out by
hand: per record and kind the properties it writes, in order, and which of
them are written always; the kinds written whole in the generic form; the
sum dispatchers' messages; the enumerations' element names and forms."""

import os
import re
import unittest

from schema_testing import schema  # puts the generator on the path first
import cpp_face  # noqa: E402
import xmlwriter  # noqa: E402

TEMPLATES = os.path.join(os.path.dirname(cpp_face.__file__), "templates")

FRAME = ["children", "enabledZoomReveal", "height", "id", "localToWorld", "styleClasses", "width"]
IMAGE = ["assetSourceFilename", "height", "id", "imageScaleX", "imageScaleY", "isFlipped", "isPlaceholder",
         "localToWorld", "mask", "offlineAssetId", "onlineAssetId", "onlineAssetUrl", "styleClasses"]
LAYER = ["assetSourceFilename", "depth", "fadeScale", "height", "imageScaleX", "imageScaleY", "isFlipped",
         "localToWorld", "mask", "offlineAssetId", "onlineAssetId", "onlineAssetUrl"]
STYLE_BLOCK = ["alpha", "backgroundAlpha", "backgroundColor", "backgroundPadding", "borderAlpha", "borderColor",
               "borderThickness", "color", "displayBackground", "fillType", "fontClass", "gradEndAlpha",
               "gradEndColor", "gradStartAlpha", "gradStartColor", "padding", "radius", "thickness"]
CONNECTOR = ["arcHeight", "connectorHead", "connectorTail", "id", "localToWorld", "startEndDistance", "styleClasses"]

# (element, [properties in written order], {always written})
ELEMENTS = {
    "Zavra": ("zavra", ["aspectRatio", "background", "backgroundSound", "documentStyle", "logo", "overview", "path",
                        "templateInfo", "zObjects"], set()),
    "Background": ("background", ["layerType", "layers", "styleClasses"], set()),
    "BackgroundImage": ("backgroundImage", LAYER + ["width"], set()),
    "BackgroundSwfGraphics": ("backgroundSwfGraphics", LAYER + ["swfBoundsLeft", "swfBoundsTop", "width"], set()),
    "ConnectorEnd": ("connectorEnd", ["target"], {"target"}),
    "Logo": ("logo", ["assetSourceFilename", "offlineAssetId", "onlineAssetId", "onlineAssetUrl", "styleClasses"],
             set()),
    "Overview": ("overview", ["minimumScale", "smartStructure", "styleClasses", "usesSmartStructure"], set()),
    "Sound": ("sound", ["assetSourceFilename", "audioType", "mediaLength", "offlineAssetId", "onlineAssetId",
                        "onlineAssetUrl"], set()),
    "TemplateInfo": ("templateInfo", ["baseId", "themeId"], {"baseId", "themeId"}),
    "FlyToObject": ("flyToObject", ["actions", "sound", "target"], {"target"}),
    "FlyToOverview": ("flyToOverview", ["actions", "sound"], set()),
    "FadeInObject": ("fadeInObject", ["target"], {"target"}),
    "LinearSmartStructure": ("linearSmartStructure", ["children", "id"], {"id"}),
    "DocumentStyle": ("documentStyle", ["fontClasses", "fontFamilies", "styleDeclarations"], set()),
    "FontClass": ("fontClass", ["fontFamily", "fontStyle", "fontWeight", "name"], {"name"}),
    "FontFace": ("fontFace", ["fontSrc", "fontStyle", "fontWeight"], {"fontSrc"}),
    "FontFamily": ("fontFamily", ["fontFaces", "name"], {"fontFaces"}),
    "StyleDeclaration": ("styleDeclaration", ["styleBlock", "styleSelector"], {"styleBlock", "styleSelector"}),
    "StyleBlock": ("styleBlock", STYLE_BLOCK, set()),
    "ZGroup": ("zGroup", ["children", "enabledZoomReveal", "id", "localToWorld", "styleClasses"], {"id"}),
    "ZCircle": ("zCircle", ["children", "enabledZoomReveal", "id", "localToWorld", "radius", "styleClasses"], {"id"}),
    "ZImage": ("zImage", IMAGE + ["width"], {"id"}),
    "ZSwfGraphics": ("zSwfGraphics", IMAGE + ["swfBoundsLeft", "swfBoundsTop", "width"], {"id"}),
    "ZPdf": ("zPdf", IMAGE[:-1] + ["pageNumber", "pdfBoundsLeft", "pdfBoundsTop", "styleClasses", "transparent",
                                   "width"], {"id"}),
    "ZPlaceholder": ("zPlaceholder", ["height", "id", "localToWorld", "styleClasses", "width"], {"id"}),
    "ZLine": ("zLine", CONNECTOR, {"id"}),
    "ZArrow": ("zArrow", CONNECTOR, {"id"}),
    "ZText": ("zText", ["id", "isPlaceholder", "localToWorld", "styleClasses", "text"], {"id"}),
    "ZVideo": ("zVideo", ["assetSourceFilename", "id", "localToWorld", "offlineAssetId", "onlineAssetId",
                          "onlineAssetUrl", "styleClasses", "videoType"], {"id", "videoType"}),
    "ZMarker": ("zMarker", ["id", "localToWorld", "points", "styleClasses"], {"id"}),
    "ZPencil": ("zPencil", ["id", "localToWorld", "points", "styleClasses"], {"id"}),
}
for frame in ("ZBracketFrame", "ZCircleFrame", "ZInvisibleFrame", "ZRectangleFrame", "ZSquare", "ZTriangle"):
    ELEMENTS[frame] = (frame[0].lower() + frame[1:], FRAME, {"id"})

# Kinds written whole as <xConstructor type name>: (type, name or None for the generic kind).
GENERIC_FORM = {
    "FadeOutObject": ("pathAction", "fadeOutObject"), "ZoomToObject": ("pathAction", "zoomToObject"),
    "ZoomToOverview": ("pathAction", "zoomToOverview"), "PlainTextNarrative": ("narrative", "plainTextNarrative"),
    "ChainSmartStructure": ("smartStructure", "chainSmartStructure"), "ZZoomArea": ("zObject", "zZoomArea"),
    "ZShape": ("zObject", "zShape"), "BackgroundLayerXConstructor": ("backgroundLayer", None),
    "PathActionXConstructor": ("pathAction", None), "PathStepXConstructor": ("pathStep", None),
    "NarrativeXConstructor": ("narrative", None), "SmartStructureXConstructor": ("smartStructure", None),
    "ZObjectXConstructor": ("zObject", None),
}

SUMS = {"BackgroundLayer": "Invalid BackgroundLayerTag", "PathAction": "Invalid PathActionTag",
        "PathStep": "Invalid PathStepTag", "Narrative": "Invalid NarrativeTag",
        "SmartStructure": "Invalid SmartStructureTag", "ZObject": "Invalid ZObjectTag"}

# (element name, known codes, named form)
ENUMS = {"AspectRatio": ("aspectRatio", 4, True), "BackgroundLayerType": ("backgroundLayerType", 3, True),
         "CoverType": ("coverType", 2, True), "FillType": ("fillType", 3, True), "FontStyle": ("fontStyle", 2, True),
         "FontWeight": ("fontWeight", 2, True), "ShapeType": ("shapeType", 3, False),
         "ZavraType": ("zavraType", 2, False)}

_source = None


def source():
    global _source
    if _source is None:
        _source = xmlwriter.render(schema(), cpp_face.Renderer(TEMPLATES), None)[xmlwriter.SOURCE]
    return _source


def body(name):
    match = re.search(r"XMLElement\* XmlTypeWriters::Save" + name + r"\(XMLDocument& document, [^)]*\)\n\{\n(.*?)\n\}\n",
                      source(), re.S)
    return match.group(1) if match else None


class XmlWriterFamilyTest(unittest.TestCase):
    def test_elements_write_their_properties_in_order(self):
        for name, (element, properties, always) in ELEMENTS.items():
            with self.subTest(type=name):
                text = body(name)
                self.assertIn(f'BeginRecord(document, "{element}", value.GetXFields())', text)
                written = re.findall(r'AppendProperty\(document, \*element, "(\w+)"', text)
                self.assertEqual(written, properties)
                unconditional = set(re.findall(r'^    AppendProperty\(document, \*element, "(\w+)"', text, re.M))
                self.assertEqual(unconditional, always)

    def test_only_the_root_carries_the_document_attributes(self):
        carriers = re.findall(r"Save(\w+)\(XMLDocument& document, [^)]*\)\n\{\n(?:(?!\n\}\n).)*SetDocumentAttributes",
                              source(), re.S)
        self.assertEqual(carriers, ["Zavra"])

    def test_generic_forms(self):
        for name, (type_name, constructor) in GENERIC_FORM.items():
            with self.subTest(kind=name):
                text = body(name)
                expected = f'"{constructor}"' if constructor else "value.Get"
                self.assertRegex(text, re.escape(f'SaveXConstructorForm(document, "{type_name}", {expected}'))
                self.assertNotIn("BeginRecord", text)

    def test_sum_dispatchers_refuse_other_tags(self):
        for name, message in SUMS.items():
            with self.subTest(sum=name):
                self.assertIn(f'throw std::runtime_error("{message}");', body(name))

    def test_enumerations(self):
        for name, (element, count, named) in ENUMS.items():
            with self.subTest(enumeration=name):
                self.assertIn(f'EnumForm form{{"{element}", {count}, {"true" if named else "false"}, '
                              f'"Invalid {name}"}}', body(name))


if __name__ == "__main__":
    unittest.main()
