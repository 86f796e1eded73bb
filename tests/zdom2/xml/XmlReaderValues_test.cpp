// What the value elements, enumerations, extension fields and rich text
// read into: the generic values and typed data of small documents.

#include "XmlTestSupport.h"

#include "zdom2/types/IZCircle.h"
#include "zdom2/types/IZGroup.h"
#include "zdom2/types/IZPdf.h"
#include "zdom2/types/IZShape.h"
#include "zdom2/types/IZText.h"
#include "zdom2/xml/XmlReadEngine.h"
#include "text/CharacterStylePool.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zdom2 {
namespace xml_reader_values_test {

using namespace xmltest;

// The root's extension field `name`, read from a document whose root
// xFields hold the given generic value.
shared_ptr<const XType> RootXField(const std::string& value)
{
    const auto root = XmlReader::LoadFromString(Root(XFieldsOf({XField("f", value)})));
    return root->GetXFields()->GetField("f");
}

shared_ptr<IZObject> OnlyObject(const std::string& kind)
{
    return XmlReader::LoadFromString(Objects(kind))->GetZObjects()->Get(0);
}

double Radius(const std::string& text)
{
    const auto object = OnlyObject(Kind("zCircle", "c", Prop("radius", Dbl(text))));
    return dynamic_cast<const IZCircle&>(*object).GetRadius();
}

TEST(XmlReaderValues, NumbersFollowTheFormattedInputRules)
{
    EXPECT_EQ(Radius(" 2.5e1xyz"), 25);
    EXPECT_EQ(Radius("1.5px"), 1.5);
    EXPECT_EQ(Radius("0x1p3"), 8);
    const auto page = [](const std::string& text) {
        const auto pdf = OnlyObject(Kind("zPdf", "p", Prop("pageNumber", Int(text))));
        return dynamic_cast<const IZPdf&>(*pdf).GetPageNumber();
    };
    EXPECT_EQ(page("-700"), -700);
    EXPECT_EQ(page("12.7"), 12);
    EXPECT_EQ(page(" +3 pages"), 3);
}

// An '&' that starts no reference reads as itself wherever it stands in a
// value, also after references the parser decoded (tinyxml2 alone writes a
// byte of the text before it in its place there: "&amp;x&b" would read
// "&xmb"). Values are made of pieces each of known meaning, none of which
// starts a reference with the next.
TEST(XmlReaderValues, AnAmpersandThatStartsNoReferenceReadsAsItself)
{
    const std::vector<std::pair<std::string, std::string>> pieces = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&#65;", "A"}, {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&", "&"},     {"&x", "&x"},  {"&am", "&am"}, {"&quot", "&quot"}, {"\xC3\xA9", "\xC3\xA9"}, {"b", "b"}};
    std::mt19937 random(1215);
    for (int round = 0; round < 400; ++round) {
        std::string text = "i";
        std::string meant = "i";
        for (int i = static_cast<int>(random() % 10); i > 0; --i) {
            const auto& [piece, meaning] = pieces[random() % pieces.size()];
            text += piece;
            meant += meaning;
        }
        EXPECT_EQ(OnlyObject(Kind("zLine", text))->GetId(), meant) << text;
    }
    EXPECT_EQ(OnlyObject(Kind("zLine", "&amp;\xC3\xA9\xC3\xA9&x"))->GetId(), "&\xC3\xA9\xC3\xA9&x");
}

TEST(XmlReaderValues, PrimitiveGenericValues)
{
    const auto color = RootXField("<xColor value=\"#ff8000\"/>");
    const zavra::Color c = static_cast<const XColor&>(*color).GetValue();
    EXPECT_EQ(c.r, 255 * 0.003921569f);
    EXPECT_EQ(c.g, 128 * 0.003921569f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(c.a, 1.0f);

    const zavra::Rectangle r =
        static_cast<const XRectangle&>(*RootXField("<xRectangle x=\"1\" y=\"-2\" w=\"-3\" h=\"4.5\"/>")).GetValue();
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.y, -2);
    EXPECT_EQ(r.width, -3);
    EXPECT_EQ(r.height, 4.5);

    const zavra::Transform2D t = static_cast<const XTransform2D&>(
                                     *RootXField("<xTransform2D x=\"1\" y=\"2\" scale=\"3\" rotation=\"3.5\"/>"))
                                     .GetValue();
    EXPECT_EQ(t.angle, 3.5); // radians, stored without conversion
    EXPECT_EQ(t.scale, 3);

    EXPECT_EQ(static_cast<const XPoint&>(*RootXField("<xPoint value=\" 3 4 and more\"/>")).GetValue(), glm::dvec2(3, 4));
    EXPECT_EQ(static_cast<const XPoint&>(*RootXField("<xPoint value=\"3-4\"/>")).GetValue(), glm::dvec2(3, -4));
    EXPECT_EQ(static_cast<const XBool&>(*RootXField("<xBool value=\"false\"/>")).GetValue(), false);
    EXPECT_EQ(static_cast<const XInt&>(*RootXField("<xInt value=\"-7\"/>")).GetValue(), -7);
    EXPECT_EQ(RootXField("<xRef value=\"\"/>")->GetTag(), XTypeTag::REF);
    EXPECT_EQ(static_cast<const XString&>(*RootXField("<xString value=\"a &amp; &#x42;\"/>")).GetValue(), "a & B");
    EXPECT_EQ(RootXField("<xToken value=\"t\"/>")->GetTag(), XTypeTag::TOKEN);
}

TEST(XmlReaderValues, SelectorsByTheirForms)
{
    const auto selector = [](const std::string& text) {
        return static_cast<const XSimpleSelector&>(*RootXField("<xSimpleSelector value=\"" + text + "\"/>")).GetValue();
    };
    EXPECT_EQ(selector("#a.b"), SimpleSelector::CreateIdSelector("a.b"));
    EXPECT_EQ(selector("p.title"), SimpleSelector::CreateElementClassSelector("p", "title"));
    EXPECT_EQ(selector(".title"), SimpleSelector::CreateClassSelector("title"));
    EXPECT_EQ(selector("*.title"), SimpleSelector::CreateClassSelector("title"));
    EXPECT_EQ(selector(""), SimpleSelector::CreateAllElementsSelector());
    EXPECT_EQ(selector("*"), SimpleSelector::CreateAllElementsSelector());
    EXPECT_EQ(selector("zGroup"), SimpleSelector::CreateElementSelector("zGroup"));
}

TEST(XmlReaderValues, GenericContainersAndRecords)
{
    const auto array = RootXField("<xArray><xInt value=\"1\"/><xNothing/><xJust><xString value=\"s\"/></xJust></xArray>");
    const auto& a = static_cast<const XArray&>(*array);
    ASSERT_EQ(a.GetSize(), 3u);
    EXPECT_EQ(a.Get(1)->GetTag(), XTypeTag::MAYBE);
    EXPECT_FALSE(static_cast<const XMaybe&>(*a.Get(1)).GetElement());
    EXPECT_EQ(static_cast<const XMaybe&>(*a.Get(2)).GetElement()->GetTag(), XTypeTag::STRING);

    const auto record = RootXField("<xRecord type=\"tool\"><xField name=\"n\"><xInt value=\"1\"/></xField></xRecord>");
    EXPECT_EQ(static_cast<const XRecord&>(*record).GetName(), "tool");
    EXPECT_TRUE(static_cast<const XRecord&>(*record).GetFields()->GetField("n"));

    const auto enumeration = RootXField("<xEnum type=\"anything\" value=\"any text\"/>");
    EXPECT_EQ(static_cast<const XEnum&>(*enumeration).GetEnumName(), "anything");
    EXPECT_EQ(static_cast<const XEnum&>(*enumeration).GetValue(), "any text");

    // A later xField of the same name replaces the earlier one.
    const auto root = XmlReader::LoadFromString(Root(XFieldsOf({XField("a", "<xInt value=\"1\"/>"), XField("a", "<xInt value=\"2\"/>")})));
    EXPECT_EQ(static_cast<const XInt&>(*root->GetXFields()->GetField("a")).GetValue(), 2);
}

// A document read by its owner gives each array element back as soon as it
// is read; the values read are the same, a comment stays, and a document
// read the usual way, or one the owner does not name, is left whole.
TEST(XmlReaderValues, ReadArrayElementsGoBackToTheOwnersDocument)
{
    const char* const text = "<xArray><xInt value=\"1\"/><!--c--><xArray><xInt value=\"2\"/><xInt value=\"3\"/></xArray></xArray>";
    auto childCount = [](const tinyxml2::XMLNode& node) {
        int count = 0;
        for (const tinyxml2::XMLNode* child = node.FirstChild(); child; child = child->NextSibling())
            ++count;
        return count;
    };
    auto sizes = [](const shared_ptr<XTypeData>& value) {
        const auto& outer = static_cast<const XArray&>(*value->AsXType());
        const auto& inner = static_cast<const XArray&>(*outer.Get(1));
        return std::vector<uint64_t>{outer.GetSize(), inner.GetSize(),
                                     static_cast<uint64_t>(static_cast<const XInt&>(*inner.Get(1)).GetValue())};
    };
    const std::vector<uint64_t> expected{2, 2, 3};

    tinyxml2::XMLDocument kept, released, other;
    for (tinyxml2::XMLDocument* document : {&kept, &released, &other})
        ASSERT_EQ(document->Parse(text), tinyxml2::XML_SUCCESS);

    EXPECT_EQ(sizes(XmlReader::LoadXType(*kept.RootElement())), expected);
    EXPECT_EQ(childCount(*kept.RootElement()), 3);
    {
        const XmlReadEngine::ReleasingReadElements releasing(released);
        EXPECT_EQ(sizes(XmlReader::LoadXType(*released.RootElement())), expected);
        EXPECT_EQ(sizes(XmlReader::LoadXType(*other.RootElement())), expected);
    }
    ASSERT_EQ(childCount(*released.RootElement()), 1);
    EXPECT_NE(released.RootElement()->FirstChild()->ToComment(), nullptr);
    EXPECT_EQ(childCount(*other.RootElement()), 3);
    EXPECT_EQ(childCount(*other.RootElement()->LastChild()), 2);
    // Gone with its scope: the next read keeps the document whole.
    tinyxml2::XMLDocument after;
    ASSERT_EQ(after.Parse(text), tinyxml2::XML_SUCCESS);
    XmlReader::LoadXType(*after.RootElement());
    EXPECT_EQ(childCount(*after.RootElement()), 3);
}

// The phantom fields a generic constructor value receives, by its type and
// name: the table of the document format, written out.
TEST(XmlReaderValues, GenericConstructorsReceiveTheirKindsPhantomDefaults)
{
    struct Case {
        const char* type;
        const char* name;
        std::string fields;
        std::set<std::string> phantoms;
    };
    const std::string id = "<xField name=\"id\"><xString value=\"x\"/></xField>";
    const std::string placed = "<xField name=\"localToWorld\"><xTransform2D x=\"0\" y=\"0\" scale=\"1\" rotation=\"0\"/></xField>"
                               "<xField name=\"styleClasses\"><xArray/></xField>";
    const std::string frame = id + placed + "<xField name=\"children\"><xArray/></xField>"
                                            "<xField name=\"enabledZoomReveal\"><xBool value=\"true\"/></xField>";
    const std::string connector = id + placed + "<xField name=\"arcHeight\"><xDouble value=\"0\"/></xField>"
                                                "<xField name=\"connectorHead\"><xNothing/></xField>"
                                                "<xField name=\"connectorTail\"><xNothing/></xField>"
                                                "<xField name=\"startEndDistance\"><xDouble value=\"0\"/></xField>";
    const std::string step = "<xField name=\"actions\"><xArray/></xField><xField name=\"sound\"><xNothing/></xField>";
    const Case cases[] = {
        {"zObject", "zGroup", frame + "<xField name=\"isPage\"><xBool value=\"true\"/></xField>",
         {"coverObject", "coverType", "isChapter", "manualCovers", "smartStructure"}},
        {"zObject", "zShape", id + "<xField name=\"shapeType\"><xEnum type=\"ShapeType\" value=\"oval\"/></xField>",
         {"height", "localToWorld", "styleClasses", "width"}},
        {"zObject", "zArrow", connector, {"degenerateInvisible", "isHidden"}},
        {"zObject", "zPlaceholder",
         id + placed + "<xField name=\"width\"><xDouble value=\"1\"/></xField><xField name=\"height\"><xDouble value=\"1\"/></xField>",
         {}},
        {"zObject", "zStar", id, {}},
        {"pathAction", "fadeInObject", "<xField name=\"target\"><xRef value=\"t\"/></xField>", {"narrative"}},
        {"pathAction", "zoomToOverview", "", {"narrative"}},
        {"pathAction", "jump", "", {}},
        {"pathStep", "flyToOverview", step, {"narrative"}},
        {"smartStructure", "linearSmartStructure", id + "<xField name=\"children\"><xArray/></xField>",
         {"baseline", "widthUpscaleOnArcPercent"}},
        {"smartStructure", "chainSmartStructure", id, {"chainLinks", "children"}},
        {"backgroundLayer", "backgroundVideo", "", {}},
        {"narrative", "plainTextNarrative", "<xField name=\"text\"><xString value=\"t\"/></xField>", {}},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument document;
        const std::string text = std::string("<xConstructor type=\"") + c.type + "\" name=\"" + c.name + "\">" + c.fields + "</xConstructor>";
        ASSERT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
        const auto value = XmlReader::LoadXType(*document.RootElement());
        const auto& constructor = static_cast<const XConstructorData&>(*value);
        std::set<std::string> phantoms;
        for (const auto& entry : constructor.phantomFields->values)
            phantoms.insert(entry.first);
        EXPECT_EQ(phantoms, c.phantoms) << c.name;
        EXPECT_EQ(constructor.GetTypeName(), c.type);
        EXPECT_EQ(constructor.GetConstructorName(), c.name);
    }
}

TEST(XmlReaderValues, EnumerationForms)
{
    const auto aspect = [](const std::string& value) {
        return XmlReader::LoadFromString(Root(Prop("aspectRatio", value)))->GetAspectRatio();
    };
    EXPECT_EQ(aspect(Value("aspectRatio", "16:9")).GetCode(), 1);
    const AspectRatio experimental = aspect("<xEnum type=\"aspectRatio\" value=\"16:10\"/>");
    EXPECT_EQ(experimental.GetCode(), 0);
    EXPECT_EQ(experimental.ToString(), "16:10");

    const auto shape = [](const std::string& value) {
        const auto object = OnlyObject(Kind("zShape", "s", Prop("shapeType", "<xEnum type=\"shapeType\" value=\"" + value + "\"/>")));
        return dynamic_cast<const IZShape&>(*object).GetShapeType();
    };
    EXPECT_EQ(shape("oval").GetCode(), 1);
    EXPECT_EQ(shape("hexagon").GetCode(), 0);
    EXPECT_EQ(shape("hexagon").ToString(), "hexagon");

    const auto fill = [](const std::string& value) {
        return XmlReader::LoadFromString(
                   Style(Prop("styleDeclarations",
                              Array({Element("styleDeclaration", Prop("styleBlock", Element("styleBlock", Prop("fillType", value))) +
                                                                     Prop("styleSelector", Value("simpleSelector", "*")))}))))
            ->GetDocumentStyle()
            ->GetStyleDeclarations()
            ->Get(0)
            ->GetStyleBlock();
    };
    EXPECT_FALSE(fill("<nothing/>")->HasFillType());
    EXPECT_EQ(fill(Value("fillType", "radial"))->GetFillType().GetCode(), 2);
}

TEST(XmlReaderValues, DefaultRootAndDocumentType)
{
    const auto root = XmlReader::LoadFromString("<zavra version=\"2\" anything=\"x\"/>");
    EXPECT_EQ(root->GetAspectRatio().ToString(), "off");
    EXPECT_EQ(root->GetZavraType().ToString(), "kolvo");
    EXPECT_EQ(root->GetPath()->Size(), 0u);
    EXPECT_EQ(root->GetZObjects()->Size(), 0u);
    EXPECT_TRUE(root->GetLogo()->IsNothing());
    EXPECT_TRUE(root->GetBackgroundSound()->IsNothing());
    EXPECT_TRUE(root->GetTemplateInfo()->IsNothing());
    EXPECT_FALSE(root->GetXFields());

    const auto typed = XmlReader::LoadFromString(
        Root(XFieldsOf({XField("zavraType", "<xEnum type=\"ZavraType\" value=\"converted-from-core\"/>")})));
    EXPECT_EQ(typed->GetZavraType().GetCode(), 1);

    // Comments, CDATA and text between properties are passed over.
    EXPECT_EQ(LoadMessage("<zavra><!-- c --><![CDATA[x]]>text" + Prop("path", "<array/>") + "</zavra>"), "");
}

TEST(XmlReaderValues, PropertyElementPrevailsOverExtensionFieldOfAPhantomName)
{
    // A phantom field given twice: the later of two xFields entries wins.
    const auto object = OnlyObject(Kind("zGroup", "g", XFieldsOf({XField("isChapter", "<xBool value=\"true\"/>"),
                                                                  XField("isChapter", "<xBool value=\"false\"/>")})));
    EXPECT_FALSE(dynamic_cast<const IZGroup&>(*object).GetIsChapter());
}

zavra::Text ReadText(const std::string& markup)
{
    const auto object = OnlyObject(Kind("zText", "t", Prop("text", "<text>" + markup + "</text>")));
    return dynamic_cast<const IZText&>(*object).GetText();
}

TEST(XmlReaderRichText, SpansAndTheirStyles)
{
    const zavra::Text text = ReadText("<width>7</width>"
                                      "<p indent=\"-2\"><span color=\"-1\">a</span><span color=\"0x10\">b</span>"
                                      "<span underline=\"2\">c</span><span underline=\"false\">d</span>"
                                      "<span font=\"\">e</span><span weight=\"normal\">f</span><!-- c --><i/></p>");
    EXPECT_EQ(text.GetWidth(), 7);
    const zavra::Paragraph& p = text.GetParagraph(0);
    EXPECT_EQ(p.GetUtf8Text(), "abcdef");
    EXPECT_EQ(p.GetParagraphStyle().indent, -2);
    EXPECT_EQ(p.GetStyle(0).color, 0xFFFFFFFFu); // minus one is white
    EXPECT_EQ(p.GetStyle(1).color, 0x000000FFu); // reading stops at the x
    EXPECT_TRUE(p.GetStyle(2).underline);
    EXPECT_FALSE(p.GetStyle(3).underline);
    EXPECT_TRUE(p.GetStyle(3).Has(zavra::kStyleUnderline));
    EXPECT_EQ(p.GetStyle(4).family, "");
    EXPECT_TRUE(p.GetStyle(4).Has(zavra::kStyleFamily));
    EXPECT_TRUE(p.GetStyle(5).Has(zavra::kStyleWeight));
    EXPECT_EQ(p.GetStyle(5).weight, zavra::FontFaceId::Weight::Normal);
    EXPECT_FALSE(p.GetStyle(5).Has(zavra::kStyleSize));
}

TEST(XmlReaderRichText, SpanTextForms)
{
    // CDATA sections join and win over plain text; their content is not
    // decoded; "]]" then ">" survive as three characters in a row.
    EXPECT_EQ(ReadText("<p><span>plain<![CDATA[a]]]]><![CDATA[>&amp;]]></span></p><width>1</width>").GetParagraph(0).GetUtf8Text(),
              "a]]>&amp;");
    // Without CDATA the first child's value: an element's name. Comments
    // and processing instructions are no content: a span of only a comment
    // is empty, and a comment inside a run of text does not cut it.
    EXPECT_EQ(ReadText("<p><span><b/>x</span><span><!--note--></span></p><width>1</width>").GetParagraph(0).GetUtf8Text(),
              "b");
    EXPECT_EQ(ReadText("<p><span><!--a-->one <!--b-->two<?pi?> three</span></p><width><!--w-->2</width>")
                  .GetParagraph(0)
                  .GetUtf8Text(),
              "one two three");
    // A span of only a comment is skipped before its attributes are read.
    EXPECT_EQ(ReadText("<p><span color=\"red\"><!--x--></span></p><width>1</width>").GetParagraph(0).GetUtf8Text(), "");
    // White space and line breaks of plain text stay, each break one line feed.
    EXPECT_EQ(ReadText("<p><span>  a\r\nb &lt;</span></p><width>1</width>").GetParagraph(0).GetUtf8Text(), "  a\nb <");
    // A width of 412.5 followed by letters, before, between or after paragraphs.
    EXPECT_EQ(ReadText("<p/><width> 412.5px</width><p/>").GetWidth(), 412.5);
    EXPECT_EQ(ReadText("<width><![CDATA[3]]></width>").GetParagraphCount(), 0u);
    // Malformed UTF-8 becomes the replacement character.
    EXPECT_EQ(ReadText("<p><span>\xC3</span></p><width>1</width>").GetParagraph(0).GetText(), std::u32string(U"\uFFFD"));
}

// Each character of a text holds a share of its style in the process-wide
// pool: reading texts and letting them go gives every share back, also
// when a span further on cannot be read and the text is given up half
// made.
TEST(XmlReaderRichText, TheStylesOfTextsReadGoBackToThePool)
{
    const std::string runs = "<span color=\"1193047\" weight=\"bold\">one </span><span size=\"31\">two</span>"
                             "<span color=\"1193047\" weight=\"bold\">three</span>";
    const struct {
        const char* name;
        std::string markup;
        bool reads;
    } cases[] = {
        {"runs in two paragraphs", "<p>" + runs + "</p><p>" + runs + "</p><width>9</width>", true},
        {"a bad span after good ones", "<p>" + runs + "<span weight=\"heavy\">x</span></p><width>9</width>", false},
    };
    zavra::CharacterStylePool& pool = zavra::CharacterStylePool::Get();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = pool.GetStyleCount();
        const std::string document = Objects(Kind("zText", "t", Prop("text", "<text>" + c.markup + "</text>")) +
                                             Kind("zText", "u", Prop("text", "<text>" + c.markup + "</text>")));
        try {
            const shared_ptr<ZavraData> root = XmlReader::LoadFromString(document);
            ASSERT_TRUE(c.reads);
            const zavra::Text text = dynamic_cast<const IZText&>(*root->GetZObjects()->Get(1)).GetText();
            EXPECT_EQ(text.GetParagraph(1).GetUtf8Text(), "one twothree");
            EXPECT_EQ(text.GetParagraph(1).GetStyle(9).color, 0x123457FFu);
            EXPECT_GT(pool.GetStyleCount(), before);
        } catch (const std::exception& e) {
            EXPECT_FALSE(c.reads) << e.what();
        }
        EXPECT_EQ(pool.GetStyleCount(), before);
    }
}

}  // namespace xml_reader_values_test
} // namespace zdom2
