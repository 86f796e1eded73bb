// The writer's value elements: the texts of numbers, colours and the other
// primitive values, enumerations in their two forms, and the generic values
// of extension fields. Outside oracles: the C library's "%.17g" and strtod
// for doubles, printf's "%02X" for colours, and the reader for the generic
// forms it must read back.

#include "XmlTestSupport.h"
#include "runtime/SessionTestSupport.h"

#include "zdom2/xml/XmlWriter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <random>

namespace zdom2 {
namespace xml_write_engine_test {

using namespace xmltest;

// One element as the printer writes it without layout.
std::string Printed(const tinyxml2::XMLElement* element)
{
    tinyxml2::XMLPrinter printer(nullptr, true);
    element->Accept(&printer);
    return printer.CStr();
}

// The buffer is ample: the longest result has a sign, 17 digits, a point and a four-character
// exponent such as "e-308" with its "e", 24 characters or so.
std::string CDouble(double value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

TEST(XmlWriteEngine, DoublesAreWrittenAsPrintfSeventeenDigitsAndReadBackExactly)
{
    struct Case {
        double value;
        const char* text;
    };
    // The cases sit on both sides of the switch to exponent form. With 17 digits, 1e16 is still
    // written out in full while 1e20 is not, and a value below 1e-4 takes an exponent. Negative
    // zero must keep its sign.
    const Case cases[] = {{0.1, "0.10000000000000001"}, {1.0, "1"},   {1e20, "1e+20"},
                          {-0.0, "-0"},                 {0.5, "0.5"}, {1e16, "10000000000000000"},
                          {1.0000000000000001e-05, "1.0000000000000001e-05"}};
    for (const Case& c : cases)
        EXPECT_EQ(XmlWriter::DoubleText(c.value), c.text);

    // The fixed seed makes a failure repeatable. Random bit patterns, rather than random numbers
    // in a range, reach tiny and huge magnitudes as well as infinities and NaNs.
    std::mt19937_64 random(29);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        const std::string text = XmlWriter::DoubleText(value);
        ASSERT_EQ(text, CDouble(value)) << "bits " << bits;
        // True for finite values alone: infinity minus itself and NaN minus itself are both NaN,
        // which equals nothing. Those patterns are compared with printf's text above but not read
        // back.
        if (value - value == 0.0) {
            const double back = std::strtod(text.c_str(), nullptr);
            // Comparing bytes is stricter than ==, which would accept 0 for -0.
            ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
        }
    }
}

// A global locale whose decimal point is a comma: a writer that formats
// through the streams' locale would write "1,5".
struct CommaPoint : std::numpunct<char> {
    // With this facet in force a stream would write 1.5 as "1,5" and 1234567 as "1.234.567",
    // because the grouping "\3" asks for groups of three digits. The two checks below would then
    // both fail.
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return '.'; }
};

TEST(XmlWriteEngine, NumbersIgnoreTheProcessLocale)
{
    // The new locale takes ownership of the facet, so nothing here deletes it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const std::string fraction = XmlWriter::DoubleText(1.5);
    const std::string large = XmlWriter::IntText(1234567);
    // The former locale is put back before the checks, so that neither a failure message nor a
    // later test runs under the comma locale.
    std::locale::global(previous);
    EXPECT_EQ(fraction, "1.5");
    EXPECT_EQ(large, "1234567");
}

TEST(XmlWriteEngine, ColoursAreTheTruncatedBytesInUpperCaseWithoutAlpha)
{
    // Channels are cut off, not rounded: 0.5 times 255 is 127.5, which gives 127, or 7F, where
    // rounding would give 80.
    EXPECT_EQ(XmlWriter::ColorText(zavra::Color(1.0f, 0.5f, 0.0f, 0.25f)), "#FF7F00");
    for (uint32_t byte = 0; byte < 256; ++byte) {
        // Three different channel values show up any swapped order. For byte 1 the packed colour
        // is 0x01FE0740 and the text must be "#01FE07". Over the loop each of the three channels
        // passes through all 256 values (7 is odd, so multiplying by it modulo 256 repeats none),
        // which would reveal a value that truncation makes one too small.
        const uint32_t rgba = (byte << 24) | ((255 - byte) << 16) | ((byte * 7 % 256) << 8) | 0x40u;
        char expected[8];
        std::snprintf(expected, sizeof expected, "#%02X%02X%02X", byte, 255 - byte, byte * 7 % 256);
        ASSERT_EQ(XmlWriter::ColorText(zavra::Color::FromRGBA(rgba)), expected);
    }
    // As the reader holds "#0a0b0c".
    const auto read = XmlReader::LoadFromString(Root(XFieldsOf({XField("c", "<xColor value=\"#0a0b0c\"/>")})));
    // The cast is unchecked and relies on the field having been written as an xColor just above.
    // Lower-case digits go in and upper-case ones must come out.
    EXPECT_EQ(XmlWriter::ColorText(static_cast<const XColor&>(*read->GetXFields()->GetField("c")).GetValue()),
              "#0A0B0C");
}

TEST(XmlWriteEngine, PrimitiveValueElements)
{
    // The save functions create their elements inside d, so d has to live until the elements have
    // been printed.
    tinyxml2::XMLDocument d;
    EXPECT_EQ(Printed(XmlWriter::SaveRectangleValue("mask", d, {1, 2.5, 3, 4})),
              "<mask x=\"1\" y=\"2.5\" w=\"3\" h=\"4\"/>");
    EXPECT_EQ(Printed(XmlWriter::SaveTransform2DValue("transform2D", d, zavra::Transform2D(-1, 2, 0.5, 0.25))),
              "<transform2D x=\"-1\" y=\"2\" scale=\"0.5\" rotation=\"0.25\"/>");
    EXPECT_EQ(Printed(XmlWriter::SavePoint(d, glm::dvec2(3, 0.1))), "<point value=\"3 0.10000000000000001\"/>");
    EXPECT_EQ(Printed(XmlWriter::SaveBool(d, false)), "<bool value=\"false\"/>");
    EXPECT_EQ(Printed(XmlWriter::SaveInt(d, -42)), "<int value=\"-42\"/>");
    EXPECT_EQ(Printed(XmlWriter::SaveString(d, "a<b&\"c\"")), "<string value=\"a&lt;b&amp;&quot;c&quot;\"/>");
    EXPECT_EQ(Printed(XmlWriter::SaveSimpleSelector(d, SimpleSelector::CreateClassSelector("c"))),
              "<simpleSelector value=\"*.c\"/>");
    EXPECT_EQ(Printed(XmlWriter::SaveSimpleSelectorValue("styleSelector", d, SimpleSelector::CreateIdSelector("7"))),
              "<styleSelector value=\"#7\"/>");
}

// A value the schema knows gets an element named after its type; others fall back to xEnum, which
// carries the type's name in an attribute. Shape types and document kinds appear in the generic
// form even for known values such as "oval".
TEST(XmlWriteEngine, EnumerationsInTheirNamedAndGenericForms)
{
    tinyxml2::XMLDocument d;
    struct Case {
        const char* what;
        tinyxml2::XMLElement* element;
        const char* text;
    };
    const Case cases[] = {
        {"a known fill type", XmlWriter::SaveFillType(d, FillType::Solid()), "<fillType value=\"solid\"/>"},
        {"a fill type the schema lacks", XmlWriter::SaveFillType(d, FillType::FromString("conic")),
         "<xEnum type=\"fillType\" value=\"conic\"/>"},
        {"a known shape type, generic form only", XmlWriter::SaveShapeType(d, ShapeType::FromString("rectangle")),
         "<xEnum type=\"shapeType\" value=\"rectangle\"/>"},
        {"a shape type constant", XmlWriter::SaveShapeType(d, ShapeType::Oval()),
         "<xEnum type=\"shapeType\" value=\"oval\"/>"},
        {"a document kind", XmlWriter::SaveZavraType(d, ZavraType::FromString("converted-from-core")),
         "<xEnum type=\"zavraType\" value=\"converted-from-core\"/>"},
        {"an aspect ratio", XmlWriter::SaveAspectRatio(d, AspectRatio::Ratio16x9()),
         "<aspectRatio value=\"16:9\"/>"},
        {"a layer type", XmlWriter::SaveBackgroundLayerType(d, BackgroundLayerType::FromString("opaque")),
         "<backgroundLayerType value=\"opaque\"/>"},
        {"a cover type", XmlWriter::SaveCoverType(d, CoverType::Single()), "<coverType value=\"single\"/>"},
        {"a font weight", XmlWriter::SaveFontWeight(d, FontWeight::FromString("heavy")),
         "<xEnum type=\"fontWeight\" value=\"heavy\"/>"},
        {"a font style", XmlWriter::SaveFontStyle(d, FontStyle::FromString("italic")),
         "<fontStyle value=\"italic\"/>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Printed(c.element), c.text) << c.what;
}

// Generic values in the writer's own form read back and are written again
// unchanged: the reader is the oracle that the form is the format's.
TEST(XmlWriteEngine, GenericValuesOfEveryKind)
{
    // These strings must be exactly what the writer prints, since they serve as input and expected
    // output at once: empty elements closed in place, upper-case colour digits, doubles with up to
    // 17 digits and escaped markup characters. A form that merely reads correctly, such as
    // <xArray></xArray>, would fail the comparison.
    const char* const forms[] = {
        "<xRecord type=\"memo\"><xField name=\"a\"><xInt value=\"1\"/></xField></xRecord>",
        "<xRecord type=\"empty\"/>",
        "<xConstructor type=\"gadget\" name=\"g\"><xField name=\"on\"><xBool value=\"true\"/></xField></xConstructor>",
        "<xEnum type=\"Mood\" value=\"calm\"/>",
        "<xArray><xInt value=\"1\"/><xString value=\"two\"/></xArray>",
        "<xArray/>",
        "<xJust><xInt value=\"0\"/></xJust>",
        "<xNothing/>",
        "<xRef value=\"a1\"/>",
        "<xBool value=\"false\"/>",
        "<xColor value=\"#0A0B0C\"/>",
        "<xDouble value=\"0.10000000000000001\"/>",
        "<xInt value=\"-7\"/>",
        "<xRectangle x=\"1\" y=\"2\" w=\"3\" h=\"4.5\"/>",
        "<xString value=\"&lt;&amp;&gt;\"/>",
        "<xToken value=\"frame\"/>",
        "<xText><width>-1</width></xText>",
        "<xTransform2D x=\"1\" y=\"2\" scale=\"3\" rotation=\"0.5\"/>",
        "<xSimpleSelector value=\"zText.big\"/>",
        "<xPoint value=\"3 -4\"/>",
    };
    for (const char* form : forms) {
        // The reader takes whole documents, so the form travels as extension field "f" of an
        // otherwise empty root and is then picked out again by that name.
        const auto root = XmlReader::LoadFromString(Root(XFieldsOf({XField("f", form)})));
        tinyxml2::XMLDocument d;
        EXPECT_EQ(Printed(XmlWriter::SaveXType(d, *root->GetXFields()->GetField("f"))), form);
    }
}

// A generic value reporting a tag of no kind.
class UnknownTagValue : public XType {
public:
    // The cast yields a number that the writer's choice by tag has no branch for; the test below
    // needs it to end in an error rather than in an empty or missing element.
    XTypeTag GetTag() const override { return static_cast<XTypeTag>(17); }
};

TEST(XmlWriteEngine, AGenericValueOfNoKindIsRefused)
{
    tinyxml2::XMLDocument d;
    EXPECT_EQ(test_support::ErrorOf([&] { XmlWriter::SaveXType(d, UnknownTagValue()); }),
              "Invalid XTypeTag in XmlWriter::SaveXType()");
}

TEST(XmlWriteEngine, ExtensionFieldsInByteOrderOfTheirNames)
{
    // The fields go in unsorted so that neither input order nor a numeric or case-blind order can
    // pass. By bytes, "B" (0x42) comes before "b" (0x62), and "x10" before "x9" because "1" is
    // less than "9".
    const auto root = XmlReader::LoadFromString(Root(XFieldsOf(
        {XField("x9", "<xInt value=\"9\"/>"), XField("b", "<xInt value=\"2\"/>"),
         XField("x10", "<xInt value=\"10\"/>"), XField("B", "<xInt value=\"1\"/>")})));
    tinyxml2::XMLDocument d;
    EXPECT_EQ(Printed(XmlWriter::SaveXFields(d, "xFields", root->GetXFields())),
              "<xFields><xField name=\"B\"><xInt value=\"1\"/></xField><xField name=\"b\"><xInt value=\"2\"/>"
              "</xField><xField name=\"x10\"><xInt value=\"10\"/></xField><xField name=\"x9\"><xInt value=\"9\"/>"
              "</xField></xFields>");
    // The caller chooses the element name, and null fields still give an element, just an empty
    // one.
    EXPECT_EQ(Printed(XmlWriter::SaveXFields(d, "xRecord", nullptr)), "<xRecord/>");
}

}  // namespace xml_write_engine_test
} // namespace zdom2
