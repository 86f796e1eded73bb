/*
 * Shapes text through the font manager and checks the glyphs, mostly against what the hb-shape
 * tool gives for the same font file. A test registers a face, calls Shape and compares glyph ids,
 * clusters and advances, the latter in font design units. The source name given at registration
 * decides the mode: an empty one gives a plain face, the .swf name a legacy face without kerning
 * and ligatures. The last test shapes one text twice and changes registrations, files or
 * remembered runs in between, so a stale result would differ from the tool's.
 */
#include "text/HarfbuzzShaper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "FontTestSupport.h"
#include "HbShapeTool.h"
#include "text/FontStream.h"
#include "text/FreetypeFontManager.h"

namespace zavra {

// googletest finds this function by argument-dependent lookup, so it stays in zavra and not in the
// nested test namespace. Failed comparisons then print these fields instead of raw bytes.
void PrintTo(const ShapedGlyph& g, std::ostream* out) {
    *out << "{g " << g.glyph << " cl " << g.cluster << " ax " << g.xAdvance << " ay " << g.yAdvance << "}";
}

namespace harfbuzz_shaper_test {

using fonttest::LogCapture;
using fonttest::ReadBytes;
using fonttest::ShapeWithTool;

using HarfbuzzShaperTest = fonttest::ScratchFontsTest;

TEST_F(HarfbuzzShaperTest, MatchesHbShapeRunByRun) {
    // Run starts are indices into the UTF-32 text. Spaces and punctuation join the run before
    // them: in the "latin then hebrew" text the space at 5 belongs to the Latin run, the Hebrew
    // run starts at 6, and the final "!" stays with it.
    struct Case {
        std::string name;
        std::string font;
        std::string sourceName;  // a legacy source switches kerning and ligatures off
        std::u32string text;
        std::vector<size_t> runStarts;  // the script runs, worked out by hand
    };
    const std::string kLegacy = "LegacySans.swf";
    const std::vector<Case> cases = {
        {"latin with kerning", fonttest::kLiberationSans, "", U"AVATAR Type, fi", {0}},
        {"latin legacy", fonttest::kLiberationSans, kLegacy, U"AVATAR Type, fi", {0}},
        {"ligature", fonttest::kDejaVuSans, "", U"fi fl office", {0}},
        {"ligature legacy", fonttest::kDejaVuSans, kLegacy, U"fi fl office", {0}},
        {"combining marks", fonttest::kDejaVuSans, "", U"e\u0301a\u0308\u0323 n\u0303", {0}},
        {"combining marks legacy", fonttest::kDejaVuSans, kLegacy, U"e\u0301a\u0308\u0323 n\u0303", {0}},
        {"hebrew", fonttest::kNotoSansHebrew, "", U"\u05e9\u05dc\u05d5\u05dd", {0}},
        {"hebrew with points", fonttest::kNotoSansHebrew, "", U"\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd", {0}},
        {"latin then hebrew", fonttest::kArimoRegular, "", U"Hello \u05e9\u05dc\u05d5\u05dd!", {0, 6}},
        {"latin then hebrew legacy", fonttest::kArimoRegular, kLegacy, U"Hello \u05e9\u05dc\u05d5\u05dd!", {0, 6}},
        {"hebrew then latin then hebrew", fonttest::kArimoRegular, "", U"\u05d0\u05d1 (AB) \u05d2", {0, 4, 9}},
        {"numerals and punctuation", fonttest::kDejaVuSans, "", U"12.50 + (3)!", {0}},
        {"mark at the start", fonttest::kDejaVuSans, "", U"\u0301ab", {0}},
        {"characters without glyphs", fonttest::kDejaVuSans, "", U"a\u4e2d\u6587b", {0, 1, 3}},
        {"cubic outlines", fonttest::kNimbusSans, "", U"Wave fi", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case registers its face under the same name, so the previous registration has to go
        // first.
        manager_.Reset();
        const FontFaceId face = Register("font", c.font, c.sourceName);
        const bool legacy = !c.sourceName.empty();
        std::vector<ShapedGlyph> expected;
        for (size_t r = 0; r < c.runStarts.size(); ++r) {
            const size_t start = c.runStarts[r];
            // The last run extends to the end of the text. With starts {0, 6} and 11 characters,
            // the runs are [0, 6) and [6, 11).
            const size_t end = r + 1 < c.runStarts.size() ? c.runStarts[r + 1] : c.text.size();
            // The tool sees only a piece of the text, so the start is passed along to make
            // clusters count from the whole text: the second run's begin at 6, not 0.
            std::vector<ShapedGlyph> run = ShapeWithTool(c.font, c.text.substr(start, end - start), legacy, int(start));
            // Runs are appended in text order, so Shape is expected not to reorder right-to-left
            // runs among their neighbours.
            expected.insert(expected.end(), run.begin(), run.end());
        }
        // Without this, a tool that returned nothing would match a Shape that returned nothing.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(manager_.GetMetrics(face).legacySwfFont, legacy);
        EXPECT_EQ(manager_.Shape(face, c.text), expected);
    }
}

TEST_F(HarfbuzzShaperTest, LigaturesAndKerningFollowTheLegacyFlag) {
    const FontFaceId plain = Register("dejavu.ttf", fonttest::kDejaVuSans);
    const FontFaceId legacy("legacy", 0);
    // Both faces use the same file, so any difference between their glyphs comes from the source
    // name alone.
    manager_.SetFontSource("dejavu.ttf", legacy, "LegacySans.swf");
    const std::vector<ShapedGlyph> ligature = manager_.Shape(plain, U"fi");
    ASSERT_EQ(ligature.size(), 1u);
    // The merged glyph takes the cluster of its first character; in the legacy face each letter
    // keeps its own.
    EXPECT_EQ(ligature[0].cluster, 0);
    const std::vector<ShapedGlyph> separate = manager_.Shape(legacy, U"fi");
    ASSERT_EQ(separate.size(), 2u);
    EXPECT_EQ(separate[0].cluster, 0);
    EXPECT_EQ(separate[1].cluster, 1);

    // Without kerning every advance is the glyph's own advance width.
    const fonttest::SfntFile dejavu(ReadBytes(fonttest::kDejaVuSans));
    for (const ShapedGlyph& g : manager_.Shape(legacy, U"AVAT To")) {
        EXPECT_EQ(g.xAdvance, dejavu.AdvanceWidth(g.glyph));
        EXPECT_EQ(g.yAdvance, 0);
    }
    // Each comparison adds 0 or 1. The count only has to be positive: it shows that the text does
    // contain pairs this font kerns, without which the legacy loop above would prove nothing.
    int kerned = 0;
    for (const ShapedGlyph& g : manager_.Shape(plain, U"AVAT To")) {
        kerned += g.xAdvance != dejavu.AdvanceWidth(g.glyph);
    }
    EXPECT_GT(kerned, 0);
}

TEST_F(HarfbuzzShaperTest, AdvancesStayInDesignUnitsWhateverTheRenderSize) {
    const FontFaceId face = Register("dejavu.ttf", fonttest::kDejaVuSans, "", true);
    const std::vector<ShapedGlyph> before = manager_.Shape(face, U"Hamburgefonts");
    const uint8_t* pixels = nullptr;
    // The glyph is rendered at a small size only for its effect on the font's state; the pixels
    // are not looked at.
    manager_.RenderGlyph(face, before[0].glyph, 7.0f, &pixels);
    EXPECT_EQ(manager_.Shape(face, U"Hamburgefonts"), before);
    // Equal results before and after would also hold if both were scaled alike, so the tool's
    // values pin them to design units.
    EXPECT_EQ(before, ShapeWithTool(fonttest::kDejaVuSans, U"Hamburgefonts", false, 0));
}

// The face is deliberately unknown. Trying to load it would leave a log line or count a fallback,
// so both staying empty shows that empty text returns before any font is looked up.
TEST_F(HarfbuzzShaperTest, EmptyTextLoadsNothing) {
    LogCapture log;
    EXPECT_TRUE(manager_.Shape(FontFaceId("never registered", 0), U"").empty());
    EXPECT_TRUE(LogCapture::Lines().empty());
    EXPECT_EQ(manager_.GetFallbackCount(), 0u);
}

TEST_F(HarfbuzzShaperTest, OutOfRangeCodePointsDoNotBreakShaping) {
    const FontFaceId face = Register("dejavu.ttf", fonttest::kDejaVuSans);
    // 0xD800 is a surrogate and 0x110000 is one past the last Unicode code point. Neither is a
    // valid character, so they are written as numbers.
    const std::u32string text = {U'a', char32_t(0xD800), char32_t(0x110000), U'b'};
    const std::vector<ShapedGlyph> glyphs = manager_.Shape(face, text);
    ASSERT_GE(glyphs.size(), 2u);
    // Only the ends are checked: the valid letters must keep clusters 0 and 3, while the glyphs
    // for the two bad values are left open.
    EXPECT_EQ(glyphs.front().cluster, 0);
    EXPECT_EQ(glyphs.back().cluster, 3);
}

// A run shaped again comes from the shaper's memory of runs: it must come
// back as a fresh shaping gives it, whatever changed in between.
TEST_F(HarfbuzzShaperTest, ARunShapedAgainIsShapedAsItsFontNowShapesIt) {
    const std::u32string text = U"AVATAR office, fi";
    const std::string kLegacy = "LegacySans.swf";
    // The setup is a function because it must run after the manager is reset for its case. The
    // lambdas capture the text and the legacy name by reference, which works since both outlive
    // the vector.
    struct Case {
        std::string name;
        // Shapes `text` once and returns the face to shape it with again.
        std::function<FontFaceId()> before;
        std::string font;  // what hb-shape shapes the second time with
        bool legacy = false;
    };
    const std::vector<Case> cases = {
        {"nothing changed",
         [&] {
             const FontFaceId face = Register("font.ttf", fonttest::kDejaVuSans);
             manager_.Shape(face, text);
             return face;
         },
         fonttest::kDejaVuSans, false},
        {"a legacy face over the same file",
         [&] {
             // The text is remembered for the plain face first, so a memory keyed by file and text
             // alone would hand its ligatures and kerning to the legacy face.
             const FontFaceId plain = Register("font.ttf", fonttest::kDejaVuSans);
             const FontFaceId legacy("legacy", 0);
             manager_.SetFontSource("font.ttf", legacy, kLegacy);
             manager_.Shape(plain, text);
             return legacy;
         },
         fonttest::kDejaVuSans, true},
        {"a plain face over the legacy one's file",
         [&] {
             const FontFaceId legacy = Register("font.ttf", fonttest::kDejaVuSans, kLegacy);
             const FontFaceId plain("plain", 0);
             manager_.SetFontSource("font.ttf", plain, "");
             manager_.Shape(legacy, text);
             return plain;
         },
         fonttest::kDejaVuSans, false},
        {"the face registered again with another file, loaded before",
         [&] {
             const FontFaceId face = Register("font.ttf", fonttest::kDejaVuSans);
             const FontFaceId other = Register("other.ttf", fonttest::kLiberationSans);
             manager_.Shape(face, text);
             // Shaping another text loads the second file beforehand. The later registration then
             // only points the face at a font already in use, and the remembered run must still be
             // given up.
             manager_.Shape(other, U"loaded");
             manager_.SetFontSource("other.ttf", face, "");
             return face;
         },
         fonttest::kLiberationSans, false},
        {"the face registered again over its file as a legacy face",
         [&] {
             const FontFaceId face = Register("font.ttf", fonttest::kDejaVuSans);
             manager_.Shape(face, text);
             // Face, file and text all stay the same here; only the source name changes, and with
             // it the shaping mode.
             manager_.SetFontSource("font.ttf", face, kLegacy);
             return face;
         },
         fonttest::kDejaVuSans, true},
        {"the file written again and dropped",
         [&] {
             const FontFaceId face = Register("font.ttf", fonttest::kDejaVuSans);
             manager_.Shape(face, text);
             // The new bytes are on disk before the name is dropped, so the next shaping finds the
             // new font under the old name.
             fonttest::WriteBytes(scratch_ / "font.ttf", fonttest::ReadBytes(fonttest::kLiberationSans));
             manager_.InvalidateFontSource("font.ttf");
             return face;
         },
         fonttest::kLiberationSans, false},
        {"a missing file's fallback, then the file",
         [&] {
             const FontFaceId face("late.ttf", 0);
             manager_.SetFontSource("late.ttf", face, "");
             // The file does not exist yet, so this run is shaped with the fallback font. That
             // result must not survive once the real file appears.
             manager_.Shape(face, text);
             fonttest::WriteBytes(scratch_ / "late.ttf", fonttest::ReadBytes(fonttest::kLiberationSans));
             manager_.InvalidateFontSource("late.ttf");
             return face;
         },
         fonttest::kLiberationSans, false},
        {"more runs than the memory holds in between",
         [&] {
             const FontFaceId face = Register("font.ttf", fonttest::kDejaVuSans);
             manager_.Shape(face, text);
             // The numbers 0 to 19999 are all different texts, so none of them repeats an earlier
             // run. They are plain ASCII digits, so widening each char gives the right code point.
             for (int i = 0; i < 20000; ++i) {
                 const std::string number = std::to_string(i);
                 manager_.Shape(face, std::u32string(number.begin(), number.end()));
             }
             return face;
         },
         fonttest::kDejaVuSans, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager_.Reset();
        // The missing-file case names its font by bare file name and does not call Register, so
        // the directory has to be set before the setup runs.
        manager_.SetFontDirectory(scratch_.Path());
        const FontFaceId face = c.before();
        // The text is a single Latin run, so one call to the tool with cluster base 0 covers it.
        EXPECT_EQ(manager_.Shape(face, text), ShapeWithTool(c.font, text, c.legacy, 0));
    }
}

}  // namespace harfbuzz_shaper_test
}  // namespace zavra
