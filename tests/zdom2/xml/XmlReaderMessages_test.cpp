// Every message of the reader, each from the smallest document that shows
// it. The expected texts are written out from the document format's rules;
// none is read from the reader's tables.

#include "XmlTestSupport.h"

#include <gtest/gtest.h>

namespace zdom2 {
namespace xml_reader_messages_test {

using namespace xmltest;

// Each row of the tables pairs a small document with the exact text the reader must report for its
// first fault. One parameterised test loads the document through LoadMessage and compares the
// whole string, so a new check usually needs a row and no new test body. The helper functions wrap
// a fragment in just enough valid markup that the fault under test is the first one met. Rows also
// pin which of several faults wins, so the order of the reader's checks is under test along with
// its wording. A separate loop at the end repeats three checks for a list of canvas kinds.
struct MessageCase {
    // Label printed for the row in test output; it plays no part in the comparison. It must point
    // at text that outlives the tables, which string literals do.
    const char* what;
    // A std::string and not a C string, because one parse case holds a NUL byte inside the
    // document and needs its length kept.
    std::string text;
    // The complete expected text. An empty string means the document must load without any
    // message, so the tables also hold rows that show what the reader tolerates.
    std::string message;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as MessageCase. Without it a failing parameter would be printed as raw bytes in place
// of its label.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.what; }

// The fixture keeps no state: a case is described completely by its parameter, and each one runs
// on a fresh object. The tables below are attached to it by the INSTANTIATE lines.
class XmlReaderMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(XmlReaderMessages, FirstFaultIsReportedWithItsText)
{
    // The comparison is exact, so a change of a single letter or quote in a reader message fails
    // here. The document is streamed into the failure because the label alone does not show the
    // markup the helpers built.
    EXPECT_EQ(LoadMessage(GetParam().text), GetParam().message) << GetParam().text;
}

// Builds elements nested to the given depth, with balanced tags, so that depth is the only thing
// wrong with the text. Zero or a negative number gives an empty string, which would test the empty
// document instead.
std::string Deep(int levels)
{
    std::string s;
    // All start tags go before all end tags. Writing each pair in one loop would give siblings:
    // for 2 levels that is <zavra></zavra><zavra></zavra>, which is never deeper than one, while
    // these loops give <zavra><zavra></zavra></zavra>.
    for (int i = 0; i < levels; ++i)
        s += "<zavra>";
    // The count must match the loop above; one end tag too few would be reported as a mismatch and
    // hide the depth error.
    for (int i = 0; i < levels; ++i)
        s += "</zavra>";
    return s;
}

// Ready-made target property for steps, actions and connector ends. It is built at start-up and
// the tables below read it during their own start-up, directly or through Actions, so it must stay
// above them: variables of one source file are initialised from top to bottom.
const std::string kTarget = Prop("target", Ref("a"));
const std::string kText = "<text><p><span>x</span></p><width>10</width></text>";

// Puts rich-text markup inside a text object that already has its id. No width is added, so a
// caller that wants a fault in a paragraph or span, or a clean load, has to append one itself, as
// in <p/><width>1</width>. That leaves the missing, empty and repeated width cases expressible.
std::string TextObject(const std::string& markup)
{
    return Objects(Kind("zText", "t", Prop("text", "<text>" + markup + "</text>")));
}

// Takes the whole layer element and not only its content, so a case can pass a constructor or a
// misspelt element name where a layer kind belongs.
std::string Layer(const std::string& layer)
{
    return Root(Prop("background", Element("background", Prop("layers", Array({layer})))));
}

// The content goes straight into the overview element, which lets a case give a property, a smart
// structure or a property the record does not know.
std::string Overview(const std::string& content) { return Root(Prop("overview", Element("overview", content))); }

// Makes a style with a single font family. The family receives nothing by default, so an empty
// argument is how the missing fontFaces case is written.
std::string FontFamily(const std::string& content)
{
    return Style(Prop("fontFamilies", Array({Element("fontFamily", content)})));
}

// Wraps the content in a complete style declaration. The selector is supplied because a
// declaration without one is a fault of its own; the cases about a missing block or selector
// therefore build their declaration by hand.
std::string StyleBlock(const std::string& content)
{
    return Style(Prop("styleDeclarations",
                      Array({Element("styleDeclaration", Prop("styleBlock", Element("styleBlock", content)) +
                                                             Prop("styleSelector", Value("simpleSelector", "*")))})));
}

// Holds the actions in a step that already has its target, so the step is complete and the message
// comes from the action. The argument is plain markup placed between the array tags, so it may
// hold one action or several joined together.
std::string Actions(const std::string& actions)
{
    return Path(Element("flyToObject", kTarget + Prop("actions", "<array>" + actions + "</array>")));
}

// Makes a connector of the given kind with an id, so that a case sees the fault of the extra
// property. Cases about a missing id cannot use it and write the element directly.
std::string Line(const std::string& kind, const std::string& more) { return Objects(Kind(kind, "l", more)); }

// Faults in the XML itself are reported by number only, so different causes can share one text: a
// malformed and a repeated attribute both give 8, and the label tells them apart. The document
// without an element parses correctly and is refused afterwards, hence its worded message. In the
// NUL row the length 10 counts eight characters of <zavra/>, the NUL and the stray '<'; without
// the length the string would end at the NUL and the row would test nothing.
const MessageCase kParseCases[] = {
    {"empty text", "", "XML parse error: 15"},
    {"white space and a byte-order mark only", "\xEF\xBB\xBF  \n", "XML parse error: 15"},
    {"malformed tag", "<zavra", "XML parse error: 7"},
    {"malformed attribute", "<zavra a=>", "XML parse error: 8"},
    {"repeated attribute", "<zavra a='1' a='2'/>", "XML parse error: 8"},
    {"text without a tag after it", "<zavra>text", "XML parse error: 10"},
    {"unterminated CDATA", "<zavra><![CDATA[x", "XML parse error: 11"},
    {"unterminated comment", "<zavra><!-- x", "XML parse error: 12"},
    {"unterminated declaration", "<?xml version", "XML parse error: 13"},
    {"unterminated DOCTYPE", "<!DOCTYPE x", "XML parse error: 14"},
    {"mismatched end tag", "<zavra></zavrb>", "XML parse error: 16"},
    // tinyxml2 9 reports an element still open at the end as a mismatched
    // end tag, and refuses nesting past 100 levels.
    {"element open at the end", "<zavra><aspectRatio>", "XML parse error: 16"},
    {"nesting past the parser's depth", Deep(120), "XML parse error: 17"},
    {"no element at all", "<?xml version=\"1.0\"?><!-- only a comment -->", "XML document has no root element"},
    {"text after NUL is not read", std::string("<zavra/>\0<", 10), ""},
};
// The first argument prefixes the test names and must be unique for this fixture. Cases are
// numbered by their position in the table, so the first here is
// Parse/XmlReaderMessages.FirstFaultIsReportedWithItsText/0, and a row inserted in the middle
// renumbers those after it. A table without such a line is not run at all.
INSTANTIATE_TEST_SUITE_P(Parse, XmlReaderMessages, testing::ValuesIn(kParseCases));

// These rules concern how a record walks its children. A repeated property is refused before its
// value is looked at: the second aspectRatio is empty, yet the message is about the duplicate and
// not about the child element that the same empty tag lacks when it stands alone. Within a
// property only the first element counts, so a stray <bad/> after the value goes unnoticed. When
// both template ids are absent, baseId is the one named.
const MessageCase kRecordCases[] = {
    {"root of another name", "<document/>", "Invalid element name 'document', expecting 'zavra'"},
    {"second xFields", Root("<xFields/><xFields/>"), "Duplicate 'XFields' element in Zavra"},
    {"second property, even empty", Root(Prop("aspectRatio", Value("aspectRatio", "off")) + "<aspectRatio/>"),
     "Duplicate property 'aspectRatio' in Zavra"},
    {"property without value element", Root("<aspectRatio/>"), "Expected a child element of aspectRatio"},
    {"unknown property", Root(Prop("styleClasses", Array({}))), "Unknown property for Zavra: styleClasses"},
    // Comments and processing instructions are passed over wherever they
    // stand; text is no field.
    {"comment inside xFields", Root("<xFields><!-- c --></xFields>"), ""},
    {"processing instruction inside xFields", Root("<xFields><?pi x?></xFields>"), ""},
    {"text inside xFields", Root("<xFields>t</xFields>"), "Unexpected non-element node in xFields"},
    {"other element inside xFields", Root("<xFields><field/></xFields>"), "Expected 'xField' node, found field"},
    {"xField without name", Root("<xFields><xField><xBool value=\"true\"/></xField></xFields>"),
     "Expected 'name' attribute"},
    {"xField without value", Root(XFieldsOf({"<xField name=\"a\"/>"})), "Expected a child element of xField"},
    {"both template ids missing", Root(Prop("templateInfo", "<templateInfo/>")),
     "Mandatory property 'baseId' for TemplateInfo is missing"},
    {"second property element is not read", Root("<aspectRatio>" + Value("aspectRatio", "off") + "<bad/></aspectRatio>"),
     ""},
};
INSTANTIATE_TEST_SUITE_P(Records, XmlReaderMessages, testing::ValuesIn(kRecordCases));

// The same omission reads differently by type: a string without its attribute gives "Expected
// 'value' attribute", while an int without it gives the text of an unreadable number. Constructors
// check their type before their name. Colours need a hash and exactly six digits, so five and
// eight digits both fail. An optional value accepts <nothing>, whatever that element contains, but
// not the generic <xNothing>. CDATA counts as text inside an array, whereas comments and
// processing instructions are skipped.
const MessageCase kValueCases[] = {
    {"typed element of another name", Objects(Element("zGroup", Prop("id", Tok("a")))),
     "Expected 'string' element name, got 'token'"},
    {"string without value", Objects(Element("zGroup", Prop("id", "<string/>"))), "Expected 'value' attribute"},
    {"bool in another case", Objects(Kind("zGroup", "g", Prop("enabledZoomReveal", Bool("True")))),
     "Invalid bool value: True"},
    {"double that is no number", Objects(Kind("zCircle", "c", Prop("radius", Dbl("px")))),
     "Couldn't get 'value' as double"},
    {"int without value", Root(Prop("backgroundSound", Element("sound", Prop("mediaLength", "<int/>")))),
     "Couldn't get 'value' as int"},
    {"colour without hash", StyleBlock(Prop("color", Value("color", "FF8000"))), "Invalid color value: FF8000"},
    {"colour of five digits", StyleBlock(Prop("color", Value("color", "#FF800"))), "Invalid color value: #FF800"},
    {"colour with alpha", StyleBlock(Prop("color", Value("color", "#FF8000FF"))), "Invalid color value: #FF8000FF"},
    {"rectangle without w",
     Objects(Kind("zImage", "i", Prop("mask", "<rectangle x=\"1\" y=\"2\" h=\"4\"/>"))),
     "Couldn't get 'w' as double"},
    {"transform without rotation",
     Objects(Kind("zGroup", "g", Prop("localToWorld", "<transform2D x=\"1\" y=\"2\" scale=\"1\"/>"))),
     "Couldn't get 'rotation' as double"},
    {"point of one number", Objects(Kind("zPencil", "p", Prop("points", Array({Value("point", "3")})))),
     "Could not read '3' as Point"},
    {"point with a comma", Objects(Kind("zPencil", "p", Prop("points", Array({Value("point", "3,4")})))),
     "Could not read '3,4' as Point"},
    {"selector of a lone hash",
     Style(Prop("styleDeclarations", Array({Element("styleDeclaration", Prop("styleBlock", "<styleBlock/>") +
                                                                        Prop("styleSelector", Value("simpleSelector", "#")))}))),
     "TypeReader::ReadSimpleSelector: parse error: empty id"},
    {"xConstructor of another type", Objects("<xConstructor type=\"pathStep\" name=\"zGroup\"/>"),
     "Expected the 'type' attribute to be 'zObject'"},
    {"xConstructor without type", Objects("<xConstructor/>"), "Expected 'type' attribute"},
    {"xConstructor without name", Objects("<xConstructor type=\"zObject\"/>"), "Expected 'name' attribute"},
    {"element that is no kind", Objects("<zFoo/>"), "Invalid child element for ZObject: zFoo"},
    {"kind name in another case", Objects("<ZGroup/>"), "Invalid child element for ZObject: ZGroup"},
    {"typed element as generic value", Root(XFieldsOf({XField("a", Str("x"))})), "Unexpected 'string' in place of XType"},
    {"comment in xArray", Root(XFieldsOf({XField("a", "<xArray><!-- c --></xArray>")})), ""},
    {"text in xArray", Root(XFieldsOf({XField("a", "<xArray>t</xArray>")})), "Unexpected non-element node in xArray"},
    {"CDATA in xArray", Root(XFieldsOf({XField("a", "<xArray><![CDATA[t]]></xArray>")})),
     "Unexpected non-element node in xArray"},
    {"empty xJust", Root(XFieldsOf({XField("a", "<xJust/>")})), "Expected a child element of xJust"},
    {"xEnum with value only", Root(XFieldsOf({XField("a", "<xEnum value=\"v\"/>")})), "Expected 'type' attribute"},
    {"xEnum with type only", Root(XFieldsOf({XField("a", "<xEnum type=\"t\"/>")})), "Expected 'value' attribute"},
    {"xRecord without type", Root(XFieldsOf({XField("a", "<xRecord/>")})), "Expected 'type' attribute"},
    {"comment in xRecord", Root(XFieldsOf({XField("a", "<xRecord type=\"r\"><!-- c --></xRecord>")})), ""},
    {"text in xRecord", Root(XFieldsOf({XField("a", "<xRecord type=\"r\">t</xRecord>")})),
     "Unexpected non-element node in xFields"},
    {"generic nothing for a typed optional", Root(Prop("logo", Element("logo", Prop("onlineAssetUrl", "<xNothing/>")))),
     "Expected 'string' element name, got 'xNothing'"},
    {"other element for an optional record", Root(Prop("logo", "<sound/>")),
     "Invalid element name 'sound', expecting 'logo'"},
    {"comment in a typed array", Objects("<!-- c -->"), ""},
    {"processing instruction in a typed array", Objects("<?pi x?>" + Kind("zGroup", "g")), ""},
    {"text in a typed array", Objects("t" + Kind("zGroup", "g")), "Unexpected non-element node in array"},
    {"nothing with content is empty", Root(Prop("logo", "<nothing a=\"1\"><bad/></nothing>")), ""},
    {"array wrapper of any name", Root(Prop("zObjects", "<list>" + Kind("zGroup", "g") + "</list>")), ""},
};
INSTANTIATE_TEST_SUITE_P(Values, XmlReaderMessages, testing::ValuesIn(kValueCases));

// A value with a known name must be written as its own element, and xEnum is kept for values
// without one; that is why bold inside an xEnum is refused although the value is known. The xEnum
// type is the element name fontWeight, not the class name FontWeight that the messages print.
// Matching is case-sensitive. Shape types show the other side: oval is refused as a named value,
// while the canvas cases write it as an xEnum.
const MessageCase kEnumCases[] = {
    {"named value in another case", Style(Prop("fontClasses", Array({Element("fontClass", Prop("name", Str("c")) +
                                                                       Prop("fontWeight", Value("fontWeight", "Bold")))}))),
     "Invalid child element for FontWeight: fontWeight"},
    {"name written as xEnum",
     Style(Prop("fontClasses", Array({Element("fontClass", Prop("name", Str("c")) +
                                                               Prop("fontWeight", "<xEnum type=\"fontWeight\" value=\"bold\"/>"))}))),
     "Invalid xEnum element for FontWeight (non-experimental value stored as experimental): xEnum"},
    {"xEnum of the type's class name",
     Style(Prop("fontClasses", Array({Element("fontClass", Prop("name", Str("c")) +
                                                               Prop("fontWeight", "<xEnum type=\"FontWeight\" value=\"x\"/>"))}))),
     "Expected xEnum type fontWeight, got FontWeight"},
    {"other enumeration's element",
     Style(Prop("fontClasses", Array({Element("fontClass", Prop("name", Str("c")) +
                                                               Prop("fontStyle", Value("fontWeight", "bold")))}))),
     "Expected 'fontStyle' element name, got 'fontWeight'"},
    {"unknown aspect ratio", Root(Prop("aspectRatio", Value("aspectRatio", "16:10"))),
     "Invalid child element for AspectRatio: aspectRatio"},
    {"xEnum without attributes reports value first", Root(Prop("aspectRatio", "<xEnum/>")), "Expected 'value' attribute"},
    {"named shape type", Objects(Kind("zShape", "s", Prop("shapeType", Value("shapeType", "oval")))),
     "Invalid child element for ShapeType: shapeType"},
    {"known layer mode as xEnum",
     Root(Prop("background", Element("background", Prop("layerType", "<xEnum type=\"backgroundLayerType\" value=\"opaque\"/>")))),
     "Invalid xEnum element for BackgroundLayerType (non-experimental value stored as experimental): xEnum"},
};
INSTANTIATE_TEST_SUITE_P(Enumerations, XmlReaderMessages, testing::ValuesIn(kEnumCases));

// Paragraphs are read before widths wherever they stand: with two widths followed by a bad
// alignment, the alignment is reported. Only a width directly under the text counts. A span
// without text, or with just a blank, is skipped together with its attributes, so color="red"
// passes there although a colour in a span with text is checked. An alignment that is present but
// empty is a fault even on an empty paragraph, while an unreadable indent is ignored.
const MessageCase kRichTextCases[] = {
    {"alignment in another case", TextObject("<p align=\"Center\"/><width>1</width>"), "Invalid paragraph alignment"},
    {"empty alignment of an empty paragraph", TextObject("<p align=\"\"/><width>1</width>"), "Invalid paragraph alignment"},
    {"unknown list type", TextObject("<p listType=\"numbers\"/><width>1</width>"), "Invalid paragraph list type"},
    {"colour in hash form", TextObject("<p><span color=\"#ff0000\">x</span></p><width>1</width>"), "Failed to read color"},
    {"size of letters", TextObject("<p><span size=\"big\">x</span></p><width>1</width>"), "Failed to read size"},
    {"weight in another case", TextObject("<p><span weight=\"Bold\">x</span></p><width>1</width>"), "Failed to read weight"},
    {"unknown style", TextObject("<p><span style=\"oblique\">x</span></p><width>1</width>"), "Failed to read style"},
    {"underline as a word", TextObject("<p><span underline=\"yes\">x</span></p><width>1</width>"),
     "Failed to read underline"},
    {"no width", TextObject("<p/>"), "No width element inside Text xml"},
    {"width only inside a paragraph", TextObject("<p><width>1</width></p>"), "No width element inside Text xml"},
    {"empty width", TextObject("<width/>"), "Unable to read width for Text"},
    {"two widths", TextObject("<width>1</width><width>2</width>"), "Multiple width elements inside Text xml"},
    {"paragraphs come before the width", TextObject("<width>1</width><width>2</width><p align=\"up\"/>"),
     "Invalid paragraph alignment"},
    {"empty span's attributes are not read", TextObject("<p><span color=\"red\"/><span color=\"red\"> </span></p><width>1</width>"),
     ""},
    {"unreadable indent is no fault", TextObject("<p indent=\"deep\"/><width>1</width>"), ""},
};
INSTANTIATE_TEST_SUITE_P(RichText, XmlReaderMessages, testing::ValuesIn(kRichTextCases));

// Missing properties are looked for after all children have been read, so the font face holding
// <size/> is refused for the unknown property although its fontSrc is missing too. Being present
// is enough for the mandatory check: a family whose fontFaces is an empty array loads, a family
// without the property does not. An empty declaration names styleBlock before styleSelector.
const MessageCase kStyleCases[] = {
    {"empty font family", FontFamily(""), "Mandatory property 'fontFaces' for FontFamily is missing"},
    {"empty style declaration", Style(Prop("styleDeclarations", Array({"<styleDeclaration/>"}))),
     "Mandatory property 'styleBlock' for StyleDeclaration is missing"},
    {"declaration without selector",
     Style(Prop("styleDeclarations", Array({Element("styleDeclaration", Prop("styleBlock", "<styleBlock/>"))}))),
     "Mandatory property 'styleSelector' for StyleDeclaration is missing"},
    {"font class name twice", Style(Prop("fontClasses", Array({Element("fontClass", Prop("name", Str("a")) + Prop("name", Str("b")))}))),
     "Duplicate property 'name' in FontClass"},
    {"font class without name", Style(Prop("fontClasses", Array({"<fontClass/>"}))),
     "Mandatory property 'name' for FontClass is missing"},
    {"unknown before missing", FontFamily(Prop("fontFaces", Array({Element("fontFace", "<size/>")}))),
     "Unknown property for FontFace: size"},
    {"font face without source", FontFamily(Prop("fontFaces", Array({"<fontFace/>"}))),
     "Mandatory property 'fontSrc' for FontFace is missing"},
    {"face in place of a family", Style(Prop("fontFamilies", Array({"<fontFace/>"}))),
     "Invalid element name 'fontFace', expecting 'fontFamily'"},
    {"style block field without element", StyleBlock(Prop("attachPadding", Dbl("1"))),
     "Unknown property for StyleBlock: attachPadding"},
    {"second xFields in a style block", StyleBlock("<xFields/><xFields/>"), "Duplicate 'XFields' element in StyleBlock"},
    {"font faces without value element", FontFamily("<fontFaces/>"), "Expected a child element of fontFaces"},
    {"empty faces array is accepted", FontFamily(Prop("fontFaces", "<array/>")), ""},
};
INSTANTIATE_TEST_SUITE_P(Style, XmlReaderMessages, testing::ValuesIn(kStyleCases));

// The template rows leave out one id at a time, which proves that each is mandatory; the earlier
// record case with both absent can only show the first. The second width of the SWF layer contains
// <bad/>, so its message proves that the duplicate check comes before the value is read. Numbers
// are not converted between types: a double is refused for mediaLength even when it holds the
// whole number 1.
const MessageCase kDocumentRecordCases[] = {
    {"template without base id", Root(Prop("templateInfo", Element("templateInfo", Prop("themeId", Str("t"))))),
     "Mandatory property 'baseId' for TemplateInfo is missing"},
    {"template without theme id", Root(Prop("templateInfo", Element("templateInfo", Prop("baseId", Str("b"))))),
     "Mandatory property 'themeId' for TemplateInfo is missing"},
    {"chapter flag as element", Overview(Prop("usesChapters", Bool("true"))), "Unknown property for Overview: usesChapters"},
    {"layer xConstructor without attributes", Layer("<xConstructor/>"), "Expected 'type' attribute"},
    {"layer xConstructor of another type", Layer("<xConstructor type=\"pathStep\" name=\"backgroundImage\"/>"),
     "Expected the 'type' attribute to be 'backgroundLayer'"},
    {"layer kind in another case", Layer("<BackgroundImage/>"), "Invalid child element for BackgroundLayer: BackgroundImage"},
    {"SWF bound of an image layer", Layer(Element("backgroundImage", Prop("swfBoundsLeft", "<nothing/>"))),
     "Unknown property for BackgroundImage: swfBoundsLeft"},
    {"second width, value unread", Layer(Element("backgroundSwfGraphics", Prop("width", Dbl("1")) + "<width><bad/></width>")),
     "Duplicate property 'width' in BackgroundSwfGraphics"},
    {"media length as double", Root(Prop("backgroundSound", Element("sound", Prop("mediaLength", Dbl("1"))))),
     "Expected 'int' element name, got 'double'"},
    {"second media length", Root(Prop("backgroundSound", Element("sound", Prop("mediaLength", Int("1")) + Prop("mediaLength", Int("1"))))),
     "Duplicate property 'mediaLength' in Sound"},
    {"second xFields of a sound", Root(Prop("backgroundSound", Element("sound", "<xFields/><xFields/>"))),
     "Duplicate 'XFields' element in Sound"},
    {"logo of another name", Root(Prop("logo", "<Logo/>")), "Invalid element name 'Logo', expecting 'logo'"},
    {"unknown property of a sound", Root(Prop("backgroundSound", Element("sound", "<volume/>"))), "Unknown property for Sound: volume"},
};
INSTANTIATE_TEST_SUITE_P(DocumentRecords, XmlReaderMessages, testing::ValuesIn(kDocumentRecordCases));

// Steps and actions are separate families, and each refuses the other's members in both spellings,
// as a plain element and as an xConstructor with the other type. Two neighbours differ on purpose:
// zoomToObject requires a target, zoomToOverview does not know one. A narrative is refused here as
// an element; the refused-value cases below give it as an extension field. The linear structure
// with two children properties and no id reports the duplicate, since the mandatory check comes
// last.
const MessageCase kPathCases[] = {
    {"narrative as element", Path(Element("flyToObject", kTarget + "<narrative/>")),
     "Unknown property for FlyToObject: narrative"},
    {"step without target", Path("<flyToObject/>"), "Mandatory property 'target' for FlyToObject is missing"},
    {"fade in without target", Actions("<fadeInObject/>"), "Mandatory property 'target' for FadeInObject is missing"},
    {"fade out without target", Actions("<fadeOutObject/>"), "Mandatory property 'target' for FadeOutObject is missing"},
    {"zoom without target", Actions("<zoomToObject/>"), "Mandatory property 'target' for ZoomToObject is missing"},
    {"target of the overview zoom", Actions(Element("zoomToOverview", kTarget)), "Unknown property for ZoomToOverview: target"},
    {"step among actions", Actions(Element("flyToObject", kTarget)), "Invalid child element for PathAction: flyToObject"},
    {"action among steps", Path(Element("fadeInObject", kTarget)), "Invalid child element for PathStep: fadeInObject"},
    {"step constructor among actions", Actions("<xConstructor type=\"pathStep\" name=\"flyToObject\"/>"),
     "Expected the 'type' attribute to be 'pathAction'"},
    {"action constructor among steps", Path("<xConstructor type=\"pathAction\" name=\"x\"/>"),
     "Expected the 'type' attribute to be 'pathStep'"},
    {"second actions", Path(Element("flyToObject", Prop("actions", "<array/>") + Prop("actions", "<array/>"))),
     "Duplicate property 'actions' in FlyToObject"},
    {"second xFields of a step", Path(Element("flyToObject", "<xFields/><xFields/>")), "Duplicate 'XFields' element in FlyToObject"},
    {"chain links as element",
     Overview(Prop("smartStructure", Element("chainSmartStructure", Prop("id", Str("s")) + Prop("chainLinks", Array({}))))),
     "Unknown property for ChainSmartStructure: chainLinks"},
    {"chain without id", Overview(Prop("smartStructure", "<chainSmartStructure/>")),
     "Mandatory property 'id' for ChainSmartStructure is missing"},
    {"linear without id", Overview(Prop("smartStructure", "<linearSmartStructure/>")),
     "Mandatory property 'id' for LinearSmartStructure is missing"},
    {"duplicate children before missing id",
     Overview(Prop("smartStructure", Element("linearSmartStructure", Prop("children", "<array/>") + Prop("children", "<array/>")))),
     "Duplicate property 'children' in LinearSmartStructure"},
    {"frame as smart structure", Overview(Prop("smartStructure", "<zGroup/>")), "Invalid child element for SmartStructure: zGroup"},
    {"smart structure constructor of another type",
     Overview(Prop("smartStructure", "<xConstructor type=\"narrative\" name=\"x\"/>")),
     "Expected the 'type' attribute to be 'smartStructure'"},
    {"sound of a step of another name", Path(Element("flyToOverview", Prop("sound", "<logo/>"))),
     "Invalid element name 'logo', expecting 'sound'"},
};
INSTANTIATE_TEST_SUITE_P(Path, XmlReaderMessages, testing::ValuesIn(kPathCases));

// Kind supplies the id, so a shape made with it goes on to report the missing shapeType, while a
// bare <zShape/> stops at the id; videos behave alike with videoType. Kinds do not share one
// property list: width is unknown to groups, markers, pencils and texts. A PDF bound does not take
// <nothing>, unlike the optional logo in the value cases.
const MessageCase kCanvasCases[] = {
    {"width of a group", Objects(Kind("zGroup", "g", Prop("width", Dbl("1")))), "Unknown property for ZGroup: width"},
    {"radius of a bracket frame", Objects(Kind("zBracketFrame", "f", Prop("radius", Dbl("1")))),
     "Unknown property for ZBracketFrame: radius"},
    {"children of a zoom area", Objects(Kind("zZoomArea", "z", Prop("children", "<array/>"))),
     "Unknown property for ZZoomArea: children"},
    {"cover type as element", Objects(Kind("zRectangleFrame", "f", Prop("coverType", Value("coverType", "single")))),
     "Unknown property for ZRectangleFrame: coverType"},
    {"shape without shape type", Objects(Kind("zShape", "s")), "Mandatory property 'shapeType' for ZShape is missing"},
    {"shape without anything", Objects("<zShape/>"), "Mandatory property 'id' for ZShape is missing"},
    {"unknown before missing id", Objects(Element("zCircle", "<colour/>")), "Unknown property for ZCircle: colour"},
    {"second height", Objects(Kind("zSquare", "s", Prop("height", Dbl("1")) + Prop("height", Dbl("1")))),
     "Duplicate property 'height' in ZSquare"},
    {"second xFields of a group", Objects(Kind("zGroup", "g", "<xFields/><xFields/>")), "Duplicate 'XFields' element in ZGroup"},
    {"second shape type", Objects(Kind("zShape", "s", Prop("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>") +
                                                          Prop("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>"))),
     "Duplicate property 'shapeType' in ZShape"},
    {"video without anything", Objects("<zVideo/>"), "Mandatory property 'id' for ZVideo is missing"},
    {"video without type", Objects(Kind("zVideo", "v")), "Mandatory property 'videoType' for ZVideo is missing"},
    {"PDF bound as nothing", Objects(Kind("zPdf", "p", Prop("pdfBoundsLeft", "<nothing/>"))),
     "Expected 'double' element name, got 'nothing'"},
    {"marker width", Objects(Kind("zMarker", "m", Prop("width", Dbl("1")))), "Unknown property for ZMarker: width"},
    {"pencil width", Objects(Kind("zPencil", "m", Prop("width", Dbl("1")))), "Unknown property for ZPencil: width"},
    {"video placeholder flag", Objects(Kind("zVideo", "v", Prop("isPlaceholder", Bool("true")))),
     "Unknown property for ZVideo: isPlaceholder"},
    {"text width", Objects(Kind("zText", "t", Prop("width", Dbl("1")))), "Unknown property for ZText: width"},
    {"second page number", Objects(Kind("zPdf", "p", Prop("pageNumber", Int("2")) + Prop("pageNumber", Int("2")))),
     "Duplicate property 'pageNumber' in ZPdf"},
    {"text value of another name", Objects(Kind("zText", "t", Prop("text", "<xText/>"))), "Expected 'text' element name, got 'xText'"},
};
INSTANTIATE_TEST_SUITE_P(Canvas, XmlReaderMessages, testing::ValuesIn(kCanvasCases));

// Both ends of a connector are read as the same connectorEnd record, so heads and tails give the
// same messages. A property counts as given once its element has been seen, even if its value is
// <nothing>; the second head is therefore a duplicate although the first was empty. The end with
// two xFields also lacks its target, but the duplicate is met first.
const MessageCase kConnectorCases[] = {
    {"degenerate flag as element", Line("zLine", Prop("degenerateInvisible", Bool("true"))),
     "Unknown property for ZLine: degenerateInvisible"},
    {"end without target", Line("zArrow", Prop("connectorHead", "<connectorEnd/>")),
     "Mandatory property 'target' for ConnectorEnd is missing"},
    {"end with two targets", Line("zArrow", Prop("connectorHead", Element("connectorEnd", kTarget + kTarget))),
     "Duplicate property 'target' in ConnectorEnd"},
    {"end with two xFields", Line("zLine", Prop("connectorTail", Element("connectorEnd", "<xFields/><xFields/>"))),
     "Duplicate 'XFields' element in ConnectorEnd"},
    {"end of another name", Line("zLine", Prop("connectorTail", "<end/>")), "Invalid element name 'end', expecting 'connectorEnd'"},
    {"unknown end property", Line("zLine", Prop("connectorTail", Element("connectorEnd", "<source/>"))),
     "Unknown property for ConnectorEnd: source"},
    {"second arc height", Line("zArrow", Prop("arcHeight", Dbl("1")) + Prop("arcHeight", Dbl("1"))),
     "Duplicate property 'arcHeight' in ZArrow"},
    {"second head", Line("zLine", Prop("connectorHead", "<nothing/>") + Prop("connectorHead", "<nothing/>")),
     "Duplicate property 'connectorHead' in ZLine"},
    {"second xFields of an arrow", Line("zArrow", "<xFields/><xFields/>"), "Duplicate 'XFields' element in ZArrow"},
    {"unknown before missing id", Objects(Element("zArrow", "<bend/>")), "Unknown property for ZArrow: bend"},
    {"line without id", Objects("<zLine/>"), "Mandatory property 'id' for ZLine is missing"},
};
INSTANTIATE_TEST_SUITE_P(Connectors, XmlReaderMessages, testing::ValuesIn(kConnectorCases));

// Values the reader refuses at load so that nothing meets them later: a
// number that is not finite or does not fit, extension fields that would
// replace a property or hold another kind than the field they name, and
// constructor values whose fields do not fit their kind.
const MessageCase kRefusedCases[] = {
    {"not a number", Objects(Kind("zCircle", "c", Prop("radius", Dbl("nan")))), "Couldn't get 'value' as double"},
    {"infinity", Objects(Kind("zCircle", "c", Prop("radius", Dbl("-inf")))), "Couldn't get 'value' as double"},
    {"double overflow", Objects(Kind("zCircle", "c", Prop("radius", Dbl("1e999")))), "Couldn't get 'value' as double"},
    {"transform overflow", Objects(Kind("zGroup", "g", Prop("localToWorld", "<transform2D x=\"0\" y=\"0\" scale=\"1e400\" rotation=\"0\"/>"))),
     "Couldn't get 'scale' as double"},
    {"int overflow", Objects(Kind("zPdf", "p", Prop("pageNumber", Int("99999999999")))), "Couldn't get 'value' as int"},
    {"non-finite generic double", Root(XFieldsOf({XField("a", "<xDouble value=\"inf\"/>")})), "Couldn't get 'value' as double"},
    {"non-finite point", Objects(Kind("zPencil", "p", Prop("points", Array({Value("point", "nan 1")})))),
     "Could not read 'nan 1' as Point"},
    {"non-finite text width", TextObject("<width>inf</width>"), "Unable to read width for Text"},
    {"span size beyond a float", TextObject("<p><span size=\"1e300\">x</span></p><width>1</width>"), "Failed to read size"},
    {"xField named like a property", Objects(Kind("zGroup", "g", XFieldsOf({XField("id", "<xString value=\"h\"/>")}))),
     "Extension field 'id' of ZGroup names one of its properties; write it as the 'id' element"},
    {"xField of the wrong kind", Objects(Kind("zGroup", "g", XFieldsOf({XField("isChapter", "<xString value=\"yes\"/>")}))),
     "Extension field 'isChapter' of ZGroup holds a string value where a bool value belongs"},
    {"xField with a wrong array element",
     Objects(Kind("zSquare", "g", XFieldsOf({XField("manualCovers", "<xArray><xString value=\"a\"/></xArray>")}))),
     "Extension field 'manualCovers' of ZSquare holds a string value where a ref value belongs"},
    {"narrative of another sum type",
     Path(Element("flyToOverview", XFieldsOf({XField("narrative", "<xJust><xConstructor type=\"pathStep\" name=\"x\"/></xJust>")}))),
     "Extension field 'narrative' of FlyToOverview holds a constructor of type 'pathStep' where 'narrative' belongs"},
    // A kind's name without the kind's properties: it stays the generic
    // kind and loads.
    {"narrative named like a kind without its text",
     Path(Element("flyToOverview",
                  XFieldsOf({XField("narrative", "<xJust><xConstructor type=\"narrative\" name=\"plainTextNarrative\"/></xJust>")}))),
     ""},
    {"generic kind with a field of the wrong kind",
     Actions("<xConstructor type=\"pathAction\" name=\"fadeInObject\">" + XField("target", "<xString value=\"g\"/>") +
             "</xConstructor>"),
     "Constructor 'fadeInObject' of pathAction, field 'target' holds a string value where a ref value belongs"},
    {"generic kind without its id", Objects("<xConstructor type=\"zObject\" name=\"zCircle\"/>"),
     "Constructor 'zCircle' of zObject lacks its mandatory field 'id'"},
    {"generic kind named like a kind without a field of that kind",
     Path("<xConstructor type=\"pathStep\" name=\"flyToObject\">" + XField("target", "<xRef value=\"a\"/>") + "</xConstructor>"),
     ""},
    {"unknown generic kind without an id", Objects("<xConstructor type=\"zObject\" name=\"zStar\"/>"),
     "Constructor 'zStar' of zObject lacks its mandatory field 'id'"},
    {"unknown generic kind with a common field of the wrong kind",
     Objects("<xConstructor type=\"zObject\" name=\"zStar\">" + XField("id", "<xInt value=\"1\"/>") + "</xConstructor>"),
     "Constructor 'zStar' of zObject, field 'id' holds a int value where a string value belongs"},
    {"document type of the wrong kind", Root(XFieldsOf({XField("zavraType", "<xString value=\"kolvo\"/>")})),
     "Extension field 'zavraType' of Zavra holds a string value where a enumeration value belongs"},
    {"fields outside the schema hold anything", Objects(Kind("zGroup", "g", XFieldsOf({XField("mine", "<xInt value=\"1\"/>")}))), ""},
};
// The limits are chosen per type: 1e999 exceeds a double, 99999999999 exceeds a 32-bit int, and
// 1e300 fits a double but not the float used for span sizes. For constructors, a field of the
// wrong kind is refused where the name or family is known, but a missing one is not treated alike:
// a zObject without id is refused even for the unknown zStar, whereas a plainTextNarrative without
// its text loads. Extension fields with names outside the schema, such as mine, may hold any kind.
INSTANTIATE_TEST_SUITE_P(Refused, XmlReaderMessages, testing::ValuesIn(kRefusedCases));

// Every canvas kind reports its own missing id, after all its children read.
TEST(XmlReaderKinds, EveryKindNamesItselfWhenItsIdIsMissing)
{
    // Pairs the element name in the document with the type name in the messages. Both are written
    // out rather than derived by changing the first letter, so the expected text does not depend
    // on a rule the reader might share. A new canvas kind is covered by these three checks only
    // once it is added here.
    const std::pair<const char*, const char*> kinds[] = {
        {"zGroup", "ZGroup"},           {"zBracketFrame", "ZBracketFrame"}, {"zCircle", "ZCircle"},
        {"zCircleFrame", "ZCircleFrame"}, {"zInvisibleFrame", "ZInvisibleFrame"}, {"zZoomArea", "ZZoomArea"},
        {"zShape", "ZShape"},           {"zRectangleFrame", "ZRectangleFrame"}, {"zSquare", "ZSquare"},
        {"zTriangle", "ZTriangle"},     {"zSwfGraphics", "ZSwfGraphics"},   {"zPdf", "ZPdf"},
        {"zImage", "ZImage"},           {"zPlaceholder", "ZPlaceholder"},   {"zLine", "ZLine"},
        {"zArrow", "ZArrow"},           {"zText", "ZText"},                 {"zVideo", "ZVideo"},
        {"zMarker", "ZMarker"},         {"zPencil", "ZPencil"}};
    // The checks do not stop at the first failure, so one run lists every kind that misbehaves;
    // the type name inside the expected text shows which kind it was.
    for (const auto& [element, type] : kinds) {
        // Element is used instead of Kind because Kind would add the id. The styleClasses child
        // must itself be accepted by the kind, otherwise the message would be about an unknown
        // property. Shapes and videos lack a second mandatory property as well, and still name the
        // id.
        EXPECT_EQ(LoadMessage(Objects(Element(element, Prop("styleClasses", "<array/>")))),
                  std::string("Mandatory property 'id' for ") + type + " is missing");
        // The second styleClasses has no value and the id is missing too, so this document holds
        // three faults; the duplicate has to win over both others.
        EXPECT_EQ(LoadMessage(Objects(Element(element, Prop("styleClasses", "<array/>") + "<styleClasses/>"))),
                  std::string("Duplicate property 'styleClasses' in ") + type);
        // An unknown child is reported as soon as it is met, before the missing id. The name in
        // the message is the element's own, while the type before it comes from the table.
        EXPECT_EQ(LoadMessage(Objects(Element(element, "<nonsense/>"))),
                  std::string("Unknown property for ") + type + ": nonsense");
    }
}

}  // namespace xml_reader_messages_test
} // namespace zdom2
