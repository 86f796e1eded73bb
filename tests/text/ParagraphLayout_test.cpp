/*
 * Checks how a paragraph is shaped into clusters, broken into lines, aligned, underlined and
 * queried for carets and points. Each test builds a paragraph, lays it out in the constructor of
 * ParagraphLayout with the fake fonts, a default style and a width, and then reads the result
 * through const queries. The fake numbers make the expected positions simple sums. Line and
 * cluster indices are kept apart from character indices throughout, because a cluster such as
 * "ffi" covers several characters. A width of -1 means no wrapping.
 */
#include "text/ParagraphLayout.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "LayoutTestSupport.h"

namespace zavra::text {
namespace paragraph_layout_test {

using text_test::BaseStyle;
using text_test::Coloured;
using text_test::FakeFontManager;
using text_test::MakeParagraph;
using text_test::StyledParagraph;

// At size 20 with the fake fonts: a character is 10 wide, a line 22 high.
constexpr double kChar = 10.0;
// Ascender, descender and line gap at scale 20 / 1000: 800, 200 and 100 units give 16, 4 and 2.
constexpr double kLineHeight = 16.0 + 4.0 + 2.0;

// The characters a cluster covers, as a start index and a count in code points of the paragraph's
// text.
struct ClusterSpan {
    int64_t start;
    uint64_t length;
    bool operator==(const ClusterSpan&) const = default;
};

void PrintTo(const ClusterSpan& c, std::ostream* out) { *out << "{" << c.start << ", " << c.length << "}"; }

// Takes the clusters of the whole paragraph in order, regardless of lines.
std::vector<ClusterSpan> Spans(const ParagraphLayout& layout) {
    std::vector<ClusterSpan> spans;
    for (const ShapedCluster& c : layout.GetClusters()) {
        spans.push_back({c.start, c.length});
    }
    return spans;
}

// The text of each line, from its clusters.
std::vector<std::u32string> LineTexts(const ParagraphLayout& layout) {
    std::vector<std::u32string> lines;
    for (uint64_t k = 0; k < layout.GetLineCount(); ++k) {
        // Lines are stored as ranges of clusters, so the way to the text leads through the
        // character range those clusters cover. Trailing spaces stay part of the line they follow.
        const CharRange range = layout.GetCharRange(layout.GetLineClusterRange(k));
        lines.push_back(layout.GetParagraph()->GetText().substr(range.start, range.length));
    }
    return lines;
}

// gtest makes a new fixture for each test, so a deleteMarkers value set in one test does not reach
// the next.
class ParagraphLayoutTest : public ::testing::Test {
protected:
    FakeFontManager fonts_;
};

// With deleteMarkers off the fake font gives U+200C a zero-width glyph, with it on none at all;
// the spans must count the paragraph's own characters either way. In "of" + "fice" the colour
// change keeps the shaper from seeing "ffi" in one piece, so six single clusters come out, while
// "office" in one colour has {1, 3}. A character without a glyph lengthens the cluster before it,
// and at the start, where there is none, the first cluster simply begins at 1.
TEST_F(ParagraphLayoutTest, ColourMarkersNeverShiftCharacterPositions) {
    struct Case {
        const char* name;
        bool deleteMarkers;
        Paragraph paragraph;
        std::vector<ClusterSpan> spans;
    };
    const uint32_t red = 0xFF0000FF, blue = 0x0000FFFF, green = 0x00FF00FF;
    const std::vector<Case> cases = {
        {"marker glyph kept", false, StyledParagraph({{"ab", Coloured(red)}, {"cd", Coloured(blue)}}),
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"marker deleted by the shaper", true, StyledParagraph({{"ab", Coloured(red)}, {"cd", Coloured(blue)}}),
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"many colours, markers deleted", true,
         StyledParagraph({{"a", Coloured(red)}, {"b", Coloured(blue)}, {"c", Coloured(green)}, {"de", Coloured(red)}}),
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"ligature split by a colour", true,
         StyledParagraph({{"of", Coloured(red)}, {"fice", Coloured(blue)}}),
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"ligature in one colour", false, StyledParagraph({{"office", Coloured(red)}}),
         {{0, 1}, {1, 3}, {4, 1}, {5, 1}}},
        {"character without glyph joins the cluster before", true,
         StyledParagraph({{"a\u4e00", Coloured(red)}, {"b", Coloured(blue)}}), {{0, 2}, {2, 1}}},
        {"glyphless character at the start takes no cluster", false,
         StyledParagraph({{"\u4e00a", Coloured(red)}}), {{1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fonts_.deleteMarkers = c.deleteMarkers;
        const ParagraphLayout layout(fonts_, c.paragraph, BaseStyle(), -1);
        EXPECT_EQ(Spans(layout), c.spans);
        // A cluster must begin where the one before it ended, so a marker that took up width would
        // show as a jump in x.
        double expectedX = 0.0;
        for (const PositionedCluster& pc : layout.GetLineClusters(0)) {
            EXPECT_DOUBLE_EQ(pc.x, expectedX) << "cluster " << pc.index;
            expectedX += pc.cluster->GetWidth();
        }
    }
}

// The glyphs of all clusters share one list: each cluster's span follows the
// one before, holds its own glyphs in shaper order, and a copy of the layout
// (the text view copies paragraph layouts) reads the same glyphs.
TEST_F(ParagraphLayoutTest, ClusterGlyphsFollowEachOtherInOneList) {
    const Paragraph paragraph = MakeParagraph("e\u0301ffi x");
    const ParagraphLayout layout(fonts_, paragraph, BaseStyle(), -1);
    ASSERT_EQ(Spans(layout), (std::vector<ClusterSpan>{{0, 2}, {2, 3}, {5, 1}, {6, 1}}));
    const std::vector<std::vector<ClusterGlyph>> expected = {
        {{'e', FakeFontManager::kAdvance, 0}, {0x301, 0, 0}},
        {{int32_t(FakeFontManager::kLigatureGlyph), FakeFontManager::kLigatureAdvance, 0}},
        {{' ', FakeFontManager::kAdvance, 0}},
        {{'x', FakeFontManager::kAdvance, 0}},
    };
    const ParagraphLayout copy = layout;
    // Running total of glyph counts, which is where the next cluster's glyphs must begin: with 2,
    // 1, 1 and 1 glyphs the starts are 0, 2, 3 and 4.
    uint32_t next = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("cluster " + std::to_string(i));
        const ShapedCluster& cluster = layout.GetClusters()[i];
        EXPECT_EQ(cluster.firstGlyph, next);
        next += cluster.glyphCount;
        const std::span<const ClusterGlyph> glyphs = layout.GetClusterGlyphs(cluster);
        EXPECT_EQ(std::vector<ClusterGlyph>(glyphs.begin(), glyphs.end()), expected[i]);
        const std::span<const ClusterGlyph> copied = copy.GetClusterGlyphs(copy.GetClusters()[i]);
        EXPECT_EQ(std::vector<ClusterGlyph>(copied.begin(), copied.end()), expected[i]);
        double width = 0.0;
        for (const ClusterGlyph& g : expected[i]) {
            // Advances are in font units and scale is size per em: "ffi" is 1500 * 0.02 = 30 wide,
            // and the mark adds 0 to its base's 10.
            width += g.xAdvance * cluster.scale;
        }
        EXPECT_DOUBLE_EQ(cluster.GetWidth(), width);
    }
}

// The positions alone match the positioned clusters on every line of a
// justified paragraph, and a line past the end has none.
TEST_F(ParagraphLayoutTest, LinePositionsMatchTheLineClusters) {
    const Paragraph paragraph = MakeParagraph("aa  bb cc dd ee ff gg", ParagraphStyle::kJustify, 1);
    // The indent takes 36 of the 120, leaving 84. That gives "aa  bb ", "cc dd ee " and "ff gg":
    // two stretched lines and a last one that is not.
    const ParagraphLayout layout(fonts_, paragraph, BaseStyle(), 120);
    ASSERT_GE(layout.GetLineCount(), 3u);
    // Starts with a stale entry, so the test fails if GetLinePositions appends instead of
    // replacing.
    std::vector<LayoutPoint> positions = {{1, 1}};
    // The bound is <= on purpose: the last round asks for a line past the end, and the check after
    // the loop relies on it.
    for (uint64_t k = 0; k <= layout.GetLineCount(); ++k) {
        SCOPED_TRACE("line " + std::to_string(k));
        layout.GetLinePositions(k, positions);
        const std::vector<PositionedCluster> clusters = layout.GetLineClusters(k);
        ASSERT_EQ(positions.size(), clusters.size());
        for (size_t i = 0; i < clusters.size(); ++i) {
            // Compared exactly rather than with a tolerance: both queries have to arrive at the
            // same doubles, stretched spaces included.
            EXPECT_EQ(positions[i].x, clusters[i].x);
            EXPECT_EQ(positions[i].y, clusters[i].y);
        }
    }
    EXPECT_TRUE(positions.empty());
}

TEST_F(ParagraphLayoutTest, FontChangesStartNewRunsAndUnderlineDoesNot) {
    // Size 40 stands between two stretches of size 20, so the last two clusters show that the size
    // goes back after the change.
    CharacterStyleContainer big = BaseStyle(40.0f);
    CharacterStyleContainer underlined = BaseStyle();
    underlined.underline = true;
    const Paragraph paragraph = StyledParagraph({{"ab", BaseStyle()}, {"cd", big}, {"ef", underlined}});
    const ParagraphLayout layout(fonts_, paragraph, BaseStyle(), -1);
    ASSERT_EQ(layout.GetClusterCount(), 6u);
    const std::vector<double> sizes = {20, 20, 40, 40, 20, 20};
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(layout.GetCluster(i).size, sizes[i]);
        EXPECT_DOUBLE_EQ(layout.GetCluster(i).scale, sizes[i] / 1000.0);
    }
    // Mixed sizes on one line: the largest ascent and the lowest descent.
    EXPECT_DOUBLE_EQ(layout.GetLine(0).ascent, 32.0);
    // Descents are negative, so the lowest is the minimum: -200 * 0.04 = -8 against -4 for size
    // 20. The line gap of 4 comes from the larger size as well.
    EXPECT_DOUBLE_EQ(layout.GetLine(0).descent, -8.0);
    EXPECT_DOUBLE_EQ(layout.GetLine(0).lineGap, 4.0);
}

TEST_F(ParagraphLayoutTest, BreaksLinesAtOpportunitiesAndTheWidthLimit) {
    struct Case {
        const char* name;
        std::string text;
        double width;
        int32_t indent;
        std::vector<std::u32string> lines;
    };
    // Spaces at a line end do not count against the limit: "Hello   " is 80 wide and stays on a
    // line limited to 60. A line takes at least one cluster even if that is too wide, which keeps
    // width zero from looping without progress. In the row with two U+4E00 the break between them
    // lies inside the cluster of "a" and cannot be used, yet the one after "bb " still is, at 10 +
    // 10 + 20 = 40.
    const std::vector<Case> cases = {
        {"fits", "Hello world", 200, 0, {U"Hello world"}},
        {"second word moves down", "Hello world", 60, 0, {U"Hello ", U"world"}},
        {"trailing spaces stay on the line", "Hello   world", 60, 0, {U"Hello   ", U"world"}},
        {"indent narrows the limit", "aa bb cc", 36 + 50, 1, {U"aa bb ", U"cc"}},
        {"long word is cut", "abcdefghij", 30, 0, {U"abc", U"def", U"ghi", U"j"}},
        {"cluster wider than the limit stands alone", "office", 20, 0, {U"o", U"ffi", U"ce"}},
        {"width zero", "ab cd", 0, 0, {U"a", U"b ", U"c", U"d"}},
        {"no width never wraps", "aaa bbb ccc ddd", -1, 0, {U"aaa bbb ccc ddd"}},
        {"hyphen allows a break", "well-known", 60, 0, {U"well-", U"known"}},
        {"newline is an opportunity, not a forced break", "ab\ncd", 200, 0, {U"ab\ncd"}},
        {"break inside a cluster does not stop later breaks", "a\u4e00\u4e00 bb cc", 40, 0,
         {U"a\u4e00\u4e00 bb ", U"cc"}},
        {"mark stays with its base", "e\u0301e\u0301e\u0301", 20, 0, {U"e\u0301e\u0301", U"e\u0301"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Paragraph paragraph = MakeParagraph(c.text, ParagraphStyle::kLeft, c.indent);
        const ParagraphLayout layout(fonts_, paragraph, BaseStyle(), c.width);
        EXPECT_EQ(LineTexts(layout), c.lines);
        // The line gap counts for the last line too, so the height is a plain multiple of 22.
        EXPECT_DOUBLE_EQ(layout.GetHeight(), kLineHeight * double(c.lines.size()));
    }
}

TEST_F(ParagraphLayoutTest, LineWidthsTrailingSpacesAndInteriorSpaces) {
    const Paragraph paragraph = MakeParagraph("Hello  big world");
    // The whole text is 160 wide, so it breaks before "world": the first line has eleven clusters,
    // ten of them up to the end of "big".
    const ParagraphLayout layout(fonts_, paragraph, BaseStyle(), 110);
    ASSERT_EQ(layout.GetLineCount(), 2u);
    const TextLayoutLine first = layout.GetLine(0);
    EXPECT_EQ(first.clusterCount, 11u);  // "Hello  big "
    EXPECT_DOUBLE_EQ(first.width, 10 * kChar);
    EXPECT_DOUBLE_EQ(first.widthWithTrailing, 11 * kChar);
    EXPECT_EQ(first.spaceCount, 2);  // two interior spaces; the trailing one does not count
    const TextLayoutLine second = layout.GetLine(1);
    EXPECT_EQ(second.clusterCount, 5u);
    EXPECT_EQ(second.spaceCount, 0);
    // A given width fixes the paragraph width.
    EXPECT_DOUBLE_EQ(layout.GetWidth(), 110);
}

TEST_F(ParagraphLayoutTest, ParagraphWidthWithoutABox) {
    struct Case {
        const char* name;
        std::string text;
        int32_t indent;
        double width;
        double expected;
    };
    // A positive width is taken over as it is unless the paragraph is empty, which gives 0.
    // Otherwise the widest line counts, trailing spaces and indent included: at width zero "ab cd"
    // has the line "b ", 20 wide. A width of -100 acts as a minimum, so "ab" reports 100 although
    // it needs 20.
    const std::vector<Case> cases = {
        {"unset width: widest line with trailing spaces", "ab ", 0, -1, 30},
        {"unset width: at least one", "", 0, -1, 0},
        {"indent counts", "ab", 1, -1, 36 + 20},
        {"negative width is a minimum", "ab", 0, -100, 100},
        {"zero width", "ab cd", 0, 0, 20},
        {"empty paragraph with a positive width", "", 0, 300, 0},
        {"a single glyphless character is an empty paragraph", "\u4e00", 0, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Paragraph paragraph = MakeParagraph(c.text, ParagraphStyle::kLeft, c.indent);
        const ParagraphLayout layout(fonts_, paragraph, BaseStyle(), c.width);
        EXPECT_DOUBLE_EQ(layout.GetWidth(), c.expected);
        ASSERT_GE(layout.GetLineCount(), 1u);
    }
}

TEST_F(ParagraphLayoutTest, EmptyParagraphHasOneLineFromTheDefaultStyle) {
    const Paragraph paragraph = MakeParagraph("");
    // The default style has size 30 while the paragraph itself was made with 20, so a height of 33
    // instead of 22 shows which of the two is used.
    const ParagraphLayout layout(fonts_, paragraph, BaseStyle(30.0f), 100);
    ASSERT_EQ(layout.GetLineCount(), 1u);
    EXPECT_EQ(layout.GetLine(0).clusterCount, 0u);
    EXPECT_DOUBLE_EQ(layout.GetHeight(), 0.03 * (800 + 200 + 100));
    EXPECT_TRUE(layout.GetLineClusters(0).empty());
    EXPECT_TRUE(layout.GetGlyphs().empty());
}

// Centring splits what is left beside the line: (200 - 20) / 2 = 90, and with the indent 36 + (164
// - 20) / 2 = 108. A justified line reports the paragraph's right edge as its end, 200, even on
// the last line, where the text itself stops at 56. An unknown alignment gives 0 for both start
// and end.
TEST_F(ParagraphLayoutTest, PlacesLinesByAlignmentAndIndent) {
    struct Case {
        const char* name;
        int32_t align;
        int32_t indent;
        double start;
        double end;
    };
    // "ab" in a box 200 wide: the line is 20 wide.
    const std::vector<Case> cases = {
        {"left", ParagraphStyle::kLeft, 0, 0, 20},
        {"left indented", ParagraphStyle::kLeft, 1, 36, 56},
        {"centre", ParagraphStyle::kCenter, 0, 90, 110},
        {"centre within the indented width", ParagraphStyle::kCenter, 1, 108, 128},
        {"right ignores the indent", ParagraphStyle::kRight, 1, 180, 200},
        {"justified last line is left-aligned", ParagraphStyle::kJustify, 1, 36, 200},
        {"unknown alignment", 7, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Paragraph paragraph = MakeParagraph("ab", c.align, c.indent);
        const ParagraphLayout layout(fonts_, paragraph, BaseStyle(), 200);
        EXPECT_DOUBLE_EQ(layout.GetLineXOffset(0), c.start);
        EXPECT_DOUBLE_EQ(layout.GetLineEndX(0, false, 0), c.end);
        // The second cluster must follow the line's offset by one character, so the positions and
        // GetLineXOffset agree.
        EXPECT_DOUBLE_EQ(layout.GetLineClusters(0).at(1).x, c.start + kChar);
    }
}

TEST_F(ParagraphLayoutTest, JustifiesAllButTheLastLine) {
    const Paragraph paragraph = MakeParagraph("aa  bb cc dd", ParagraphStyle::kJustify);
    const ParagraphLayout layout(fonts_, paragraph, BaseStyle(), 85);
    // "aa  bb cc" would need 90, more than the 85 given, so "cc" moves down.
    ASSERT_EQ(LineTexts(layout), (std::vector<std::u32string>{U"aa  bb ", U"cc dd"}));
    // Line 0 is 60 wide without its trailing space; two interior spaces share 25.
    EXPECT_DOUBLE_EQ(layout.GetJustifyExtra(0), 12.5);
    // Stretching the last line would pull its few words apart across the box, so it keeps its
    // natural spacing.
    EXPECT_DOUBLE_EQ(layout.GetJustifyExtra(1), 0.0);
    std::vector<double> xs;
    for (const PositionedCluster& pc : layout.GetLineClusters(0)) {
        xs.push_back(pc.x);
    }
    // The extra is added after a space, not before it: the first space stays at 20, the second
    // follows at 20 + 10 + 12.5 = 42.5, and "bb" starts at 65. The trailing space at 85 already
    // lies beyond the right edge.
    EXPECT_EQ(xs, (std::vector<double>{0, 10, 20, 42.5, 65, 75, 85}));
    // The last non-space cluster ends at the paragraph's right edge.
    EXPECT_DOUBLE_EQ(xs[5] + kChar, layout.GetWidth());
    // A justified line without interior spaces gets nothing.
    const Paragraph word = MakeParagraph("abcdef gh", ParagraphStyle::kJustify);
    const ParagraphLayout single(fonts_, word, BaseStyle(), 70);
    EXPECT_DOUBLE_EQ(single.GetJustifyExtra(0), 0.0);
}

struct Segment {
    float x;
    float y;
    float width;
    float thickness;
    uint32_t color;
    uint64_t line;
    int64_t start;
    bool link;
};

void ExpectSegments(const std::vector<TextDecoration>& actual, const std::vector<Segment>& expected) {
    // Ends this helper before the loop could index past the shorter list; the calling test goes on
    // with its next case.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(actual[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(actual[i].y, expected[i].y);
        EXPECT_FLOAT_EQ(actual[i].width, expected[i].width);
        EXPECT_FLOAT_EQ(actual[i].thickness, expected[i].thickness);
        EXPECT_EQ(actual[i].color, expected[i].color);
        EXPECT_EQ(actual[i].line, expected[i].line);
        EXPECT_EQ(actual[i].start, expected[i].start);
        EXPECT_EQ(actual[i].link, expected[i].link);
    }
}

TEST_F(ParagraphLayoutTest, UnderlineSegments) {
    const uint32_t black = 0x000000FF, red = 0xFF0000FF, blue = 0x0000FFFF;
    CharacterStyleContainer bigUnderlined = BaseStyle(40.0f);
    bigUnderlined.underline = true;
    struct Case {
        const char* name;
        Paragraph paragraph;
        double width;
        std::vector<Segment> segments;
    };
    // Spaces are trimmed at the ends of a stretch but underlined inside it: in "x " + " ab cd "
    // the line starts at character 3, x 30, and is 50 wide. The space after "ab" in the two-colour
    // row lies within the stretch, so the red part is 30 wide. With sizes 20 and 40 mixed, the
    // larger font's -4 and 2 hold for the full 20 + 40. In the justified row the one interior
    // space takes up the slack of 20, which makes 50 into 70.
    const std::vector<Case> cases = {
        {"nothing underlined", MakeParagraph("ab cd"), 200, {}},
        {"spaces at both ends are not underlined",
         StyledParagraph({{"x ", BaseStyle()}, {" ab cd ", Coloured(black, true)}}), 200,
         {{30, -2, 50, 1, black, 0, 3, false}}},
        {"a colour change cuts the stretch into segments",
         StyledParagraph({{"ab ", Coloured(red, true)}, {"cd", Coloured(blue, true)}}), 200,
         {{0, -2, 30, 1, red, 0, 0, false}, {30, -2, 20, 1, blue, 0, 0, false}}},
        {"links are underlined and marked",
         StyledParagraph({{"go ", BaseStyle()}, {"http://a.bc", Coloured(black, false, true)}}), 200,
         {{30, -2, 110, 1, black, 0, 3, true}}},
        {"a stretch never crosses a line end", MakeParagraph("aa bb", ParagraphStyle::kLeft, 0, Coloured(black, true)),
         30, {{0, -2, 20, 1, black, 0, 0, false}, {0, -2, 20, 1, black, 1, 3, false}}},
        {"mixed sizes take the lowest position with its thickness",
         StyledParagraph({{"ab", Coloured(black, true)}, {"cd", bigUnderlined}}), 200,
         {{0, -4, 60, 2, black, 0, 0, false}}},
        {"justified interior spaces widen the underline",
         StyledParagraph({{"aa bb cc", Coloured(black, true)}}, ParagraphStyle::kJustify), 70,
         {{0, -2, 70, 1, black, 0, 0, false}, {0, -2, 20, 1, black, 1, 6, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParagraphLayout layout(fonts_, c.paragraph, BaseStyle(), c.width);
        // Despite its name, GetGlyphs returns the underline segments; the shaped glyphs are read
        // through GetClusterGlyphs.
        ExpectSegments(layout.GetGlyphs(), c.segments);
    }
}

TEST_F(ParagraphLayoutTest, LineInfoAndLineForCharacter) {
    // At width 100 the text, 110 wide, breaks after "Hello ". Centring leaves out the trailing
    // space, so the line starts at (100 - 50) / 2 = 25, while the character count of 6 includes
    // it.
    const Paragraph paragraph = MakeParagraph("Hello world", ParagraphStyle::kCenter);
    const ParagraphLayout layout(fonts_, paragraph, BaseStyle(), 100);
    const LineInfo info = layout.GetLineInfo(0);
    EXPECT_EQ(info.charCount, 6u);
    EXPECT_DOUBLE_EQ(info.width, 50);
    EXPECT_DOUBLE_EQ(info.widthWithTrailing, 60);
    EXPECT_DOUBLE_EQ(info.xStart, 25);
    EXPECT_DOUBLE_EQ(info.xEnd, 75);
    EXPECT_DOUBLE_EQ(info.height, kLineHeight);
    EXPECT_EQ(layout.GetLineInfo(1).charCount, 5u);

    struct Case {
        uint64_t charIndex;
        bool preferPrevious;
        uint64_t line;
    };
    for (const Case& c : std::vector<Case>{{0, false, 0}, {5, true, 0}, {6, false, 1}, {6, true, 0}, {11, true, 1},
                                           {99, false, 1}}) {
        EXPECT_EQ(layout.GetLineIndexForChar(c.charIndex, c.preferPrevious), c.line) << c.charIndex;
    }
    EXPECT_EQ(layout.GetLineForChar(6, false).clusterCount, 5u);
    EXPECT_EQ(layout.GetLineClusterRange(1), (ClusterRange{6, 5}));
    // Ranges are clamped to the eleven clusters: a count that is too large is cut to 5, and a
    // start past the end gives an empty range at 11.
    EXPECT_EQ(layout.GetCharRange({6, 99}), (CharRange{6, 5}));
    EXPECT_EQ(layout.GetCharRange({99, 1}), (CharRange{11, 0}));

    const Paragraph empty = MakeParagraph("", ParagraphStyle::kLeft, 2);
    const ParagraphLayout emptyLayout(fonts_, empty, BaseStyle(), 100);
    const LineInfo emptyInfo = emptyLayout.GetLineInfo(0);
    EXPECT_EQ(emptyInfo.charCount, 0u);
    EXPECT_DOUBLE_EQ(emptyInfo.width, 0);
    // Each indent step is 36 wide, so an indent of 2 starts at 72 even with no text on the line.
    EXPECT_DOUBLE_EQ(emptyInfo.xStart, 72);
    EXPECT_DOUBLE_EQ(emptyInfo.height, kLineHeight);
}

TEST_F(ParagraphLayoutTest, CaretPositions) {
    // "office" has the three-character cluster "ffi", 30 wide, at x 10.
    const Paragraph ligature = MakeParagraph("office ab");
    const ParagraphLayout layout(fonts_, ligature, BaseStyle(), 70);
    ASSERT_EQ(LineTexts(layout), (std::vector<std::u32string>{U"office ", U"ab"}));
    struct Case {
        uint64_t charIndex;
        bool preferPrevious;
        double x;
        double y;
    };
    const std::vector<Case> cases = {
        {0, false, 0, 0},  {1, false, 10, 0},  {2, false, 20, 0}, {3, false, 30, 0},
        {4, false, 40, 0}, {7, true, 70, 0},   {7, false, 0, kLineHeight},
        {8, false, 10, kLineHeight},           {9, false, 20, kLineHeight},
    };
    for (const Case& c : cases) {
        const CaretPosition caret = layout.GetCaretPosition(c.charIndex, c.preferPrevious, 0.0f);
        EXPECT_DOUBLE_EQ(caret.x, c.x) << c.charIndex;
        EXPECT_DOUBLE_EQ(caret.y, c.y) << c.charIndex;
    }
    EXPECT_DOUBLE_EQ(layout.GetCaretPosition(0, false, 5.0f).y, 5.0);
}

TEST_F(ParagraphLayoutTest, CharacterAtPoint) {
    const Paragraph paragraph = MakeParagraph("office ab");
    const ParagraphLayout layout(fonts_, paragraph, BaseStyle(), 70);
    struct Case {
        double x;
        double y;
        CharAtPoint expected;
    };
    const std::vector<Case> cases = {
        {-5, 1, {100, false}},           // left of everything: the first character
        {4, 1, {100, false}},            // left half of 'o'
        {6, 1, {101, false}},            // right half of 'o': the next character
        {14, 1, {101, false}},           // first third of "ffi", left half of its share
        {16, 1, {102, false}},
        {26, 1, {103, false}},
        {200, 1, {107, true}},           // right of line 0: the start of line 1
        {4, kLineHeight + 1, {107, false}},
        {200, kLineHeight + 1, {109, false}},  // right of the last line: the end
        {5, 3 * kLineHeight, {109, false}},    // below the last line: the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout.GetCharAtPoint(100, {c.x, c.y}), c.expected) << c.x << ", " << c.y;
    }
}

}  // namespace paragraph_layout_test
}  // namespace zavra::text

#include <cmath>
#include <limits>

namespace zavra::text {
namespace paragraph_layout_test {

// Widths, sizes and indents from a damaged document still give lines, and
// the queries stay inside the paragraph.
TEST_F(ParagraphLayoutTest, OddNumbersGiveLinesAndInRangeAnswers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double width;
        float size;
        int32_t indent;
        int32_t align;
    };
    const std::vector<Case> cases = {
        {"nan width", nan, 20, 0, ParagraphStyle::kCenter},
        {"infinite width", inf, 20, 0, ParagraphStyle::kJustify},
        {"nan size", 100, std::nanf(""), 0, ParagraphStyle::kJustify},
        {"zero size", 100, 0, 0, ParagraphStyle::kRight},
        {"negative size", 100, -20, 0, ParagraphStyle::kLeft},
        {"negative indent", 100, 20, -3, ParagraphStyle::kCenter},
        {"huge indent", 100, 20, 1000000, ParagraphStyle::kJustify},
        {"unknown alignment", 100, 20, 1, -5},
    };
    const std::string text = "Some words, office ffi \u4e00 e\u0301 end";
    // Counted in code points, as character indices are; the byte length of the text would be too
    // generous a bound.
    const uint64_t length = Utf8ToUtf32(text).size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterStyleContainer style = BaseStyle(c.size);
        style.underline = true;
        const Paragraph paragraph = MakeParagraph(text, c.align, c.indent, style);
        const ParagraphLayout layout(fonts_, paragraph, style, c.width);
        ASSERT_GE(layout.GetLineCount(), 1u);
        uint64_t clusters = 0;
        for (const TextLayoutLine& line : layout.GetLines()) {
            clusters += line.clusterCount;
        }
        // The lines must share out the clusters completely, none lost and none on two lines, even
        // if the width or the size is not a number.
        EXPECT_EQ(clusters, layout.GetClusterCount());
        // Goes two past the end of the text, and the parity of i switches preferPrevious, so that
        // both settings are tried.
        for (uint64_t i = 0; i <= length + 2; ++i) {
            EXPECT_LT(layout.GetLineIndexForChar(i, i % 2 == 0), layout.GetLineCount());
            // The position itself has no meaningful value for such input, so the call just has to
            // return.
            layout.GetCaretPosition(i, true, 0.0f);
        }
        for (double y : {-10.0, 0.0, 10.0, 1e9, nan}) {
            for (double x : {-10.0, 0.0, 55.0, 1e9, nan}) {
                // The index may equal the length, the caret place after the last character, but
                // not exceed it, even for a point that is not a number.
                EXPECT_LE(layout.GetCharAtPoint(0, {x, y}).index, length);
            }
        }
        // The text has 31 characters and a line holds at least one cluster, so 99 is past the end
        // in each case and must give the last line.
        EXPECT_EQ(layout.GetLineInfo(99).charCount, layout.GetLineInfo(layout.GetLineCount() - 1).charCount);
    }
}

}  // namespace paragraph_layout_test
}  // namespace zavra::text
