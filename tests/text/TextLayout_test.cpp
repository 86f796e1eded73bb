/*
 * Checks the layout of short texts against positions worked out by hand. Each test builds a Text
 * from paragraphs, lays it out with a fake font manager and a default style, then queries the
 * finished layout for sizes, glyph runs, carets or rectangles. The expected numbers rest on the
 * fake metrics: at size 20 a letter advances 10 and a line is 22 high. Changing those metrics
 * therefore shifts most expectations here.
 */
#include "text/TextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LayoutTestSupport.h"

namespace zavra::text {

// gtest finds this by argument-dependent lookup, so it stays in the outer namespace instead of
// text_layout_test. It lets a failed comparison of rectangles show their coordinates.
void PrintTo(const RangeRect& r, std::ostream* out) {
    *out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

namespace text_layout_test {

using text_test::BaseStyle;
using text_test::Coloured;
using text_test::FakeFontManager;
using text_test::MakeParagraph;
using text_test::StyledParagraph;

constexpr double kLineHeight = 22.0;  // size 20: ascent 16, descent 4, gap 2

// Left alignment and zero indent keep the text at the layout's left edge, so a bullet's x depends
// only on the origin and the font size.
Paragraph BulletParagraph(const std::string& utf8, const CharacterStyleContainer& style) {
    return Paragraph(utf8, ParagraphStyle(ParagraphStyle::kLeft, 0, ParagraphStyle::kBullet), style);
}

class TextLayoutTest : public ::testing::Test {
protected:
    // gtest constructs a new fixture for each test, so this member is not shared between them.
    FakeFontManager fonts_;
};

TEST_F(TextLayoutTest, TextWithoutParagraphs) {
    const Text text({}, Text::kNoWidth);
    const TextLayout layout(fonts_, text, BaseStyle());
    EXPECT_EQ(layout.GetWidth(), 0.0);
    EXPECT_EQ(layout.GetHeight(), 0.0);
    EXPECT_EQ(layout.GetLineCount(), 0u);
    const GlyphRuns runs = layout.GetGlyphRuns(0, 0);
    EXPECT_TRUE(runs.glyphs.empty());
    EXPECT_TRUE(runs.faces.empty());
    EXPECT_TRUE(layout.GetTextRects().empty());
    // An offset beyond the empty text still yields a caret at 0, whereas a paragraph index out of
    // range throws.
    EXPECT_DOUBLE_EQ(layout.GetCaretPosition(5, false).x, 0.0);
    EXPECT_THROW(layout.GetParagraphLayout(0), std::out_of_range);
}

TEST_F(TextLayoutTest, ParagraphWidthsWithoutABox) {
    struct Case {
        const char* name;
        int32_t secondAlign;
        double firstWidth;
        double secondWidth;
        double secondOffset;
    };
    const std::vector<Case> cases = {
        {"all left: each paragraph keeps its own width", ParagraphStyle::kLeft, 40, 20, 0},
        {"one centred: every paragraph gets the widest width", ParagraphStyle::kCenter, 40, 40, 10},
        {"one right-aligned", ParagraphStyle::kRight, 40, 40, 20},
        {"one justified", ParagraphStyle::kJustify, 40, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The paragraphs are 40 and 20 wide, leaving 20 spare in the second: centring shifts its
        // line by (40 - 20) / 2 = 10, right alignment by 20. The justified one stays at 0.
        const Text text({MakeParagraph("abcd"), MakeParagraph("ab", c.secondAlign)}, Text::kNoWidth);
        const TextLayout layout(fonts_, text, BaseStyle());
        EXPECT_DOUBLE_EQ(layout.GetParagraphLayout(0).GetWidth(), c.firstWidth);
        EXPECT_DOUBLE_EQ(layout.GetParagraphLayout(1).GetWidth(), c.secondWidth);
        EXPECT_DOUBLE_EQ(layout.GetParagraphLayout(1).GetLineXOffset(0), c.secondOffset);
        EXPECT_DOUBLE_EQ(layout.GetWidth(), 40);
        EXPECT_DOUBLE_EQ(layout.GetHeight(), 2 * kLineHeight);
    }
    // With a box the layout reports the box width, although the text itself takes only 20.
    const Text boxed({MakeParagraph("ab")}, 300);
    EXPECT_DOUBLE_EQ(TextLayout(fonts_, boxed, BaseStyle()).GetWidth(), 300);
}

TEST_F(TextLayoutTest, GlyphRunsAreCentredOnTheOrigin) {
    const uint32_t red = 0xFF0000FF;
    CharacterStyleContainer italic = BaseStyle();
    italic.style = FontFaceId::Style::Italic;
    // The second paragraph is two code points, a base and a combining mark, and yields two glyphs.
    const Text text({StyledParagraph({{"ab", Coloured(red)}, {"c", italic}}), MakeParagraph("d\u0301")},
                    Text::kNoWidth);
    const TextLayout layout(fonts_, text, BaseStyle());
    const double w = layout.GetWidth(), h = layout.GetHeight();
    ASSERT_DOUBLE_EQ(w, 30);
    ASSERT_DOUBLE_EQ(h, 2 * kLineHeight);
    // The arguments are where the layout's top left corner goes, so minus half the size puts its
    // centre at (0, 0).
    const GlyphRuns runs = layout.GetGlyphRuns(-w / 2, -h / 2);
    // Glyphs refer to faces by index into this list. The second paragraph returns to the regular
    // face and reuses index 0 without adding an entry.
    EXPECT_EQ(runs.faces, (std::vector<FontFaceId>{FontFaceId("fake", 0), FontFaceId("fake", FontFaceId::kItalicFlag)}));
    // Baselines are line top plus ascent: -22 + 16 = -6 for the first line and -22 + 22 + 16 = 16
    // for the second.
    const std::vector<PlacedGlyph> expected = {
        {-15, -22 + 16, 'a', red, 0, 20.0f / 24},
        {-5, -22 + 16, 'b', red, 0, 20.0f / 24},
        {5, -22 + 16, 'c', 0x000000FF, 1, 20.0f / 24},
        {-15, 16, 'd', 0x000000FF, 0, 20.0f / 24},
        // The mark follows its base by the base's advance.
        {-5, 16, 0x301, 0x000000FF, 0, 20.0f / 24},
    };
    EXPECT_EQ(runs.glyphs, expected);
    EXPECT_TRUE(runs.bullets.empty());
    EXPECT_TRUE(runs.decorations.empty());
}

TEST_F(TextLayoutTest, BulletsAndAbsoluteUnderlines) {
    CharacterStyleContainer unsized;  // nothing set: the bullet takes the default style's size and colour
    CharacterStyleContainer underlined = BaseStyle();
    underlined.underline = true;
    underlined.color = 0x112233FF;
    // Size 30 differs from the second paragraph's own 20, so the results show which style each
    // bullet was sized from.
    const CharacterStyleContainer defaultStyle = BaseStyle(30.0f);
    const Text text({BulletParagraph("ab", unsized), BulletParagraph("cd", underlined)}, Text::kNoWidth);
    const TextLayout layout(fonts_, text, defaultStyle);
    const GlyphRuns runs = layout.GetGlyphRuns(100, 200);
    ASSERT_EQ(runs.bullets.size(), 2u);
    // Size 30 paragraph: line ascent 24, height 33.
    EXPECT_FLOAT_EQ(runs.bullets[0].x, float(30 * -0.5 + 100));
    // The bullet sits above the baseline by a share of the font size: 200 + 24 - 30 / 3.42 is
    // about 215.23.
    EXPECT_FLOAT_EQ(runs.bullets[0].y, float(24 + 200 + 30 / -3.42));
    EXPECT_FLOAT_EQ(runs.bullets[0].radius, 3.0f);
    EXPECT_EQ(runs.bullets[0].color, 0x000000FFu);
    EXPECT_FLOAT_EQ(runs.bullets[1].x, float(20 * -0.5 + 100));
    // The second paragraph starts at 200 + 33 = 233, below the taller first one.
    EXPECT_FLOAT_EQ(runs.bullets[1].y, float(16 + 233 + 20 / -3.42));
    EXPECT_FLOAT_EQ(runs.bullets[1].radius, 2.0f);
    EXPECT_EQ(runs.bullets[1].color, 0x112233FFu);
    // Only the second paragraph is underlined, and its two letters share a single segment.
    ASSERT_EQ(runs.decorations.size(), 1u);
    EXPECT_FLOAT_EQ(runs.decorations[0].x, 100);
    EXPECT_FLOAT_EQ(runs.decorations[0].y, float(233 + 16 + 2));  // baseline minus the underline position
    EXPECT_FLOAT_EQ(runs.decorations[0].width, 20);
}

TEST_F(TextLayoutTest, CaretsOverParagraphs) {
    // "Hello " is exactly 60 wide with its space, so the line breaks at offset 6. The paragraph
    // break takes one offset too: 11 ends the first paragraph, 12 starts the second and 14 ends
    // the text.
    const Text text({MakeParagraph("Hello world"), MakeParagraph("ab")}, 60);
    const TextLayout layout(fonts_, text, BaseStyle());
    struct Case {
        uint64_t offset;
        // At a wrap one offset has two caret places; this flag picks the end of the earlier line
        // over the start of the next.
        bool preferPrevious;
        double x;
        double y;
    };
    const std::vector<Case> cases = {
        {0, false, 0, 0},
        {6, true, 60, 0},                 // end of the wrapped first line
        {6, false, 0, kLineHeight},       // start of the second line
        {11, false, 50, kLineHeight},     // end of the first paragraph
        {12, false, 0, 2 * kLineHeight},  // start of the second paragraph
        {14, false, 20, 2 * kLineHeight},
        {99, false, 20, 2 * kLineHeight},
    };
    for (const Case& c : cases) {
        const CaretPosition caret = layout.GetCaretPosition(c.offset, c.preferPrevious);
        EXPECT_DOUBLE_EQ(caret.x, c.x) << c.offset;
        EXPECT_DOUBLE_EQ(caret.y, c.y) << c.offset;
    }
}

TEST_F(TextLayoutTest, RangeRectanglesTouchWithoutOverlap) {
    // Lines: "Hello " / "world" / "ab", each 22 high with a gap of 2.
    const Text text({MakeParagraph("Hello world"), MakeParagraph("ab")}, 60);
    const TextLayout layout(fonts_, text, BaseStyle());
    struct Case {
        const char* name;
        uint64_t offset;
        uint64_t count;
        std::vector<RangeRect> rects;
    };
    // Rectangles start one gap above the line top, hence y of -2, 20 and 42 for lines at 0, 22 and
    // 44. In the three-line case the ten positions from 3 are "lo ", "world", the paragraph break,
    // which adds no width, and "a".
    const std::vector<Case> cases = {
        {"inside one line", 1, 3, {{10, -2, 30, 22}}},
        {"three lines", 3, 10, {{30, -2, 30, 22}, {0, 20, 50, 22}, {0, 42, 10, 22}}},
        {"count past the end is shortened", 13, 99, {{10, 42, 10, 22}}},
        {"offset past the end", 15, 1, {}},
        {"nothing", 4, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layout.GetRangeRects(c.offset, c.count), c.rects);
    }
    const std::vector<RangeRect> all = layout.GetTextRects();
    ASSERT_EQ(all.size(), 3u);
    for (size_t i = 1; i < all.size(); ++i) {
        // Each rectangle must begin exactly where the previous one ends, so that a selection over
        // several lines shows neither stripes nor doubled bands.
        EXPECT_FLOAT_EQ(all[i].y, all[i - 1].y + all[i - 1].height);
    }
}

}  // namespace text_layout_test
}  // namespace zavra::text
