// The rich-text markup the writer makes of a text: width, paragraphs and
// their attributes, spans and their styles, and characters in CDATA
// sections cut so that none holds "]]>". xmllint, an outside XML parser,
// reads the characters back.

#include "runtime/SessionTestSupport.h"
#include "zdom2/xml/XmlWriter.h"

#include "text/UtfConversion.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace zdom2 {
namespace xml_rich_text_writer_test {

// Builds small zavra::Text values, has XmlWriter::SaveTextValue turn them into an element, and
// compares the compact print of that element with markup written out by hand. Style and OneRun
// make the input, Markup runs the writer, and Printed gives the string the checks look at. A style
// property counts once its flag in "has" is set, so the tests set flag and value separately. The
// CDATA test also prints a whole document to a temporary file and lets xmllint say which
// characters a reader gets from the span.
std::string Printed(const tinyxml2::XMLElement* element)
{
    tinyxml2::XMLPrinter printer(nullptr, true);
    element->Accept(&printer);
    return printer.CStr();
}

// The element belongs to the local document d, so it must be turned into a string before d goes
// out of scope; handing the element itself to the caller would leave it pointing at freed memory.
std::string Markup(const zavra::Text& text)
{
    tinyxml2::XMLDocument d;
    return Printed(XmlWriter::SaveTextValue("text", d, text));
}

// Sets just the "has" flags; the values keep what the container's constructor gave them. A test
// that wants a particular colour or size assigns it afterwards, and one that doesn't gets the
// default, which is how "weight" comes out as "normal" below.
zavra::CharacterStyleContainer Style(std::initializer_list<zavra::CharacterStyleProperty> set)
{
    zavra::CharacterStyleContainer style;
    for (zavra::CharacterStyleProperty p : set)
        style.has[p] = true;
    return style;
}

// The width is fixed at 100, which is why the expected texts built around this helper begin with
// <width>100</width>.
zavra::Text OneRun(const std::string& utf8, const zavra::CharacterStyleContainer& style)
{
    return zavra::Text({zavra::Paragraph(utf8, zavra::ParagraphStyle(), style)}, 100);
}

TEST(XmlRichTextWriter, WidthAndParagraphAttributes)
{
    EXPECT_EQ(Markup(zavra::Text()), "<text><width>-1</width></text>");
    const zavra::CharacterStyleContainer none;
    // The paragraph style arguments are alignment, indentation and list type in that order, while
    // the attributes are expected as align, listType, indent. Zeros state nothing, so (0, 0, 0)
    // gives a bare <p/>. A negative indentation is written, and list type 5 yields no listType
    // attribute at all.
    const zavra::Text text({zavra::Paragraph("", zavra::ParagraphStyle(1, 2, 1), none),
                            zavra::Paragraph("", zavra::ParagraphStyle(0, 0, 0), none),
                            zavra::Paragraph("", zavra::ParagraphStyle(3, -1, 0), none),
                            zavra::Paragraph("", zavra::ParagraphStyle(2, 0, 5), none)},
                           0.1);
    EXPECT_EQ(Markup(text), "<text><width>0.10000000000000001</width><p align=\"center\" listType=\"bullet\" "
                            "indent=\"2\"/><p/><p align=\"justify\" indent=\"-1\"/><p align=\"right\"/></text>");
}

TEST(XmlRichTextWriter, SpanAttributesOnlyForTheSetProperties)
{
    struct Case {
        const char* what;
        zavra::CharacterStyleContainer style;
        const char* span;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing set", Style({}), "<span><![CDATA[ab]]></span>"});
    zavra::CharacterStyleContainer grey = Style({zavra::kStyleColor});
    // The colour is packed as RGBA and written as the decimal value of its upper three bytes:
    // 0x33333300 loses its last byte and leaves 0x333333, which is 3355443. The zero alpha has no
    // effect on the result.
    grey.color = 0x33333300;
    cases.push_back({"colour, alpha dropped", grey, "<span color=\"3355443\"><![CDATA[ab]]></span>"});
    zavra::CharacterStyleContainer red = Style({zavra::kStyleColor});
    red.color = 0xFF0000FF;
    cases.push_back({"pure red", red, "<span color=\"16711680\"><![CDATA[ab]]></span>"});
    zavra::CharacterStyleContainer all = Style({zavra::kStyleColor, zavra::kStyleFamily, zavra::kStyleSize,
                                                zavra::kStyleWeight, zavra::kStyleStyle, zavra::kStyleUnderline});
    all.color = 0x010203FF;
    all.family = "Lato & Co";
    all.size = 12.5f;
    all.weight = zavra::FontFaceId::Weight::Bold;
    all.style = zavra::FontFaceId::Style::Italic;
    all.underline = true;
    cases.push_back({"every property, in order", all,
                     "<span color=\"66051\" font=\"Lato &amp; Co\" size=\"12.5\" weight=\"bold\" style=\"italic\" "
                     "underline=\"true\"><![CDATA[ab]]></span>"});
    zavra::CharacterStyleContainer plain = Style({zavra::kStyleSize, zavra::kStyleWeight, zavra::kStyleStyle,
                                                  zavra::kStyleUnderline});
    plain.size = 24.0f;
    cases.push_back({"normal words", plain,
                     "<span size=\"24\" weight=\"normal\" style=\"normal\" underline=\"false\"><![CDATA[ab]]></span>"});
    zavra::CharacterStyleContainer tiny = Style({zavra::kStyleSize});
    // The size is a float but is printed with the digits of a double, so 0.1f shows its own
    // rounding, 0.10000000149011612, and not the 0.10000000000000001 that the double 0.1 gives.
    tiny.size = 0.1f;
    cases.push_back({"a float size widened", tiny, "<span size=\"0.10000000149011612\"><![CDATA[ab]]></span>"});
    for (const Case& c : cases) {
        EXPECT_EQ(Markup(OneRun("ab", c.style)), "<text><width>100</width><p>" + std::string(c.span) + "</p></text>")
            << c.what;
    }
}

TEST(XmlRichTextWriter, EachStyleRunIsOneSpan)
{
    zavra::CharacterStyleContainer bold = Style({zavra::kStyleWeight});
    bold.weight = zavra::FontFaceId::Weight::Bold;
    zavra::StyledString string("Hi ", zavra::CharacterStyleContainer());
    // Inserting at the current length appends, so the paragraph holds two runs with different
    // styles. The blank at the end of "Hi " must survive at the border between the two spans.
    string.Insert(string.GetLength(), zavra::StyledString("there", bold));
    const zavra::Text text({zavra::Paragraph(std::move(string), zavra::ParagraphStyle())}, -1);
    EXPECT_EQ(Markup(text), "<text><width>-1</width><p><span><![CDATA[Hi ]]></span><span weight=\"bold\">"
                            "<![CDATA[there]]></span></p></text>");
}

TEST(XmlRichTextWriter, WeightsAndStylesWithoutAWordAreRefused)
{
    zavra::CharacterStyleContainer weight = Style({zavra::kStyleWeight});
    weight.weight = static_cast<zavra::FontFaceId::Weight>(1);
    EXPECT_EQ(test_support::ErrorOf([&] { Markup(OneRun("a", weight)); }), "Invalid FontWeightType");
    // The weight still holds the value that was just refused; with its flag cleared the writer
    // must not look at it, and the span carries no attribute.
    weight.has[zavra::kStyleWeight] = false;
    EXPECT_EQ(Markup(OneRun("a", weight)), "<text><width>100</width><p><span><![CDATA[a]]></span></p></text>");
    zavra::CharacterStyleContainer style = Style({zavra::kStyleStyle});
    style.style = static_cast<zavra::FontFaceId::Style>(2);
    EXPECT_EQ(test_support::ErrorOf([&] { Markup(OneRun("a", style)); }), "Invalid FontStyleType");
}

// What xmllint reads as the text of the span of a printed document.
std::string SpanTextByXmllint(const std::string& document)
{
    const std::string path = ::testing::TempDir() + "rich_text_writer_" + std::to_string(::getpid()) + ".xml";
    // The stream is a temporary, closed at the end of this statement, so the characters are on
    // disk before xmllint opens the file. The process id in the name keeps test processes running
    // side by side from overwriting each other's file.
    std::ofstream(path) << document;
    const std::string command = "/usr/bin/xmllint --xpath 'string(//span)' " + path;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "(xmllint did not start)";
    std::string out;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    pclose(pipe);
    // xmllint ends what it prints with a newline of its own.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(XmlRichTextWriter, CDataSectionsAreCutAroundTheirEndMark)
{
    struct Case {
        const char* characters;
        const char* sections;
    };
    // A cut falls between "]]" and ">": "a]]>b" becomes the sections "a]]" and ">b", and "]]>]]>"
    // becomes "]]", ">]]" and ">". Brackets with no ">" after them need no cut, so "x]]" stays in
    // one section although its end then reads "]]]]>".
    const Case cases[] = {
        {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"]]>", "<![CDATA[]]]]><![CDATA[>]]>"},
        {"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
        {"]]]>>", "<![CDATA[]]]]]><![CDATA[>>]]>"},
        {"x]]", "<![CDATA[x]]]]>"},
        {" \t ", "<![CDATA[ \t ]]>"},
        {"\xF0\x9F\x98\x80<&>", "<![CDATA[\xF0\x9F\x98\x80<&>]]>"},
    };
    for (const Case& c : cases) {
        const zavra::Text text = OneRun(c.characters, zavra::CharacterStyleContainer());
        EXPECT_EQ(Markup(text), "<text><width>100</width><p><span>" + std::string(c.sections) + "</span></p></text>");
        tinyxml2::XMLDocument d;
        d.InsertEndChild(XmlWriter::SaveTextValue("text", d, text));
        // This print has layout switched on, unlike Markup. Blanks or line breaks added inside the
        // span would show up in what xmllint returns, so the comparison also covers that.
        tinyxml2::XMLPrinter printer;
        d.Print(&printer);
        EXPECT_EQ(SpanTextByXmllint(printer.CStr()), c.characters);
    }
    tinyxml2::XMLDocument d;
    tinyxml2::XMLElement* span = d.NewElement("span");
    // Empty characters must add no child at all, not an empty CDATA section.
    XmlWriter::SaveCDataText(d, span, "");
    EXPECT_TRUE(span->NoChildren());
}

}  // namespace xml_rich_text_writer_test
} // namespace zdom2
