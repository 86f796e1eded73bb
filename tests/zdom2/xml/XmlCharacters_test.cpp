// What the reader does to a text before parsing it and what the writer
// lets through. Oracles: the Unicode standard's own examples of how many
// U+FFFD a malformed sequence becomes (its tables of maximal subparts), and
// expat, a strict XML parser, on random texts.

#include "ExpatCheck.h"

#include "zdom2/xml/XmlCharacters.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zdom2 {
namespace xml_characters_test {

using xmltest::ExpatError;

const std::string R = "\xEF\xBF\xBD"; // U+FFFD

std::string Times(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Up to maxLength items, each a piece (one in three) or any byte but NUL
// and those of excluded.
std::string RandomValue(std::mt19937& random, const std::vector<std::string>& pieces, int maxLength,
                        std::string_view excluded)
{
    std::string value;
    const int length = static_cast<int>(random() % maxLength);
    for (int i = 0; i < length; ++i) {
        if (random() % 3 == 0) {
            value += pieces[random() % pieces.size()];
            continue;
        }
        char c;
        do
            c = static_cast<char>(random() % 256);
        while (c == 0 || excluded.find(c) != std::string_view::npos);
        value.push_back(c);
    }
    return value;
}

TEST(XmlCharacters, MalformedUtf8BecomesOneReplacementPerMaximalSubpart)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string repaired;
    };
    // The byte sequences are the Unicode standard's examples of U+FFFD
    // substitution (chapter 3, "U+FFFD Substitution of Maximal Subparts").
    const std::vector<Case> cases = {
        {"mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + Times(R, 3) + "b" + R + "c" + Times(R, 2) + "d"},
        {"non-shortest forms", "\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41", Times(R, 8) + "A"},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41", Times(R, 8) + "A"},
        {"past U+10FFFF and bytes never used", "\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42", Times(R, 5) + "A" + Times(R, 2) + "B"},
        {"truncated sequences", "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", Times(R, 4) + "A"},
        {"a truncated sequence at the end", "ab\xF0\x9F\x98", "ab" + R},
        {"sound text of every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [open, close] : std::vector<std::pair<std::string, std::string>>{{"<a v=\"", "\"/>"},
                                                                                         {"<a>", "</a>"},
                                                                                         {"<a><!--", "--></a>"}}) {
            const XmlCharacters::Repair repair = XmlCharacters::RepairText(open + c.bytes + close);
            EXPECT_EQ(repair.text, open + c.repaired + close);
            EXPECT_EQ(ExpatError(repair.text), "");
        }
    }
}

TEST(XmlCharacters, ForbiddenCharactersAndReferencesToThemAreReplacedWhereTheyCount)
{
    struct Case {
        const char* what;
        std::string text;
        std::string repaired;
        size_t replaced;
        size_t firstLine;
    };
    const std::vector<Case> cases = {
        {"a reference to NUL in an attribute", "<a v=\"x&#0;y\"/>", "<a v=\"x&#xFFFD;y\"/>", 1, 1},
        {"hexadecimal, on the third line", "<a>\n\n&#x0;&#x1F;&#xD800;&#xFFFE;</a>",
         "<a>\n\n&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;</a>", 4, 3},
        {"past U+10FFFF, and a number of any length", "<a>&#1114112;&#99999999999999999999999;</a>",
         "<a>&#xFFFD;&#xFFFD;</a>", 2, 1},
        {"allowed references stay", "<a v=\"&#9;&#10;&#13;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;&#65;\"/>",
         "<a v=\"&#9;&#10;&#13;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;&#65;\"/>", 0, 0},
        {"what is no reference stays", "<a>&#;&#x;&#12a;&#X0;&amp;&#0</a>", "<a>&#;&#x;&#12a;&#X0;&amp;&#0</a>", 0, 0},
        {"raw control characters and U+FFFE", "<a>\x01\x08\x0B\x1F\xEF\xBF\xBE\xEF\xBF\xBF\t\r\n</a>",
         "<a>" + Times(R, 6) + "\t\r\n</a>", 6, 1},
        {"references in comments, CDATA and declarations are text",
         "<!DOCTYPE a [&#0;]><a><!--&#0;--><![CDATA[&#0;]]>&#0;</a>",
         "<!DOCTYPE a [&#0;]><a><!--&#0;--><![CDATA[&#0;]]>&#xFFFD;</a>", 1, 1},
        {"markup inside an attribute value opens nothing", "<a v=\"<!--\">&#0;</a>", "<a v=\"<!--\">&#xFFFD;</a>", 1, 1},
        {"the text ends at its first NUL", std::string("<a>b</a>\0&#0;\x01", 14), "<a>b</a>", 0, 0},
        // Processing instructions go, their line breaks stay; the XML
        // declaration and an unterminated instruction are left to the parser.
        {"processing instructions", "<?xml version=\"1.0\"?><?style a?>\n<a><?pi\n\n?>b</a><?end?>",
         "<?xml version=\"1.0\"?>\n<a>\n\nb</a>", 0, 0},
        {"an unterminated instruction", "<a><?pi</a>", "<a><?pi</a>", 0, 0},
        // An '&' that starts no reference the parser decodes is written as
        // one, where references count; it replaces no character.
        {"an ampersand that starts no reference", "<a v=\"&amp;x&b&quot\">&lt;y&c&am;&#65;&</a>",
         "<a v=\"&amp;x&amp;b&amp;quot\">&lt;y&amp;c&amp;am;&#65;&amp;</a>", 0, 0},
        {"ampersands in comments, CDATA and declarations are text", "<!DOCTYPE a [&x]><a><!--&x--><![CDATA[&x]]></a>",
         "<!DOCTYPE a [&x]><a><!--&x--><![CDATA[&x]]></a>", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const XmlCharacters::Repair repair = XmlCharacters::RepairText(c.text);
        EXPECT_EQ(repair.text, c.repaired);
        EXPECT_EQ(repair.replaced, c.replaced);
        EXPECT_EQ(repair.firstLine, c.firstLine);
    }
}

// Random texts of bytes and references inside an attribute and an element:
// what the repair gives is always well-formed for expat, and a text that
// expat takes as it stands comes back unchanged.
TEST(XmlCharacters, RepairedTextsAreWellFormedAndSoundTextsUnchanged)
{
    std::mt19937 random(20260314);
    const std::vector<std::string> pieces = {"&#0;", "&#x41;", "&#65;", "&#xD800;", "&#x110000;", "&amp;",
                                             "&#x1F600;", "\xEF\xBF\xBE", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
                                             "&#9;", "\r\n"};
    int unchanged = 0, repaired = 0;
    for (int round = 0; round < 3000; ++round) {
        // No markup characters of the two places.
        const std::string value = RandomValue(random, pieces, 12, "<&\">]");
        const std::string text = "<a v=\"" + value + "\">" + value + "</a>";
        const XmlCharacters::Repair repair = XmlCharacters::RepairText(text);
        ASSERT_EQ(ExpatError(repair.text), "") << testing::PrintToString(text);
        if (ExpatError(text).empty()) {
            ++unchanged;
            EXPECT_EQ(repair.text, text);
            EXPECT_EQ(repair.replaced, 0u);
        } else {
            ++repaired;
            EXPECT_GT(repair.replaced, 0u) << testing::PrintToString(text);
        }
    }
    EXPECT_GT(unchanged, 100);
    EXPECT_GT(repaired, 100);
}

// The quick check the reader makes before parsing a text as it stands:
// whenever it finds nothing to repair, the full repair (the oracle here)
// gives the text back unchanged. Texts mix every construct the repair
// treats apart (comments, CDATA, instructions, the XML declaration,
// references in and out of values, bad bytes, a NUL) at every offset of
// the sixteen-byte blocks the check reads.
TEST(XmlCharacters, NeedsRepairIsFalseOnlyWhereTheRepairChangesNothing)
{
    struct Case {
        std::string text;
        bool needsRepair;
    };
    const std::string sound = "<?xml version=\"1.0\"?>\n<a v=\"&amp;&#65;\xC3\xA9\">\t&lt;&#x1F600;\r\n</a>";
    const std::vector<Case> cases = {
        {sound, false},
        {sound + std::string("\0\x01&#0;<?pi?>", 12), false},
        {"<a>\x01</a>", true},
        {"<a v=\"&#0;\">x</a>", true},
        {"<a>&#xD800;</a>", true},
        {"<a>&#x110000;</a>", true},
        {"<a><?pi x?></a>", true},
        {"<a>\xC3</a>", true},
        {"<a>\xEF\xBF\xBE</a>", true},
        {"<a>\xED\xA0\x80</a>", true},
        {"<a>&x</a>", true},
        {"<a v=\"&amp;x&b\"/>", true},
        // Line breaks and indents, which need no look, before what does in
        // the same block of sixteen.
        {"<a>\n  \t\r\n\x01 x</a>", true},
        {"\n\n\n\n<a v=\"&#0;\">\n</a>", true},
        {"<a>\n\n\n\n\n\n\xC3\n</a>", true},
        {"<a>\n\n\n\n\n\n\n\n\n\n\n\n\n<?pi?></a>", true},
        {"<a>\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t&amp;\r\n</a>", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlCharacters::NeedsRepair(c.text), c.needsRepair) << testing::PrintToString(c.text);
        const std::string upToNul = c.text.substr(0, c.text.find('\0'));
        EXPECT_EQ(XmlCharacters::RepairText(c.text).text != upToNul, c.needsRepair) << testing::PrintToString(c.text);
    }

    std::mt19937 random(54);
    const std::vector<std::string> pieces = {"<a v=\"", "\">", "</a>", "<!--", "-->", "<![CDATA[", "]]>",
                                             "<?pi ", "?>", "<?xml version=\"1.0\"?>", "<!DOCTYPE a>", "&#0;",
                                             "&#65;", "&#xFFFE;", "&amp;", "\xC3\xA9", "\xC3", "\xEF\xBF\xBF",
                                             "\xF0\x9F\x98\x80", "\x7F", "\n", "\t", "\r", "?", "&", "<", std::string(1, '\0')};
    int untouched = 0, repaired = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text(random() % 17, 'x');
        const int count = static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) {
            // Mostly plain runs, so that words without anything to look
            // at come between the pieces.
            text += std::string(random() % 12, static_cast<char>('a' + random() % 26));
            if (random() % 5 != 0)
                text += pieces[random() % pieces.size()];
            else
                text.push_back(static_cast<char>(1 + random() % 255));
        }
        const XmlCharacters::Repair repair = XmlCharacters::RepairText(text);
        const bool changed = repair.text != text.substr(0, text.find('\0'));
        if (!XmlCharacters::NeedsRepair(text)) {
            ++untouched;
            ASSERT_FALSE(changed) << testing::PrintToString(text);
            EXPECT_EQ(repair.replaced, 0u);
            EXPECT_EQ(repair.instructions, 0u);
        } else if (changed) {
            ++repaired;
        }
    }
    EXPECT_GT(untouched, 400);
    EXPECT_GT(repaired, 400);
}

// What the writer lets through: expat takes a value in an attribute exactly
// when FirstForbidden finds nothing in it.
TEST(XmlCharacters, FirstForbiddenAgreesWithExpat)
{
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {"\xEF\xBF\xBE", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
                                             "\xF4\x90\x80\x80", "\xC0\x80", "\x7F", "\t"};
    for (int round = 0; round < 3000; ++round) {
        const std::string value = RandomValue(random, pieces, 8, "<&\"");
        const bool sound = XmlCharacters::FirstForbidden(value) == std::string::npos;
        EXPECT_EQ(sound, ExpatError("<a v=\"" + value + "\"/>").empty()) << testing::PrintToString(value);
    }
    EXPECT_EQ(XmlCharacters::FirstForbidden(std::string("ab\0c", 4)), 2u);
    EXPECT_EQ(XmlCharacters::FirstForbidden("ab\xC3"), 2u);
    EXPECT_EQ(XmlCharacters::FirstForbidden(""), std::string::npos);
}

}  // namespace xml_characters_test
} // namespace zdom2
