/*
 * Pins down a font face id: its flags, its text form, the parsing of that text, equality and
 * hashing. Two tests run tables whose rows pair an input with the value expected from it, and the
 * third checks single calls. Bit 0 of the flags means italic and bit 1 bold, so the two views of a
 * face, words and number, can be checked against each other.
 */
#include "text/FontFaceId.h"

#include <gtest/gtest.h>

namespace zavra {
namespace font_face_id_test {

using W = FontFaceId::Weight;
using S = FontFaceId::Style;

TEST(FontFaceIdTest, FlagsAndText)
{
    struct Case {
        FontFaceId face;
        int flags;
        const char* text;
    };
    // The last row passes 0x183 and expects 0x83: flags are cut to eight bits, bit 7 survives, and
    // the text shows bits 0 and 1 alone.
    const Case cases[] = {
        {FontFaceId(), 0, "default:normal:normal"},
        {FontFaceId("Arimo", W::Bold, S::Italic), 3, "Arimo:bold:italic"},
        {FontFaceId("Arimo", W::Bold, S::Normal), 2, "Arimo:bold:normal"},
        {FontFaceId("Arimo", W::Normal, S::Italic), 1, "Arimo:normal:italic"},
        {FontFaceId("swf_a_1_b", 0x183), 0x83, "swf_a_1_b:bold:italic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.face.GetFlags(), c.flags);
        EXPECT_EQ(c.face.ToString(), c.text);
        EXPECT_EQ(c.face.GetWeight(), (c.flags & 2) ? W::Bold : W::Normal);
        EXPECT_EQ(c.face.GetStyle(), (c.flags & 1) ? S::Italic : S::Normal);
    }
    // Each setter must change its own bit and leave bit 7: 0x80 becomes 0x83 and, without bold,
    // 0x81.
    FontFaceId f("x", 0x80);
    f.SetWeight(W::Bold);
    f.SetStyle(S::Italic);
    EXPECT_EQ(f.GetFlags(), 0x83);
    f.SetWeight(W::Normal);
    EXPECT_EQ(f.GetFlags(), 0x81);
    f.SetFlags(0x1FF);
    EXPECT_EQ(f.GetFlags(), 0xFF);
}

TEST(FontFaceIdTest, FromString)
{
    struct Case {
        const char* text;
        FontFaceId expected;
    };
    // Empty parts are skipped, so doubled or outer colons don't matter, while fewer than three
    // parts give the default face. Words match by exact case; an unknown one counts as normal.
    const Case cases[] = {
        {"Arimo:bold:italic", FontFaceId("Arimo", W::Bold, S::Italic)},
        {"Arimo::bold:italic", FontFaceId("Arimo", W::Bold, S::Italic)},
        {":Arimo:bold:italic:", FontFaceId("Arimo", W::Bold, S::Italic)},
        {"Arimo:Bold:italic", FontFaceId("Arimo", W::Normal, S::Italic)},
        {"Arimo:normal:ITALIC", FontFaceId("Arimo", W::Normal, S::Normal)},
        {"Arimo:bold", FontFaceId()},
        {"", FontFaceId()},
        {":::", FontFaceId()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontFaceId::FromString(c.text), c.expected) << c.text;
}

TEST(FontFaceIdTest, EqualityHashAndWords)
{
    const FontFaceId a("Arimo", 0), b("Arimo", 2);
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<FontFaceId>()(a), std::hash<FontFaceId>()(b));
    EXPECT_EQ(std::hash<FontFaceId>()(a), std::hash<FontFaceId>()(FontFaceId("Arimo", 0)));
    // Flags of 2 enter as 4, XORed with the family's string hash.
    EXPECT_EQ(std::hash<FontFaceId>()(b), std::hash<std::string>()("Arimo") ^ 4u);

    EXPECT_EQ(FontWeightToString(W::Bold), "bold");
    EXPECT_EQ(FontWeightToString(W::Normal), "normal");
    EXPECT_EQ(FontStyleToString(S::Italic), "italic");
    EXPECT_EQ(FontStyleToString(S::Normal), "normal");
    EXPECT_EQ(FontWeightFromString("bold"), W::Bold);
    EXPECT_EQ(FontWeightFromString("BOLD"), W::Normal);
    EXPECT_EQ(FontStyleFromString("italic"), S::Italic);
    EXPECT_EQ(FontStyleFromString(" italic"), S::Normal);
}

}  // namespace font_face_id_test
} // namespace zavra
