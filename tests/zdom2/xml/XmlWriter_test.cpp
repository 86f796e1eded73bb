// The document writer as a whole: the root element and its layout, the
// rule that only what differs from the defaults is stated (per record, kind
// and sum type, in typed and generic forms), round trips of seeded random
// documents through the independent reader, the live root of a session as
// input, and the faults that end a write.
//
// Oracles: the reader (what it reads back must be deeply equal, and equal
// as printed by the independent value printer DescribeValue), xmllint for
// well-formedness, and texts written out by hand from the format.

#include "RandomDocument.h"
#include "ExpatCheck.h"
#include "XmlTestSupport.h"
#include "runtime/DescribeValue.h"
#include "runtime/SessionTestSupport.h"
#include "zdom2/compare/DeepEqual.h"
#include "zdom2/defaults/DefaultDocumentData.h"
#include "zdom2/defaults/DefaultPathStepData.h"
#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/types/ArrayZObjectData.h"
#include "zdom2/types/FlyToOverviewData.h"
#include "zdom2/types/ZGroupData.h"
#include "zdom2/types/ZLineData.h"
#include "zdom2/types/ZTextData.h"
#include "zdom2/types/ZavraData.h"
#include "zdom2/types/Zavra.h"
#include "zdom2/xml/XmlWriter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace zdom2 {
namespace xml_writer_test {

using namespace xmltest;

// Reads or builds documents, writes them with XmlWriter and checks the text, first against content
// written by hand, then by reading it back. The hand-written cases go through
// ExpectWrittenAsStated, which sends content through reader, writer and Compact and wraps the
// expected part in these root attributes. The round trips feed seeded random documents through the
// same path and add a second look by DeepEqual, Describe and xmllint, for plain data as well as
// for a session's live root. The fault tests swap a root's lists or tags for ones the writer must
// refuse and check that no partial text reaches the caller.
const std::string kRootAttributes =
    " version=\"2\" xmlns=\"urn:zavra:document\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xsi:schemaLocation=\"urn:zavra:document urn:zavra:document\"";

// The text printed again without layout.
std::string Compact(const std::string& text)
{
    // Parsing and printing again drops the line breaks and indentation between elements, so
    // expected texts can be written on one line. Whitespace inside a text is kept, so a writer
    // that lost a blank there would still be noticed.
    tinyxml2::XMLDocument d(true, tinyxml2::PRESERVE_WHITESPACE);
    // A parse failure comes back as a string, not as an exception. It can match no expected
    // document, and the failing comparison then shows the text that could not be parsed.
    if (d.Parse(text.c_str()) != tinyxml2::XML_SUCCESS)
        return "(not XML: " + text + ")";
    tinyxml2::XMLPrinter printer(nullptr, true);
    d.Print(&printer);
    return printer.CStr();
}

// A root without content must be closed in place, because the compact print of an empty element is
// <zavra/> and not an opening and a closing tag. The blank at the start of the attributes
// separates them from the element name.
std::string WrittenRoot(const std::string& content)
{
    return content.empty() ? "<zavra" + kRootAttributes + "/>" : "<zavra" + kRootAttributes + ">" + content + "</zavra>";
}

std::string RoundTripCompact(const std::string& document)
{
    return Compact(XmlWriter::SaveToString(*XmlReader::LoadFromString(document)));
}

// A root made in code and one read from a bare <zavra/> must give the same bytes. The second shows
// that the attributes come from the writer, not from what the document had when it was read. The
// text is compared without Compact, so the final line break counts too.
TEST(XmlWriter, TheDefaultRootIsOneEmptyElementWithItsAttributes)
{
    EXPECT_EQ(XmlWriter::SaveToString(*CreateDefaultZavraData()), "<zavra" + kRootAttributes + "/>\n");
    EXPECT_EQ(XmlWriter::SaveToString(*XmlReader::LoadFromString("<zavra/>")), "<zavra" + kRootAttributes + "/>\n");
}

// Compares the raw text, since Compact would remove the very layout under test. An element that
// holds text, such as the width, stays on one line, while one that holds elements puts each of
// them on a line of its own.
TEST(XmlWriter, LayoutIndentsFourBlanksPerLevel)
{
    const std::string written = XmlWriter::SaveToString(*XmlReader::LoadFromString(
        Root(Prop("aspectRatio", Value("aspectRatio", "4:3")) +
             Prop("zObjects", Array({Kind("zText", "t", Prop("text", "<text><width>5</width></text>"))})))));
    EXPECT_EQ(written, "<zavra" + kRootAttributes + ">\n"
                       "    <aspectRatio>\n"
                       "        <aspectRatio value=\"4:3\"/>\n"
                       "    </aspectRatio>\n"
                       "    <zObjects>\n"
                       "        <array>\n"
                       "            <zText>\n"
                       "                <id>\n"
                       "                    <string value=\"t\"/>\n"
                       "                </id>\n"
                       "                <text>\n"
                       "                    <text>\n"
                       "                        <width>5</width>\n"
                       "                    </text>\n"
                       "                </text>\n"
                       "            </zText>\n"
                       "        </array>\n"
                       "    </zObjects>\n"
                       "</zavra>\n");
}

// One case of the table tests. "=" stands for the same content again, while an empty "written"
// means that nothing of the content is stated and the root comes out empty. The two must not be
// confused: "=" demands that all is kept, "" that all is dropped.
struct Minimal {
    const char* what;
    std::string content;  // inside <zavra>, in the writer's form
    std::string written;  // what the writer states of it; "=" for the same
};

// Each document states values that differ from the defaults in exactly the
// writer's form, so the writer gives the same content back; where a
// document states a default, the writer leaves it out.
void ExpectWrittenAsStated(const std::vector<Minimal>& cases)
{
    for (const Minimal& c : cases) {
        // The cases share one check, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.what);
        const std::string expected = c.written == "=" ? c.content : c.written;
        EXPECT_EQ(RoundTripCompact(Root(c.content)), WrittenRoot(expected));
    }
}

// Empty content gives a self-closing element, as the compact print does; Element would give an
// opening and a closing tag, which reads the same but never equals the expected text.
std::string Rec(const std::string& property, const std::string& element, const std::string& content)
{
    return Prop(property, content.empty() ? "<" + element + "/>" : Element(element, content));
}

// A default is left out at the level where it occurs: an opaque layer type makes the whole
// background vanish, while a layer that states nothing is kept as <backgroundImage/>, because a
// list with one layer differs from the default list. In the layer with four properties, depth
// 1000, fade scale 0.002 and image scale 1 are defaults and just the width of 300 remains. Empty
// strings count as values, so an empty audio type or template id is written.
TEST(XmlWriter, RootAndDocumentRecordsStateOnlyWhatDiffers)
{
    const std::string emptyImage = "<backgroundImage/>";
    ExpectWrittenAsStated({
        {"aspect ratio", Prop("aspectRatio", Value("aspectRatio", "16:9")), "="},
        {"aspect ratio off", Prop("aspectRatio", Value("aspectRatio", "off")), ""},
        {"aspect ratio unknown", Prop("aspectRatio", "<xEnum type=\"aspectRatio\" value=\"21:9\"/>"), "="},
        {"document kind", XFieldsOf({XField("zavraType", "<xEnum type=\"ZavraType\" value=\"converted-from-core\"/>")}),
         "="},
        {"default background", Rec("background", "background", Prop("layerType", Value("backgroundLayerType", "opaque"))),
         ""},
        {"layer type", Rec("background", "background",
                           Prop("layerType", Value("backgroundLayerType", "fade-between-transparent-layers"))),
         "="},
        {"a default layer", Rec("background", "background", Prop("layers", Array({emptyImage}))), "="},
        {"a layer's width and defaults",
         Rec("background", "background",
             Prop("layers", Array({Element("backgroundImage", Prop("depth", Dbl("1000")) + Prop("fadeScale", Dbl("0.002")) +
                                                                  Prop("imageScaleX", Dbl("1")) +
                                                                  Prop("width", Dbl("300")))}))),
         Rec("background", "background",
             Prop("layers", Array({Element("backgroundImage", Prop("width", Dbl("300")))})))},
        {"an SWF layer", Rec("background", "background",
                             Prop("layers", Array({Element("backgroundSwfGraphics",
                                                           Prop("swfBoundsLeft", Dbl("-0.5")))}))),
         "="},
        {"a generic layer",
         Rec("background", "background",
             Prop("layers", Array({"<xConstructor type=\"backgroundLayer\" name=\"gradient\">" +
                                   XField("depth", "<xDouble value=\"3\"/>") + "</xConstructor>"}))),
         "="},
        {"background sound with an empty audio type",
         Rec("backgroundSound", "sound", Prop("audioType", Str(""))), "="},
        {"logo", Rec("logo", "logo", Prop("styleClasses", Array({Tok("brand")}))), "="},
        {"overview uses chapters",
         Rec("overview", "overview", XFieldsOf({XField("usesChapters", "<xBool value=\"true\"/>")})), "="},
        {"overview uses a smart structure", Rec("overview", "overview", Prop("usesSmartStructure", Bool("true"))), "="},
        {"overview's linear structure",
         Rec("overview", "overview",
             Prop("smartStructure", Element("linearSmartStructure", Prop("children", Array({Ref("a")})) +
                                                                        Prop("id", Str("s"))))),
         "="},
        {"overview's chain, generic form",
         Rec("overview", "overview",
             Prop("smartStructure", "<xConstructor type=\"smartStructure\" name=\"chainSmartStructure\">" +
                                        XField("chainLinks", "<xArray><xRef value=\"a\"/></xArray>") +
                                        XField("id", "<xString value=\"c\"/>") + "</xConstructor>")),
         "="},
        {"overview's generic structure",
         Rec("overview", "overview",
             Prop("smartStructure", "<xConstructor type=\"smartStructure\" name=\"spiral\">" +
                                        XField("id", "<xString value=\"s\"/>") + "</xConstructor>")),
         "="},
        {"template information, empty ids",
         Rec("templateInfo", "templateInfo", Prop("baseId", Str("")) + Prop("themeId", Str(""))), "="},
    });
}

// Properties are listed with xFields first and then by name, and the expected text depends on that
// order. Of the actions, fadeInObject has an element of its own and the others take the generic
// xConstructor form, including "wobble", a name that is carried through with no fields. An empty
// action list is the default and disappears, leaving a bare step.
TEST(XmlWriter, PathStepsAndActionsInTypedAndGenericForms)
{
    // The narrative has no property of its own here: it travels as an extension field, wrapped in
    // xJust to mark a value that is present.
    const std::string narrative =
        XField("narrative", "<xJust><xConstructor type=\"narrative\" name=\"plainTextNarrative\">" +
                                XField("text", "<xString value=\"Hello\"/>") + "</xConstructor></xJust>");
    ExpectWrittenAsStated({
        {"a bare overview step", Prop("path", Array({"<flyToOverview/>"})), "="},
        {"an object step", Prop("path", Array({Element("flyToObject", Prop("target", Ref("a")))})), "="},
        {"actions of every kind",
         Prop("path",
              Array({Element("flyToObject",
                             Prop("actions",
                                  Array({Element("fadeInObject", Prop("target", Ref("a"))),
                                         "<xConstructor type=\"pathAction\" name=\"fadeOutObject\">" +
                                             XField("target", "<xRef value=\"12\"/>") + "</xConstructor>",
                                         "<xConstructor type=\"pathAction\" name=\"zoomToObject\">" +
                                             XField("target", "<xRef value=\"b\"/>") + "</xConstructor>",
                                         "<xConstructor type=\"pathAction\" name=\"zoomToOverview\"/>",
                                         "<xConstructor type=\"pathAction\" name=\"wobble\"/>"})) +
                                 Prop("target", Ref("a")))})),
         "="},
        {"a step's narrative and sound",
         Prop("path", Array({Element("flyToOverview", XFieldsOf({narrative}) +
                                                          Rec("sound", "sound", Prop("mediaLength", Int("12"))))})),
         "="},
        {"an empty action list", Prop("path", Array({Element("flyToOverview", Prop("actions", Array({})))})),
         Prop("path", Array({"<flyToOverview/>"}))},
        {"a generic step",
         Prop("path", Array({"<xConstructor type=\"pathStep\" name=\"orbit\">" +
                             XField("speed", "<xDouble value=\"2\"/>") + "</xConstructor>"})),
         "="},
    });
}

// Whether an empty value is stated depends on the property. A font class keeps its empty name
// while the default family and the normal style go; a font family keeps its empty list of faces
// while the name "default" goes. An empty style block stays as <styleBlock/>, yet an empty
// document style as a whole is dropped.
TEST(XmlWriter, StyleRecordsStateOnlyWhatDiffers)
{
    // Every case sits inside the same documentStyle property; with empty content the lambda gives
    // the self-closing form through Rec.
    const auto style = [](const std::string& content) { return Rec("documentStyle", "documentStyle", content); };
    ExpectWrittenAsStated({
        {"an empty style", style(""), ""},
        {"a font class of defaults",
         style(Prop("fontClasses", Array({Element("fontClass", Prop("fontFamily", Str("default")) +
                                                                   Prop("fontStyle", Value("fontStyle", "normal")) +
                                                                   Prop("name", Str("")))}))),
         style(Prop("fontClasses", Array({Element("fontClass", Prop("name", Str("")))})))},
        {"a family without faces",
         style(Prop("fontFamilies", Array({Element("fontFamily", Prop("fontFaces", Array({})) +
                                                                     Prop("name", Str("default")))}))),
         style(Prop("fontFamilies", Array({Element("fontFamily", Prop("fontFaces", "<array/>"))})))},
        {"faces with weights",
         style(Prop("fontFamilies",
                    Array({Element("fontFamily",
                                   Prop("fontFaces",
                                        Array({Element("fontFace", Prop("fontSrc", Str("a.ttf")) +
                                                                       Prop("fontWeight", Value("fontWeight", "bold"))),
                                               Element("fontFace", Prop("fontSrc", Str("b.ttf")) +
                                                                       Prop("fontWeight",
                                                                            "<xEnum type=\"fontWeight\" value=\"heavy\"/>"))})) +
                                       Prop("name", Str("Lato")))}))),
         "="},
        {"a declaration with an empty block",
         style(Prop("styleDeclarations",
                    Array({Element("styleDeclaration", Rec("styleBlock", "styleBlock", "") +
                                                           Prop("styleSelector", Value("simpleSelector", "*")))}))),
         "="},
        {"a block with a colour, a fill and a phantom padding",
         style(Prop("styleDeclarations",
                    Array({Element("styleDeclaration",
                                   Rec("styleBlock", "styleBlock",
                                       XFieldsOf({XField("attachPadding", "<xJust><xDouble value=\"2\"/></xJust>")}) +
                                           Prop("color", Value("color", "#1F4E79")) +
                                           Prop("fillType", Value("fillType", "solid"))) +
                                       Prop("styleSelector", Value("simpleSelector", "zText.big")))}))),
         "="},
    });
}

// Zero and default are different things here. A radius of 30, an image scale of 1 and page 1 are
// left out, while a radius of 0, a scale of 0 and page 0 are written. An angle of -0 compares
// equal to 0, so the transform equals the default and goes as a whole. Ids are stated even when
// empty, and so is a video's type.
TEST(XmlWriter, CanvasObjectsStateOnlyWhatDiffers)
{
    // Gives the property without the root element, unlike Objects, because ExpectWrittenAsStated
    // adds the root itself.
    const auto canvas = [](const std::string& objects) { return Prop("zObjects", "<array>" + objects + "</array>"); };
    ExpectWrittenAsStated({
        {"a group of defaults with an empty id", canvas(Kind("zGroup", "")), "="},
        {"radius 30 left out", canvas(Kind("zCircle", "c", Prop("radius", Dbl("30")))), canvas(Kind("zCircle", "c"))},
        {"radius 0 written", canvas(Kind("zCircle", "c", Prop("radius", Dbl("0")))), "="},
        {"image scale 0 and asset name",
         canvas(Element("zImage", Prop("assetSourceFilename", Str("a.png")) + Prop("id", Str("i")) +
                                      Prop("imageScaleX", Dbl("0")) + Prop("imageScaleY", Dbl("1")))),
         canvas(Element("zImage", Prop("assetSourceFilename", Str("a.png")) + Prop("id", Str("i")) +
                                      Prop("imageScaleX", Dbl("0"))))},
        {"pdf page 0", canvas(Kind("zPdf", "p", Prop("pageNumber", Int("0")))), "="},
        {"pdf page 1", canvas(Kind("zPdf", "p", Prop("pageNumber", Int("1")))), canvas(Kind("zPdf", "p"))},
        {"negative zero angle left out",
         canvas(Kind("zSquare", "q", Prop("localToWorld", "<transform2D x=\"0\" y=\"0\" scale=\"1\" rotation=\"-0\"/>"))),
         canvas(Kind("zSquare", "q"))},
        {"a text with a width and no paragraphs",
         canvas(Kind("zText", "t", Prop("text", "<text><width>300</width></text>"))), "="},
        {"a video always states its type", canvas(Kind("zVideo", "v", Prop("videoType", Str("")))), "="},
        {"a frame holding isChapter",
         canvas(Element("zRectangleFrame", XFieldsOf({XField("isChapter", "<xBool value=\"true\"/>")}) +
                                               Prop("id", Str("f")))),
         "="},
        {"a zoom area, generic form",
         canvas("<xConstructor type=\"zObject\" name=\"zZoomArea\">" + XField("id", "<xString value=\"z\"/>") +
                XField("width", "<xDouble value=\"5\"/>") + "</xConstructor>"),
         "="},
        {"a shape, generic form",
         canvas("<xConstructor type=\"zObject\" name=\"zShape\">" + XField("id", "<xString value=\"s\"/>") +
                XField("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>") + "</xConstructor>"),
         "="},
        {"a kind the schema lacks",
         canvas("<xConstructor type=\"zObject\" name=\"zBlob\">" + XField("id", "<xString value=\"b\"/>") +
                "</xConstructor>"),
         "="},
        {"a line's connector head",
         canvas(Element("zLine", Prop("connectorHead", Element("connectorEnd", Prop("target", Ref("a")))) +
                                     Prop("id", Str("l")))),
         "="},
        {"an arrow's hidden flag and points of a pencil",
         canvas(Element("zArrow", XFieldsOf({XField("isHidden", "<xBool value=\"true\"/>")}) + Prop("id", Str("a"))) +
                Kind("zPencil", "p", Prop("points", Array({Value("point", "0 0"), Value("point", "20 10.5")})))),
         "="},
    });
}

// Works from objects changed in code rather than from a document that was read, so what the writer
// leaves out is shown to follow from the values and not from how the data came in.
TEST(XmlWriter, ChangingOneFieldOfTheDefaultRootAddsExactlyThatProperty)
{
    const shared_ptr<ZavraData> root = CreateDefaultZavraData();
    root->SetAspectRatio(AspectRatio::Custom());
    EXPECT_EQ(Compact(XmlWriter::SaveToString(*root)),
              WrittenRoot(Prop("aspectRatio", Value("aspectRatio", "custom"))));
    // A fresh root keeps the changed aspect ratio above out of the second expected text.
    const shared_ptr<ZavraData> objects = CreateDefaultZavraData();
    const auto array = CreateEmptyArrayZObjectData();
    // The object sits in the array before the array is handed to the root; the test makes no
    // assumption about whether later changes to the array would reach the root.
    array->PushBack(CreateDefaultZZoomAreaData("z"));
    objects->SetZObjects(array);
    // Every field of a zoom area but its id is a phantom default, and only
    // the id is held.
    EXPECT_EQ(Compact(XmlWriter::SaveToString(*objects)),
              WrittenRoot(Prop("zObjects", "<array><xConstructor type=\"zObject\" name=\"zZoomArea\">" +
                                               XField("id", "<xString value=\"z\"/>") + "</xConstructor></array>")));
}

// --- round trips

bool WellFormedByXmllint(const std::vector<std::string>& texts)
{
    std::string files;
    for (size_t i = 0; i < texts.size(); ++i) {
        // The process id separates test processes that run at the same time, and the index
        // separates the documents of one run, which must all exist together when xmllint starts.
        const std::string path = ::testing::TempDir() + "writer_round_trip_" + std::to_string(::getpid()) + "_" + std::to_string(i) + ".xml";
        // Binary mode writes the bytes as they are, without any translation of line ends. The
        // temporary stream is closed at the end of the statement, so the file is complete before
        // the command runs.
        std::ofstream(path, std::ios::binary) << texts[i];
        files += " " + path;
    }
    // One xmllint process checks all files; it ends with 0 only if it could parse every one. A
    // shell that cannot find the program also gives a nonzero result, so a missing xmllint fails
    // the test instead of passing it.
    return std::system(("/usr/bin/xmllint --noout" + files).c_str()) == 0;
}

// Works on data roots alone: the cast to a reference throws std::bad_cast for a root of another
// class, such as a session's live one. The description is made from the generic form of the data.
std::string Described(const IZavra& root)
{
    return test_support::Describe(*dynamic_cast<const ZavraData&>(root).GetXTypeData()->AsXType());
}

// Where two descriptions first differ, with some context; "" when equal.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    // Equal texts must give an empty string, since the caller compares the result with "" to
    // decide whether the test passes.
    if (a == b)
        return "";
    size_t i = 0;
    // Stops at the first differing byte or at the end of the shorter text, so i is never beyond
    // the end of either one and the substr calls below cannot throw.
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    // Shows up to 150 bytes before the difference and about 100 from it on. A difference at byte
    // 400 prints bytes 250 to 499 of both texts; one at byte 40 starts from 0, because subtracting
    // 150 from an unsigned 40 would wrap round to a huge number.
    const size_t from = i < 150 ? 0 : i - 150;
    return "..." + a.substr(from, 250) + "\n vs ..." + b.substr(from, 250);
}

// Seeds 1 to 60 give the same documents on each run, and the trace names the seed to repeat. The
// order matters: the text must read, the written text must read again, and only then are the two
// results compared.
TEST(XmlWriterRoundTrip, RandomDocumentsReadBackEqual)
{
    std::vector<std::string> written;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string text = RandomDocument(seed).Text();
        shared_ptr<ZavraData> document;
        // An ASSERT, because a document that failed to load would leave the pointer null and the
        // next line would follow it.
        ASSERT_EQ(test_support::ErrorOf([&] { document = XmlReader::LoadFromString(text); }), "") << text;
        const std::string saved = XmlWriter::SaveToString(*document);
        shared_ptr<ZavraData> again;
        ASSERT_EQ(test_support::ErrorOf([&] { again = XmlReader::LoadFromString(saved); }), "") << saved;
        EXPECT_TRUE(DeepEqual(static_cast<const IZavra&>(*document), static_cast<const IZavra&>(*again)));
        // A second comparison that does not depend on DeepEqual: a field that DeepEqual overlooked
        // would still differ in the description, and the message shows where.
        EXPECT_EQ(FirstDifference(Described(*document), Described(*again)), "");
        // Writing what was read back must give the same bytes, so saving a document repeatedly
        // does not keep changing it.
        EXPECT_EQ(XmlWriter::SaveToString(*again), saved);
        written.push_back(saved);
    }
    // Runs once after the loop, so that sixty documents cost one xmllint process instead of sixty.
    EXPECT_TRUE(WellFormedByXmllint(written));
}

// Uses other seeds than the test above, 100 to 114. The writer is given the session's root through
// the same interface as plain data, and two things must hold: what it writes reads back equal to
// the document the session was made from, and it is byte for byte the text written from that
// document.
TEST(XmlWriterRoundTrip, ALiveRootIsWrittenAsItsData)
{
    for (uint32_t seed = 100; seed < 115; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        shared_ptr<IZavra> document;
        ASSERT_EQ(LoadFromXml(RandomDocument(seed).Text(), document).message, "");
        const shared_ptr<Session> session = CreateSession(*document, [](Session&) {});
        const shared_ptr<Zavra> live = session->GetRoot();
        const std::string fromLive = XmlWriter::SaveToString(*live);
        const auto again = XmlReader::LoadFromString(fromLive);
        EXPECT_TRUE(DeepEqual(*document, static_cast<const IZavra&>(*again)));
        EXPECT_EQ(fromLive, XmlWriter::SaveToString(*document));
    }
}

// A session keeps the fields of the kinds without base fields apart from
// their extension fields; their generic form still carries every field
// that differs from its default, mandatory ones included.
TEST(XmlWriterRoundTrip, ALiveKindWithoutBaseFieldsKeepsItsFields)
{
    // The content is in the writer's own form with fields in order of their names, since it is
    // both the input and the expected output. It has one such kind in each of three places: a
    // smart structure, a path action and a canvas object.
    const std::string content =
        Rec("overview", "overview",
            Prop("smartStructure", "<xConstructor type=\"smartStructure\" name=\"chainSmartStructure\">" +
                                       XField("chainLinks", "<xArray><xRef value=\"a\"/></xArray>") +
                                       XField("id", "<xString value=\"c\"/>") + "</xConstructor>")) +
        Prop("path", Array({Element("flyToOverview",
                                    Prop("actions", Array({"<xConstructor type=\"pathAction\" name=\"fadeOutObject\">" +
                                                           XField("target", "<xRef value=\"a\"/>") +
                                                           "</xConstructor>"})))})) +
        Prop("zObjects", Array({"<xConstructor type=\"zObject\" name=\"zShape\">" +
                                XField("id", "<xString value=\"a\"/>") +
                                XField("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>") +
                                XField("width", "<xDouble value=\"5\"/>") + "</xConstructor>"}));
    shared_ptr<IZavra> document;
    ASSERT_EQ(LoadFromXml(Root(content), document).message, "");
    const shared_ptr<Session> session = CreateSession(*document, [](Session&) {});
    EXPECT_EQ(Compact(XmlWriter::SaveToString(*session->GetRoot())), WrittenRoot(content));
}

// --- faults

// A root that answers as another does, but for the fields given.
class RootWith : public IZavra {
public:
    // Shares ownership of the root it wraps, so that root stays alive as long as this one. The
    // getters without a replacement pass straight through, which means that a fault found while
    // writing comes from the path or the canvas objects put in by the test.
    explicit RootWith(shared_ptr<IZavra> base) : base_(std::move(base)) {}
    shared_ptr<const XFields> GetXFields() const override { return base_->GetXFields(); }
    AspectRatio GetAspectRatio() const override { return base_->GetAspectRatio(); }
    shared_ptr<IBackground> GetBackground() const override { return base_->GetBackground(); }
    shared_ptr<IMaybeSound> GetBackgroundSound() const override { return base_->GetBackgroundSound(); }
    shared_ptr<IDocumentStyle> GetDocumentStyle() const override { return base_->GetDocumentStyle(); }
    shared_ptr<IMaybeLogo> GetLogo() const override { return base_->GetLogo(); }
    shared_ptr<IOverview> GetOverview() const override { return base_->GetOverview(); }
    // A null path_ means "use the base's", so a test sets just the list it wants to replace and
    // leaves the other one alone.
    shared_ptr<IArrayPathStep> GetPath() const override { return path_ ? path_ : base_->GetPath(); }
    ZavraType GetZavraType() const override { return base_->GetZavraType(); }
    shared_ptr<IMaybeTemplateInfo> GetTemplateInfo() const override { return base_->GetTemplateInfo(); }
    // Follows the same rule as GetPath: a replacement takes over the list as a whole, and nothing
    // from the base's canvas is mixed in.
    shared_ptr<IArrayZObject> GetZObjects() const override { return objects_ ? objects_ : base_->GetZObjects(); }

    shared_ptr<IArrayPathStep> path_;
    shared_ptr<IArrayZObject> objects_;

private:
    shared_ptr<IZavra> base_;
};

// A fixed list behind the array interface given as the second parameter. It returns the very
// pointers it was built with, so an item whose class overrides GetTag reaches the writer
// unchanged.
template <typename Interface, typename Array>
class ListOf : public Array {
public:
    explicit ListOf(std::vector<shared_ptr<Interface>> items) : items_(std::move(items)) {}
    // The checked at() throws for an index past the end, so a writer that ran too far would end
    // with an error instead of reading stray memory.
    shared_ptr<Interface> Get(uint64_t index) const override { return items_.at(index); }
    uint64_t Size() const override { return items_.size(); }
    bool Empty() const override { return items_.empty(); }

private:
    std::vector<shared_ptr<Interface>> items_;
};

// A group and an overview step that report tags outside their sums.
class GroupWithTag21 : public ZGroupData {
public:
    using ZGroupData::ZGroupData;
    // Everything but the tag is that of an ordinary group, so the write can fail for no other
    // reason. The writer has to choose the kind by GetTag for this to have an effect.
    ZObjectTag GetTag() const override { return static_cast<ZObjectTag>(21); }
};
// The counterpart for path steps: real overview step data, built with the inherited constructors,
// whose tag alone names no step.
class StepWithTag3 : public FlyToOverviewData {
public:
    using FlyToOverviewData::FlyToOverviewData;
    PathStepTag GetTag() const override { return static_cast<PathStepTag>(3); }
};

// The new pointer shares ownership with the group and merely points at another part of the same
// object, so the group lives as long as either pointer does. The cast names IZGroup as the way
// from the data class to IZObject.
shared_ptr<IZObject> AsObject(const shared_ptr<ZGroupData>& group)
{
    return shared_ptr<IZObject>(group, static_cast<IZGroup*>(group.get()));
}

TEST(XmlWriterFaults, AKindTagOutsideItsSumEndsTheWrite)
{
    const auto base = XmlReader::LoadFromString(Objects(Kind("zGroup", "a") + Kind("zLine", "b")));
    const auto good = CreateDefaultZGroupData("g");
    // Built on the same generic data as the good group, so the two differ in their class and
    // therefore in their tag, and in nothing else.
    const auto bad = zdom2::make_shared<GroupWithTag21>(good->GetXTypeData(), NoOpChangeHook);
    RootWith objects(base);
    objects.objects_ = zdom2::make_shared<ListOf<IZObject, IArrayZObject>>(
        std::vector<shared_ptr<IZObject>>{AsObject(good), AsObject(bad)});
    EXPECT_EQ(test_support::ErrorOf([&] { XmlWriter::SaveToString(objects); }), "Invalid ZObjectTag");

    const auto step = CreateDefaultFlyToOverviewData();
    // The canvas objects are not replaced here, so the valid group and line of the base are used
    // and the step is the one thing that can end the write.
    RootWith path(base);
    path.path_ = zdom2::make_shared<ListOf<IPathStep, IArrayPathStep>>(std::vector<shared_ptr<IPathStep>>{
        shared_ptr<IPathStep>(zdom2::make_shared<StepWithTag3>(step->GetXTypeData(), NoOpChangeHook))});
    EXPECT_EQ(test_support::ErrorOf([&] { XmlWriter::SaveToString(path); }), "Invalid PathStepTag");
}

TEST(XmlWriterFaults, SaveToXmlReportsAFailedWriteAndKeepsTheCallersText)
{
    const auto document = XmlReader::LoadFromString(Objects(Kind("zGroup", "a")));
    // The start value shows both outcomes: a successful save replaces it, and a failed one must
    // leave it as it was.
    std::string text = "before";
    Error error = SaveToXml(*document, text);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.message, "");
    EXPECT_EQ(text, XmlWriter::SaveToString(*document));

    // The fault is in the last canvas object: no text at all comes out.
    const auto good = CreateDefaultZGroupData("g");
    // A valid group stands before the faulty one, so the writer has already dealt with part of the
    // document when it fails. Text handed over piece by piece would show up in the caller's
    // string.
    RootWith faulty(document);
    faulty.objects_ = zdom2::make_shared<ListOf<IZObject, IArrayZObject>>(std::vector<shared_ptr<IZObject>>{
        AsObject(good), AsObject(zdom2::make_shared<GroupWithTag21>(good->GetXTypeData(), NoOpChangeHook))});
    // The successful save above has replaced the string, so it needs a known value again before
    // the failing one.
    text = "before";
    error = SaveToXml(faulty, text);
    EXPECT_EQ(error.code, 3);
    EXPECT_EQ(error.message, "Invalid ZObjectTag");
    // The category gives the general text for code 3, while error.message keeps the specific
    // reason. Callers can rely on both, so the two are checked separately.
    EXPECT_EQ(error.category->message(error.code), "Xml save error");
    EXPECT_EQ(text, "before");
}

// Whatever a document's data holds, the writer never writes ill-formed XML:
// a text with bytes that are no character XML allows is refused with the
// save error (expat, an independent parser, judges what is written).
TEST(XmlWriter, TextsXmlCannotHoldAreRefusedAndWhatIsWrittenIsWellFormed)
{
    using zdom2::xmltest::ExpatError;
    // Each case gets a document of its own holding a single object, so the one doubtful text in it
    // decides the outcome.
    const auto withObject = [](const shared_ptr<ZObjectData>& object) {
        const auto document = CreateDefaultZavraData();
        const auto objects = CreateEmptyArrayZObjectData();
        objects->PushBack(object);
        document->SetZObjects(objects);
        return document;
    };
    // Takes ownership of the raw pointer through the shared_ptr it makes; callers pass a fresh
    // "new" and must not delete it or use it twice.
    const auto withField = [](const std::string& name, XTypeData* value) {
        const auto document = CreateDefaultZavraData();
        XFieldsData fields;
        fields.Set(name, shared_ptr<XTypeData>(value));
        document->SetXFields(fields);
        return document;
    };
    // Holds withObject by reference, which is sound as long as it is called within this test,
    // where both lambdas live.
    const auto withText = [&withObject](const std::string& utf8) {
        const auto text = CreateDefaultZTextData("t");
        text->SetText(zavra::Text(utf8, zavra::CharacterStyleContainer(), 10));
        return withObject(text);
    };
    // A message is put together from head, the kind of text, tail, the offset and the text itself
    // with the offending bytes escaped. Offsets count bytes from 0, so "a\xFF" is reported at byte
    // 1.
    const std::string head = "XmlWriter: ";
    const std::string tail = " holds bytes that are no character XML allows (at byte ";
    struct Case {
        const char* what;
        shared_ptr<ZavraData> document;
        std::string message; // "" when it is written
    };
    // The bad bytes are of different sorts. FF occurs nowhere in UTF-8, EF BF BE is well-formed
    // UTF-8 for U+FFFE, which XML excludes, and ED A0 80 would be the surrogate U+D800. The
    // explicit length 4 is needed for the NUL case, since a plain literal would end at "ab" and
    // hold nothing bad. The last two cases must be written: they mix markup characters, "]]>" and
    // characters of one to four bytes.
    const std::vector<Case> cases = {
        {"malformed UTF-8 in an id", withObject(CreateDefaultZLineData("a\xFF")), head + "A value" + tail + "1 of \"a\\xFF\")"},
        {"NUL inside an id", withObject(CreateDefaultZLineData(std::string("ab\0c", 4))),
         head + "A value" + tail + "2 of \"ab\\x00c\")"},
        {"a control character in an extension field's name", withField("n\x01", new XIntData(1)),
         head + "An extension field name" + tail + "1 of \"n\\x01\")"},
        {"U+FFFE in a generic string", withField("n", new XStringData("\xEF\xBF\xBE")),
         head + "A value" + tail + "0 of \"\\xEF\\xBF\\xBE\")"},
        {"a surrogate in an enumeration's text", withField("n", new XEnumData("e", "\xED\xA0\x80")),
         head + "An enumeration value" + tail + "0 of \"\\xED\\xA0\\x80\")"},
        {"a control character in rich text", withText("a\x02"), head + "A text" + tail + "1 of \"a\\x02\")"},
        {"every other character", withObject(CreateDefaultZLineData("\t\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80&<>\"'")), ""},
        {"text of every other character", withText("\xC3\xA9 <&> ]]> \xF0\x9F\x98\x80"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "before";
        const Error error = SaveToXml(*c.document, text);
        EXPECT_EQ(error.message, c.message);
        // A refused document has no text to examine, so after checking the code and the untouched
        // string the loop goes on to the next case.
        if (!c.message.empty()) {
            EXPECT_EQ(error.code, 3);
            EXPECT_EQ(text, "before");
            continue;
        }
        ASSERT_EQ(error.code, 0);
        // Expat judges the text before the project's own reader sees it, so a leniency shared by
        // the project's writer and reader could not hide ill-formed output.
        EXPECT_EQ(ExpatError(text), "") << text;
        shared_ptr<IZavra> again;
        ASSERT_EQ(LoadFromXml(text, again).code, 0);
        // Being well-formed is not enough: a writer that dropped or replaced a character would
        // pass expat, and the comparison with the starting document is what catches it.
        EXPECT_TRUE(DeepEqual(*c.document, *again));
    }
}

}  // namespace xml_writer_test
} // namespace zdom2
