// The rules of the deep equality case by case: exact numbers, colours
// without alpha, strings by bytes, enumerations by code (typed) or by text
// (generic), generic values by tag, extension-field sets by name, and the
// record, sum-type and canvas-object members on documents read from text,
// where extension fields count with their presence and phantom fields do
// not count.

#include "DocumentVariants.h"

#include "xml/XmlTestSupport.h"
#include "zdom2/compare/DeepEqual.h"
#include "zdom2/types/BackgroundImageData.h"
#include "zdom2/types/ChainSmartStructureData.h"
#include "zdom2/types/FlyToOverviewData.h"
#include "zdom2/types/PlainTextNarrativeData.h"
#include "zdom2/types/ZGroupData.h"
#include "zdom2/types/ZoomToOverviewData.h"
#include "zdom2/defaults/DefaultBackgroundLayerData.h"
#include "zdom2/defaults/DefaultNarrativeData.h"
#include "zdom2/defaults/DefaultPathActionData.h"
#include "zdom2/defaults/DefaultPathStepData.h"
#include "zdom2/defaults/DefaultSmartStructureData.h"
#include "zdom2/defaults/DefaultZObjectData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zdom2 {
namespace deep_equal_rules_test {

using namespace xmltest;

// Pins down what DeepEqual answers for chosen pairs, from bare values up to whole documents. The
// generic tests build value trees in memory with Leaf and FieldsOf, while the document tests
// assemble XML text with small wrappers such as Layers, Overview and Block, which ExpectDocuments
// parses and compares. Tables of cases carry a label, two sides and the expected answer, and are
// run in both argument orders, so an asymmetric comparison fails too. The last tests change alpha
// inside a full document and feed the sum-type dispatchers a tag they cannot handle.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Takes ownership of a raw pointer, so each call needs a freshly allocated value; handing in the
// same pointer twice would give two owners and a double delete. The return type also turns the
// concrete data class into the common base that arrays, fields and cases hold.
shared_ptr<XTypeData> Leaf(XTypeData* value)
{
    return shared_ptr<XTypeData>(value);
}

// Adds the pairs in the order written, which lets a test build the same fields in two insertion
// orders. The values are shared with the caller, not cloned.
shared_ptr<XFieldsData> FieldsOf(std::initializer_list<std::pair<std::string, shared_ptr<XTypeData>>> fields)
{
    auto set = zdom2::make_shared<XFieldsData>();
    for (const auto& [name, value] : fields)
        set->Set(name, value);
    return set;
}

// Goes through AsXType so that the overload for generic values is chosen, the one that looks at
// tags, and not one for a concrete class. Both pointers must be non-null, since they are
// dereferenced at once.
bool Generic(const shared_ptr<XTypeData>& a, const shared_ptr<XTypeData>& b)
{
    return DeepEqual(*a->AsXType(), *b->AsXType());
}

// Calls the overloads for plain values directly, without wrapping them in generic nodes, so a
// failure here points at the primitive rule itself.
TEST(DeepEqualRulesTest, PrimitiveValuesCompareExactly)
{
    // IEEE equality holds between the two zeros although their bit patterns differ, so a bytewise
    // comparison would fail this line.
    EXPECT_TRUE(DeepEqual(0.0, -0.0));
    EXPECT_FALSE(DeepEqual(kNaN, kNaN));
    // nextafter gives the closest double above 1.0, so even the smallest possible difference must
    // count and no tolerance may creep in.
    EXPECT_FALSE(DeepEqual(1.0, std::nextafter(1.0, 2.0)));
    EXPECT_TRUE(DeepEqual(true, true));
    EXPECT_FALSE(DeepEqual(true, false));
    EXPECT_FALSE(DeepEqual(0, 1));
    EXPECT_FALSE(DeepEqual(std::string("Lato"), std::string("lato")));
    // The explicit length 2 keeps the NUL as a real second byte. A comparison that stopped at the
    // first NUL, as strcmp does, would see "a" twice and wrongly report equality.
    EXPECT_FALSE(DeepEqual(std::string("a"), std::string("a\0", 2)));
    // Only the fourth component differs here, 1.0 against 0.5, and is ignored; the next line moves
    // blue from 0.6 to 0.7 and that must count.
    EXPECT_TRUE(DeepEqual(zavra::Color{0.2f, 0.4f, 0.6f, 1.0f}, zavra::Color{0.2f, 0.4f, 0.6f, 0.5f}));
    EXPECT_FALSE(DeepEqual(zavra::Color{0.2f, 0.4f, 0.6f, 1.0f}, zavra::Color{0.2f, 0.4f, 0.7f, 1.0f}));
    // Compound values inherit the floating-point rules component by component: a signed zero in
    // one place does not matter, while a NaN in one place makes the whole value unequal even to an
    // identical one.
    EXPECT_TRUE(DeepEqual(glm::dvec2(-0.0, 1), glm::dvec2(0.0, 1)));
    EXPECT_FALSE(DeepEqual(glm::dvec2(kNaN, 1), glm::dvec2(kNaN, 1)));
    EXPECT_TRUE(DeepEqual(zavra::Rectangle{0, 0, 1, 2}, zavra::Rectangle{-0.0, 0, 1, 2}));
    EXPECT_FALSE(DeepEqual(zavra::Rectangle{0, 0, 1, kNaN}, zavra::Rectangle{0, 0, 1, kNaN}));
    // A last component of 1e-300 is far below any practical epsilon but still not zero, so
    // transforms get no tolerance either.
    EXPECT_FALSE(DeepEqual(zavra::Transform2D(0, 0, 1, 0), zavra::Transform2D(0, 0, 1, 1e-300)));
    zavra::Text text;
    text.Insert(0, std::string("Hello"));
    // Copying first and then changing only the width isolates that property: the characters are
    // the same in both, so the inequality below can come from the width alone.
    zavra::Text wider = text;
    wider.SetWidth(100);
    EXPECT_TRUE(DeepEqual(text, zavra::Text(text)));
    EXPECT_FALSE(DeepEqual(text, wider));
    EXPECT_FALSE(DeepEqual(text, zavra::Text()));
}

// A selector's kind has to take part, because a class and an element selector can carry the same
// name, and so does each name the kind uses.
TEST(DeepEqualRulesTest, SelectorsCompareKindThenEachPart)
{
    const auto cls = SimpleSelector::CreateClassSelector("big");
    EXPECT_TRUE(DeepEqual(cls, SimpleSelector::CreateClassSelector("big")));
    EXPECT_FALSE(DeepEqual(cls, SimpleSelector::CreateElementSelector("big")));
    // One name is a prefix of the other, which catches a comparison limited to the shorter length.
    EXPECT_FALSE(DeepEqual(SimpleSelector::CreateIdSelector("abc"), SimpleSelector::CreateIdSelector("abcd")));
    // Both sides share the element name zText, so only the extra class part can tell them apart.
    EXPECT_FALSE(DeepEqual(SimpleSelector::CreateElementClassSelector("zText", "big"),
                           SimpleSelector::CreateElementSelector("zText")));
    EXPECT_TRUE(DeepEqual(SimpleSelector::CreateAllElementsSelector(), SimpleSelector::CreateAllElementsSelector()));
}

// Parsing drops spellings the enumeration does not recognise, so the original text plays no part
// in the typed comparison.
TEST(DeepEqualRulesTest, TypedEnumerationsCompareByCodeAlone)
{
    // Both words end in the same code and therefore compare equal, while italic on the next line
    // has a code of its own. The generic form of this same pair is expected to be unequal in the
    // next test.
    EXPECT_TRUE(DeepEqual(FontStyle::FromString("oblique"), FontStyle::FromString("slanted")));
    EXPECT_FALSE(DeepEqual(FontStyle::FromString("oblique"), FontStyle::FromString("italic")));
    EXPECT_TRUE(DeepEqual(ShapeType::FromString("oval"), ShapeType::FromString("oval")));
    EXPECT_FALSE(DeepEqual(ShapeType::FromString("oval"), ShapeType::FromString("triangle")));
    EXPECT_TRUE(DeepEqual(AspectRatio::FromString("off"), AspectRatio::FromString("off")));
}

TEST(DeepEqualRulesTest, GenericValuesCompareByTagThenByTheTagsRule)
{
    // One row of the table: a label printed on failure, the two values and the expected answer,
    // which must hold in both directions.
    struct Case {
        const char* what;
        shared_ptr<XTypeData> a, b;
        bool equal;
    };
    // Lambdas rather than shared constants, so each use allocates a new node. Rows expected to be
    // equal then have to be matched by content, not by pointer identity.
    const auto empty = [] { return zdom2::make_shared<XFieldsData>(); };
    const auto one = [] { return Leaf(new XIntData(1)); };
    // The tag decides first: int 1 and double 1.0 differ although the numbers agree. In
    // XProductData the second argument holds real fields and the third phantom ones, so {a:1} held
    // against {a:1} phantom is unequal, while {a:1} phantom against nothing at all is equal.
    // Enumerations need both type name and text to match, which makes oblique and slanted differ
    // here, and arrays compare by position.
    const Case cases[] = {
        {"int 1 and double 1.0", one(), Leaf(new XDoubleData(1.0)), false},
        {"ref and string of one text", Leaf(new XRefData("a")), Leaf(new XStringData("a")), false},
        {"signed zeros", Leaf(new XDoubleData(0.0)), Leaf(new XDoubleData(-0.0)), true},
        {"NaN", Leaf(new XDoubleData(kNaN)), Leaf(new XDoubleData(kNaN)), false},
        {"colours apart in alpha", Leaf(new XColorData({0.2f, 0.4f, 0.6f, 1.0f})),
         Leaf(new XColorData({0.2f, 0.4f, 0.6f, 0.5f})), true},
        {"enum of one text, two names", Leaf(new XEnumData("FontStyle", "x")), Leaf(new XEnumData("FillType", "x")),
         false},
        {"enum by text, not code", Leaf(new XEnumData("FontStyle", "oblique")),
         Leaf(new XEnumData("FontStyle", "slanted")), false},
        {"nothing and nothing", Leaf(new XMaybeData(nullptr)), Leaf(new XMaybeData(nullptr)), true},
        {"nothing and an empty string", Leaf(new XMaybeData(nullptr)), Leaf(new XMaybeData(Leaf(new XStringData("")))),
         false},
        {"arrays of two sizes", Leaf(new XArrayData({one()})), Leaf(new XArrayData({one(), one()})), false},
        {"arrays in another order", Leaf(new XArrayData({one(), Leaf(new XIntData(2))})),
         Leaf(new XArrayData({Leaf(new XIntData(2)), one()})), false},
        {"empty arrays", Leaf(new XArrayData({})), Leaf(new XArrayData({})), true},
        {"records of two names", Leaf(new XProductData("tool", FieldsOf({{"a", one()}}), empty())),
         Leaf(new XProductData("kit", FieldsOf({{"a", one()}}), empty())), false},
        {"a phantom field and the same field held",
         Leaf(new XProductData("tool", empty(), FieldsOf({{"a", one()}}))),
         Leaf(new XProductData("tool", FieldsOf({{"a", one()}}), empty())), false},
        {"records apart only in phantom fields", Leaf(new XProductData("tool", empty(), FieldsOf({{"a", one()}}))),
         Leaf(new XProductData("tool", empty(), empty())), true},
        {"constructors of two type names", Leaf(new XConstructorData("pathStep", "k", empty(), empty())),
         Leaf(new XConstructorData("pathAction", "k", empty(), empty())), false},
        {"constructors of two kind names", Leaf(new XConstructorData("pathStep", "k", empty(), empty())),
         Leaf(new XConstructorData("pathStep", "j", empty(), empty())), false},
        {"selectors", Leaf(new XSimpleSelectorData(SimpleSelector::CreateIdSelector("a"))),
         Leaf(new XSimpleSelectorData(SimpleSelector::CreateIdSelector("a"))), true},
        {"points", Leaf(new XPointData({1, 2})), Leaf(new XPointData({1, 3})), false},
        {"texts", Leaf(new XTextData(zavra::Text())), Leaf(new XTextData(zavra::Text())), true},
    };
    for (const Case& c : cases) {
        // The label is streamed into the message because the loop runs all rows through the same
        // two lines, so the line number alone would not identify a failing row.
        EXPECT_EQ(Generic(c.a, c.b), c.equal) << c.what;
        EXPECT_EQ(Generic(c.b, c.a), c.equal) << c.what;
    }
}

// Besides order, this covers the two ways to have no extension fields: a null pointer and a set
// without entries.
TEST(DeepEqualRulesTest, ExtensionFieldSetsCompareByNameWhateverTheirOrder)
{
    const auto one = [] { return Leaf(new XIntData(1)); };
    const auto two = [] { return Leaf(new XIntData(2)); };
    // A null pointer is a legal argument to this overload and means no fields; it must match the
    // empty set from either side, so callers need not allocate a set just to say there is nothing
    // in it.
    const shared_ptr<const XFields> none;
    const shared_ptr<const XFields> empty = zdom2::make_shared<XFieldsData>();
    EXPECT_TRUE(DeepEqual(none, none));
    EXPECT_TRUE(DeepEqual(none, empty));
    EXPECT_TRUE(DeepEqual(empty, none));
    // The two sets hold a=1 and b=2 but are filled in opposite orders, so walking both in step
    // would pair a with b and fail.
    const shared_ptr<const XFields> ab = FieldsOf({{"a", one()}, {"b", two()}});
    const shared_ptr<const XFields> ba = FieldsOf({{"b", two()}, {"a", one()}});
    EXPECT_TRUE(DeepEqual(ab, ba));
    EXPECT_FALSE(DeepEqual(ab, none));
    // Equal sizes and equal values under different names: a comparison of counts and values
    // without names would pass this by mistake.
    EXPECT_FALSE(DeepEqual(shared_ptr<const XFields>(FieldsOf({{"a", one()}})),
                           shared_ptr<const XFields>(FieldsOf({{"b", one()}}))));
    // A proper subset is tried on each side. Looking up only the left set's names in the right one
    // would find a=1 and stop satisfied, so the sizes or the leftover field b must matter too.
    EXPECT_FALSE(DeepEqual(shared_ptr<const XFields>(FieldsOf({{"a", one()}})), ab));
    EXPECT_FALSE(DeepEqual(ab, shared_ptr<const XFields>(FieldsOf({{"a", one()}}))));
}

// Two documents read from text compare as the case says.
struct DocumentCase {
    const char* what;
    // Complete document texts, not fragments, because each is handed to the reader as it stands.
    std::string a, b;
    bool equal;
};

// Parses the two sides separately, so the trees being compared come from independent loads even
// when both texts are identical, as in the rows for equal generic steps.
void ExpectDocuments(const std::vector<DocumentCase>& cases)
{
    for (const DocumentCase& c : cases) {
        const auto a = XmlReader::LoadFromString(c.a);
        const auto b = XmlReader::LoadFromString(c.b);
        EXPECT_EQ(DeepEqual(*a, *b), c.equal) << c.what;
        EXPECT_EQ(DeepEqual(*b, *a), c.equal) << c.what;
    }
}

// Puts the given layers into a background under the root. An empty string still produces a
// background with an empty array, which the table expects to equal a root with no background at
// all.
std::string Layers(const std::string& layers)
{
    return Root(Prop("background", Element("background", Prop("layers", "<array>" + layers + "</array>"))));
}

// The content may be empty, giving an overview element that holds nothing, the baseline for rows
// about absent fields.
std::string Overview(const std::string& content)
{
    return Root(Prop("overview", Element("overview", content)));
}

// Builds a style with a single declaration. Rows about the block leave the selector at its default
// and rows about the selector pass an empty block, so only one of the two parts varies in a
// comparison.
std::string Block(const std::string& block, const std::string& selector = "<simpleSelector value=\".a\"/>")
{
    return Style(Prop("styleDeclarations",
                      Array({Element("styleDeclaration", Prop("styleBlock", Element("styleBlock", block)) +
                                                              Prop("styleSelector", selector))})));
}

// The style argument is a whole property as XML, or empty to leave the font style out; the name
// stays fixed at t so that only family and style can differ.
std::string FontClass(const std::string& family, const std::string& style)
{
    return Style(Prop("fontClasses", Array({Element("fontClass", Prop("name", Str("t")) +
                                                                      Prop("fontFamily", Str(family)) + style)})));
}

// Yields an extension field to append to a step's content, with the narrative wrapped in xJust to
// mark an optional value that is present. The text goes into the attribute unescaped, so it must
// not contain quotes, ampersands or angle brackets.
std::string Narrative(const std::string& text)
{
    return XFieldsOf({XField("narrative", "<xJust><xConstructor type=\"narrative\" name=\"plainTextNarrative\">" +
                                              XField("text", "<xString value=\"" + text + "\"/>") +
                                              "</xConstructor></xJust>")});
}

// Reaches the comparison through parsed documents, so a row checks both that the reader keeps a
// difference and that the comparison sees it.
TEST(DeepEqualRulesTest, RecordsAndSumTypesOfDocuments)
{
    const std::string image = "<backgroundImage/>";
    const std::string swf = "<backgroundSwfGraphics/>";
    // A layer written in the generic constructor form with a kind name of its own, to be set
    // against a layer the model has a class for.
    const std::string generic = "<xConstructor type=\"backgroundLayer\" name=\"backgroundVideo\"/>";
    const std::string fly = Element("flyToObject", Prop("target", Ref("a")));
    // Absent and default are kept apart for optional values: a missing mask differs from a zero
    // rectangle, a missing minimumScale from the identity, and usesChapters=false from no
    // usesChapters. Depth is plain floating point, so 0 and -0 agree. The unknown font styles
    // oblique and slanted agree because this field is typed and compares by code.
    ExpectDocuments({
        {"layers of two kinds", Layers(image), Layers(swf), false},
        {"a known layer kind and a generic one", Layers(image), Layers(generic), false},
        {"layers in another order", Layers(image + swf), Layers(swf + image), false},
        {"no layers", Layers(""), Root(""), true},
        {"depths +0 and -0", Layers(Element("backgroundImage", Prop("depth", Dbl("0")))),
         Layers(Element("backgroundImage", Prop("depth", Dbl("-0")))), true},
        {"mask absent and zero", Layers(image),
         Layers(Element("backgroundImage", Prop("mask", "<rectangle x=\"0\" y=\"0\" w=\"0\" h=\"0\"/>"))), false},
        {"swfBoundsLeft absent and 0", Layers(swf),
         Layers(Element("backgroundSwfGraphics", Prop("swfBoundsLeft", Dbl("0")))), false},
        {"minimumScale absent and identity", Overview(""),
         Overview(Prop("minimumScale", "<transform2D x=\"0\" y=\"0\" scale=\"1\" rotation=\"0\"/>")), false},
        {"font styles the enumeration does not know",
         FontClass("Lato", Prop("fontStyle", "<xEnum type=\"fontStyle\" value=\"oblique\"/>")),
         FontClass("Lato", Prop("fontStyle", "<xEnum type=\"fontStyle\" value=\"slanted\"/>")), true},
        {"italic and an unknown font style", FontClass("Lato", Prop("fontStyle", Value("fontStyle", "italic"))),
         FontClass("Lato", Prop("fontStyle", "<xEnum type=\"fontStyle\" value=\"slanted\"/>")), false},
        {"font families apart in case", FontClass("Lato", ""), FontClass("lato", ""), false},
        {"a block holding alpha 1 and one without", Block(Prop("alpha", Dbl("1"))), Block(""), false},
        {"blocks of one colour", Block(Prop("color", "<color value=\"#102030\"/>")),
         Block(Prop("color", "<color value=\"#102030\"/>")), true},
        {"class and element selectors of one name", Block("", Value("simpleSelector", ".big")),
         Block("", Value("simpleSelector", "big")), false},
        {"id selectors apart by a letter", Block("", Value("simpleSelector", "#ab")),
         Block("", Value("simpleSelector", "#abc")), false},
        {"element.class and element", Block("", Value("simpleSelector", "zText.big")),
         Block("", Value("simpleSelector", "zText")), false},
        {"a step with a narrative and one without", Path(Element("flyToObject", Prop("target", Ref("a")) + Narrative("Hi"))),
         Path(fly), false},
        {"steps without narratives", Path(fly), Path(fly), true},
        {"steps with narratives of two texts", Path(Element("flyToObject", Prop("target", Ref("a")) + Narrative("Hi"))),
         Path(Element("flyToObject", Prop("target", Ref("a")) + Narrative("Ho"))), false},
        {"generic steps of two kind names", Path("<xConstructor type=\"pathStep\" name=\"spin\"/>"),
         Path("<xConstructor type=\"pathStep\" name=\"turn\"/>"), false},
        {"generic steps of one kind name", Path("<xConstructor type=\"pathStep\" name=\"spin\"/>"),
         Path("<xConstructor type=\"pathStep\" name=\"spin\"/>"), true},
        {"overviews apart in usesChapters", Overview(XFieldsOf({XField("usesChapters", "<xBool value=\"true\"/>")})),
         Overview(XFieldsOf({XField("usesChapters", "<xBool value=\"false\"/>")})), false},
        {"usesChapters held with its default and not held",
         Overview(XFieldsOf({XField("usesChapters", "<xBool value=\"false\"/>")})), Overview(""), false},
        {"overviews apart in usesSmartStructure", Overview(Prop("usesSmartStructure", Bool("true"))), Overview(""),
         false},
        {"linear structures apart in widthUpscaleOnArcPercent",
         Overview(Prop("smartStructure", Element("linearSmartStructure", Prop("id", Str("s")) +
             XFieldsOf({XField("widthUpscaleOnArcPercent", "<xDouble value=\"1\"/>")})))),
         Overview(Prop("smartStructure", Element("linearSmartStructure", Prop("id", Str("s")) +
             XFieldsOf({XField("widthUpscaleOnArcPercent", "<xDouble value=\"2\"/>")})))), false},
        {"linear structures apart in id", Overview(Prop("smartStructure", Element("linearSmartStructure", Prop("id", Str("s"))))),
         Overview(Prop("smartStructure", Element("linearSmartStructure", Prop("id", Str("t"))))), false},
        {"zoomToOverview actions with equal extension fields",
         Path(Element("flyToOverview", Prop("actions", Array({"<zoomToOverview/>"})))),
         Path(Element("flyToOverview", Prop("actions", Array({"<zoomToOverview/>"})))), true},
        {"sounds of lengths 0 and 1",
         Root(Prop("backgroundSound", Element("sound", Prop("mediaLength", Int("0"))))),
         Root(Prop("backgroundSound", Element("sound", Prop("mediaLength", Int("1"))))), false},
        {"an absent logo asset and a present empty one",
         Root(Prop("logo", Element("logo", ""))),
         Root(Prop("logo", Element("logo", Prop("onlineAssetId", Str(""))))), false},
        {"no template information and some", Root(""),
         Root(Prop("templateInfo", Element("templateInfo", Prop("baseId", Str("")) + Prop("themeId", Str(""))))),
         false},
        {"root extension fields", Root(XFieldsOf({XField("zavraType", "<xEnum type=\"ZavraType\" value=\"kolvo\"/>")})),
         Root(""), false},
    });
}

// The same kinds of rule for objects on the canvas, where kind, id, own fields and extension
// fields all take part.
TEST(DeepEqualRulesTest, CanvasObjects)
{
    // Held explicitly as false, so that the row using it separates a field that is present from
    // one that is missing, whatever value a reader of the field would assume.
    const std::string isChapterFalse = XFieldsOf({XField("isChapter", "<xBool value=\"false\"/>")});
    // The same two points in both orders, (1,2) then (3,4) and the reverse, so a comparison that
    // treated points as an unordered set would fail the pencil row.
    const std::string points12 = Prop("points", Array({"<point value=\"1 2\"/>", "<point value=\"3 4\"/>"}));
    const std::string points21 = Prop("points", Array({"<point value=\"3 4\"/>", "<point value=\"1 2\"/>"}));
    // An empty points array equals a missing one, unlike optional scalars such as swfBoundsLeft,
    // where 0 and absent differ. The shape types star and cloud are unequal although both are
    // unknown, the opposite of the font style rows above, because the texts survive among the
    // extension fields.
    ExpectDocuments({
        {"a group and an arrow", Objects(Kind("zGroup", "a")), Objects(Kind("zArrow", "a")), false},
        {"a known kind and a generic one", Objects(Kind("zGroup", "a")),
         Objects("<xConstructor type=\"zObject\" name=\"zSpiral\">" + XField("id", "<xString value=\"a\"/>") +
                 "</xConstructor>"),
         false},
        {"generic objects of two kind names",
         Objects("<xConstructor type=\"zObject\" name=\"zSpiral\">" + XField("id", "<xString value=\"a\"/>") + "</xConstructor>"),
         Objects("<xConstructor type=\"zObject\" name=\"zHelix\">" + XField("id", "<xString value=\"a\"/>") + "</xConstructor>"),
         false},
        {"generic objects of one kind name",
         Objects("<xConstructor type=\"zObject\" name=\"zSpiral\">" + XField("id", "<xString value=\"a\"/>") + "</xConstructor>"),
         Objects("<xConstructor type=\"zObject\" name=\"zSpiral\">" + XField("id", "<xString value=\"a\"/>") + "</xConstructor>"),
         true},
        {"widths +0 and -0", Objects(Kind("zRectangleFrame", "f", Prop("width", Dbl("0")))),
         Objects(Kind("zRectangleFrame", "f", Prop("width", Dbl("-0")))), true},
        // A shape's data value lists every field it holds among its
        // extension fields, where enumerations compare by text.
        {"shape types the enumeration does not know, held as extension fields",
         Objects(Kind("zShape", "s", Prop("shapeType", "<xEnum type=\"shapeType\" value=\"star\"/>"))),
         Objects(Kind("zShape", "s", Prop("shapeType", "<xEnum type=\"shapeType\" value=\"cloud\"/>"))), false},
        {"mask empty and held", Objects(Kind("zImage", "i")),
         Objects(Kind("zImage", "i", Prop("mask", "<rectangle x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>"))), false},
        {"swfBoundsLeft empty and 0", Objects(Kind("zSwfGraphics", "w")),
         Objects(Kind("zSwfGraphics", "w", Prop("swfBoundsLeft", Dbl("0")))), false},
        {"points in another order", Objects(Kind("zPencil", "p", points12)), Objects(Kind("zPencil", "p", points21)),
         false},
        {"points of two lengths", Objects(Kind("zMarker", "p", points12)), Objects(Kind("zMarker", "p")), false},
        {"no points", Objects(Kind("zMarker", "p", Prop("points", Array({})))), Objects(Kind("zMarker", "p")), true},
        {"frames holding no isChapter", Objects(Kind("zSquare", "q")), Objects(Kind("zSquare", "q")), true},
        {"isChapter held as false and not held", Objects(Kind("zSquare", "q", isChapterFalse)),
         Objects(Kind("zSquare", "q")), false},
        {"isHidden held and not", Objects(Kind("zArrow", "r", XFieldsOf({XField("isHidden", "<xBool value=\"true\"/>")}))),
         Objects(Kind("zArrow", "r")), false},
        {"zoom areas holding height 0 and not", Objects(Kind("zZoomArea", "z", Prop("height", Dbl("0")))),
         Objects(Kind("zZoomArea", "z")), false},
        {"texts apart in width", Objects(Kind("zText", "t", Prop("text", "<text><width>10</width></text>"))),
         Objects(Kind("zText", "t", Prop("text", "<text><width>11</width></text>"))), false},
        {"connector ends of two targets",
         Objects(Kind("zLine", "l", Prop("connectorHead", Element("connectorEnd", Prop("target", Ref("a")))))),
         Objects(Kind("zLine", "l", Prop("connectorHead", Element("connectorEnd", Prop("target", Ref("b")))))), false},
        {"pdf pages apart in page number", Objects(Kind("zPdf", "p", Prop("pageNumber", Int("2")))),
         Objects(Kind("zPdf", "p", Prop("pageNumber", Int("3")))), false},
        {"videos of two types", Objects(Element("zVideo", Prop("id", Str("v")) + Prop("videoType", Str("mp4")))),
         Objects(Element("zVideo", Prop("id", Str("v")) + Prop("videoType", Str("MP4")))), false},
    });
}

// Visits each leaf of the full document and alters alpha wherever the leaf is a colour, so a
// colour member compared by some stricter rule shows up with its path.
TEST(DeepEqualRulesTest, ColoursApartOnlyInAlphaAreEqualWherever)
{
    const auto root = compare_testing::FullDocument();
    const compare_testing::LeafChange alpha = [](const XTypeData& leaf) -> shared_ptr<XTypeData> {
        // The tag check must come before the cast below, which is unchecked. Returning null
        // declines the leaf, so the loop skips it and does not count it as a colour.
        if (leaf.AsXType()->GetTag() != XTypeTag::COLOR)
            return nullptr;
        zavra::Color c = static_cast<const XColorData&>(leaf).value;
        // Picks a value on the other side of 0.5, so the alpha really changes whatever it was: 1.0
        // becomes 0.25 and 0.25 becomes 0.75. A fixed replacement could coincide with the original
        // and prove nothing.
        c.a = c.a > 0.5f ? 0.25f : 0.75f;
        return shared_ptr<XTypeData>(new XColorData(c));
    };
    int colours = 0;
    for (int i = 0; i < compare_testing::CountLeaves(*root); ++i) {
        std::string path;
        if (const auto other = compare_testing::Variant(*root, i, alpha, &path)) {
            ++colours;
            EXPECT_TRUE(DeepEqual(*root, *other)) << path;
        }
    }
    // Without this the test would pass with nothing compared if the fixture lost its colours or
    // the change stopped matching them.
    EXPECT_GT(colours, 0);
}

// Values whose kind reports a tag outside its sum.
template <typename Data, typename Tag>
class OutOfRange : public Data {
public:
    using Data::Data;
    // The value has to stay outside the range of all six tag enumerations used below; a sum grown
    // large enough to include it would no longer reach the throwing path.
    Tag GetTag() const override { return static_cast<Tag>(40); }
};

// Sum, Data and Tag are given by the caller and Args are deduced. The arguments build two objects,
// so they are passed as copies and must not be moved into the first. Both objects report the same
// bad tag, which is needed to get past the check for different tags and into the dispatch.
template <typename Sum, typename Data, typename Tag, typename... Args>
void ExpectInvalidTag(const std::string& message, Args... args)
{
    const OutOfRange<Data, Tag> odd(args...);
    const OutOfRange<Data, Tag> other(args...);
    try {
        // The casts to the interface select the overload that dispatches on the tag; passing the
        // objects as their concrete type could pick a different one.
        DeepEqual(static_cast<const Sum&>(odd), static_cast<const Sum&>(other));
        // Reached only when the comparison returned normally, whatever it answered, since for such
        // a tag even false would hide the problem.
        ADD_FAILURE() << "no exception for " << message;
    } catch (const std::runtime_error& e) {
        // The exact text matters because it names the enumeration, which shows that the right
        // dispatcher refused and not another one further down.
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// Goes through six sum types in turn, each with real data from a default object, so the tag is the
// only thing out of order.
TEST(DeepEqualRulesTest, DispatchersRefuseEqualTagsOutsideTheirSum)
{
    // Kept in a variable because its data also feeds the mixed comparison at the end of the test.
    const auto group = CreateDefaultZGroupData("g");
    ExpectInvalidTag<IZObject, ZGroupData, ZObjectTag>("Invalid ZObjectTag", group->GetXTypeData(), NoOpChangeHook);
    const auto step = CreateDefaultFlyToOverviewData();
    ExpectInvalidTag<IPathStep, FlyToOverviewData, PathStepTag>("Invalid PathStepTag", step->GetXTypeData(),
                                                                NoOpChangeHook);
    ExpectInvalidTag<IBackgroundLayer, BackgroundImageData, BackgroundLayerTag>(
        "Invalid BackgroundLayerTag", CreateDefaultBackgroundImageData()->GetXTypeData(), NoOpChangeHook);
    ExpectInvalidTag<IPathAction, ZoomToOverviewData, PathActionTag>(
        "Invalid PathActionTag", CreateDefaultZoomToOverviewData()->GetXTypeData(), NoOpChangeHook);
    ExpectInvalidTag<ISmartStructure, ChainSmartStructureData, SmartStructureTag>(
        "Invalid SmartStructureTag", CreateDefaultChainSmartStructureData("s")->GetXTypeData(), NoOpChangeHook);
    ExpectInvalidTag<INarrative, PlainTextNarrativeData, NarrativeTag>(
        "Invalid NarrativeTag", CreateDefaultPlainTextNarrativeData("t")->GetXTypeData(), NoOpChangeHook);
    // Different tags are unequal, in range or not.
    const OutOfRange<ZGroupData, ZObjectTag> odd(group->GetXTypeData(), NoOpChangeHook);
    // The left side reports the out-of-range tag and the right side its genuine one. Unequal tags
    // settle the answer before any dispatch, so this returns false where the equal bad tags above
    // throw.
    EXPECT_FALSE(DeepEqual(static_cast<const IZObject&>(odd), static_cast<const IZObject&>(*group)));
}

}  // namespace deep_equal_rules_test
} // namespace zdom2
