// The layout over real Debian fonts and real HarfBuzz: glyph runs against
// hb-shape and a golden file, colour changes against hb-shape of the text
// with the marker put in by hand, and the colour markers with a font that
// has no space glyph.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestPaths.h"
#include "FontTestSupport.h"
#include "HbShapeTool.h"
#include "text/FreetypeFontManager.h"
#include "text/TextLayout.h"
#include "text/UtfConversion.h"

namespace zavra::text {
namespace text_layout_fonts_test {

// Points into the source tree, so rewriting the golden data changes the checked-in copy and not
// one in a build folder.
const std::string kGoldenFile = std::string(::zavra::test::SourceDir()) + "/tests/text/golden/glyph-runs.txt";
constexpr float kSize = 24.0f;
constexpr double kBoxWidth = 300.0;

// Colours have red in the top byte, as in 0xC00000FF for red and 0x0000C0FF for blue. The size is
// fixed at kSize because the tests convert font units to positions with that same number.
CharacterStyleContainer StyleOf(const std::string& family, uint32_t color = 0x202020FF, bool underline = false) {
    return CharacterStyleContainer(color, FontFaceId(family, 0), underline, false, kSize);
}

// Gives each test its own folder and font manager, so fonts registered in one test cannot be seen
// by another.
class TextLayoutFontsTest : public ::testing::Test {
protected:
    void SetUp() override { fonts_.SetFontDirectory(scratch_.Path()); }

    // Registers a font file under a family named like the file.
    std::string Register(const std::string& name, const std::string& path) {
        // The name serves as file name in the manager's font directory and as family name, so two
        // fonts used in one test need different names. The copy has to be in place before the
        // layout asks for the face.
        fonttest::WriteBytes(scratch_ / name, fonttest::ReadBytes(path));
        fonts_.SetFontSource(name, FontFaceId(name, 0), "");
        return name;
    }

    // Declared before the manager so that it is destroyed after it: the manager's font directory
    // is this folder.
    fonttest::ScratchFolder scratch_;
    FreetypeFontManager fonts_;
};

// One paragraph to lay out. The name goes into the golden text as a heading, and indent counts
// steps of ParagraphLayout::kIndentUnit.
struct GoldenCase {
    std::string name;
    std::string text;
    int32_t align;
    int32_t indent;
    int32_t listType;
    // Characters [underlineStart, underlineEnd) are underlined.
    size_t underlineStart = 0;
    size_t underlineEnd = 0;
};

// Has to stay above kGoldenCases, which copies it: objects at namespace scope in one source file
// are initialised in order of definition.
const std::string kPangram = "The quick brown fox jumps over the lazy dog, twice over.";

// The golden text follows this order, so adding, renaming or moving a case means rewriting it. In
// the last case characters 5 up to but not including 21 are "underlined words", a range with a
// space inside.
const std::vector<GoldenCase> kGoldenCases = {
    {"left", kPangram, ParagraphStyle::kLeft, 0, ParagraphStyle::kNone},
    {"centre", kPangram, ParagraphStyle::kCenter, 0, ParagraphStyle::kNone},
    {"right", kPangram, ParagraphStyle::kRight, 0, ParagraphStyle::kNone},
    {"justified", kPangram, ParagraphStyle::kJustify, 0, ParagraphStyle::kNone},
    {"indented", kPangram, ParagraphStyle::kLeft, 2, ParagraphStyle::kNone},
    {"bullet", "Bullet item", ParagraphStyle::kLeft, 1, ParagraphStyle::kBullet},
    {"underline", "Some underlined words here and there.", ParagraphStyle::kJustify, 0, ParagraphStyle::kNone, 5,
     21},
};

Paragraph MakeGoldenParagraph(const GoldenCase& c, const std::string& family) {
    // Styles are counted in code points, not in UTF-8 bytes. The underline range below is not
    // checked against that count, so underlineEnd must not exceed the number of characters.
    std::vector<CharacterStyleContainer> styles(Utf8ToUtf32(c.text).size(), StyleOf(family));
    for (size_t i = c.underlineStart; i < c.underlineEnd; ++i) {
        styles[i].underline = true;
    }
    return Paragraph(c.text, ParagraphStyle(c.align, c.indent, c.listType), styles);
}

// Turns the runs into text with one line per item: glyphs, then bullets, then underlines. Fixed
// decimals keep the output comparable as a string; changing a format or the order of the loops
// makes the stored golden text stale.
std::string Describe(const GlyphRuns& runs) {
    std::ostringstream out;
    char line[160];
    for (const PlacedGlyph& g : runs.glyphs) {
        std::snprintf(line, sizeof(line), "glyph %d x %.3f y %.3f color %08x face %d scale %.4f\n", g.glyph, g.x, g.y,
                      g.color, g.face, g.scale);
        out << line;
    }
    for (const TextBullet& b : runs.bullets) {
        std::snprintf(line, sizeof(line), "bullet x %.3f y %.3f radius %.3f color %08x\n", b.x, b.y, b.radius,
                      b.color);
        out << line;
    }
    for (const TextDecoration& d : runs.decorations) {
        std::snprintf(line, sizeof(line), "underline x %.3f y %.3f width %.3f thickness %.3f color %08x line %llu\n",
                      d.x, d.y, d.width, d.thickness, d.color, static_cast<unsigned long long>(d.line));
        out << line;
    }
    return out.str();
}

// Positions checked against hb-shape's glyphs and advances for the whole
// paragraph: glyph order, pen advances within a line, and where each line
// starts and ends for its alignment.
void CheckAgainstHbShape(const GoldenCase& c, const std::string& fontPath, const ParagraphLayout& paragraph,
                         const GlyphRuns& runs) {
    const std::u32string text = Utf8ToUtf32(c.text);
    // The tool shapes the paragraph as one unbroken line. Equal glyph counts therefore also show
    // that wrapping neither drops nor adds glyphs, the spaces at line breaks included.
    const std::vector<ShapedGlyph> reference = fonttest::ShapeWithTool(fontPath, text, false, 0);
    ASSERT_EQ(runs.glyphs.size(), reference.size());
    // 24 / 2048 is about 0.0117, so an advance of 1024 units becomes 12. The number fits only this
    // font; another one would need its own units per em.
    const double scale = kSize / 2048.0;  // DejaVu Sans: 2048 units per em
    const double indent = c.indent * ParagraphLayout::kIndentUnit;
    const double width = paragraph.GetWidth();
    // Counts on through the lines without a reset, because both glyph lists cover the whole
    // paragraph.
    size_t g = 0;
    for (uint64_t k = 0; k < paragraph.GetLineCount(); ++k) {
        SCOPED_TRACE("line " + std::to_string(k));
        const size_t first = g;
        double end = 0.0;  // right edge of the last non-space glyph
        // Steps one glyph for each cluster, which holds for the plain texts in kGoldenCases. A
        // text whose clusters have several glyphs would put `g` out of step with the lines.
        for (uint64_t n = 0; n < paragraph.GetLine(k).clusterCount; ++n, ++g) {
            EXPECT_EQ(runs.glyphs[g].glyph, reference[g].glyph);
            const bool space = text[size_t(reference[g].cluster)] == U' ';
            const double advance = reference[g].xAdvance * scale;
            // Spaces do not move the right edge, so a space left at the end of a wrapped line does
            // not count against the alignment.
            if (!space) {
                end = runs.glyphs[g].x + advance;
            }
            // The last glyph of a line is left out, since the next one starts a new line and its
            // distance says nothing about the advance.
            if (n + 1 < paragraph.GetLine(k).clusterCount) {
                const double step = runs.glyphs[g + 1].x - runs.glyphs[g].x;
                // Justifying may widen a space but not narrow it. Steps after other glyphs must
                // keep their natural advance, so letters are not spread.
                if (space && c.align == ParagraphStyle::kJustify) {
                    EXPECT_GE(step, advance - 1e-3);
                } else {
                    EXPECT_NEAR(step, advance, 1e-3) << "glyph " << g;
                }
            }
        }
        const double start = runs.glyphs[first].x;
        const bool lastLine = k + 1 == paragraph.GetLineCount();
        switch (c.align) {
        case ParagraphStyle::kLeft:
            EXPECT_NEAR(start, indent, 1e-3);
            EXPECT_LE(end, width + 1e-3);
            break;
        case ParagraphStyle::kCenter:
            // The free room must be the same on both sides: with width 300 and no indent, a line
            // from 20 to 280 leaves 20 left and right.
            EXPECT_NEAR(start - indent, width - end, 1e-3);
            break;
        case ParagraphStyle::kRight:
            EXPECT_NEAR(end, width, 1e-3);
            break;
        case ParagraphStyle::kJustify:
            EXPECT_NEAR(start, indent, 1e-3);
            // The last line of a justified paragraph is not stretched to the box, so its right
            // edge is not checked.
            if (!lastLine) {
                EXPECT_NEAR(end, width, 1e-3);
            }
            break;
        }
    }
}

TEST_F(TextLayoutFontsTest, GoldenGlyphRunsOverDejaVuSans) {
    const std::string family = Register("DejaVuSans.ttf", fonttest::kDejaVuSans);
    std::ostringstream all;
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.name);
        const Text text({MakeGoldenParagraph(c, family)}, kBoxWidth);
        const TextLayout layout(fonts_, text, StyleOf(family));
        const GlyphRuns runs = layout.GetGlyphRuns(0, 0);
        ASSERT_GT(layout.GetParagraphLayout(0).GetLineCount(), 0u);
        CheckAgainstHbShape(c, fonttest::kDejaVuSans, layout.GetParagraphLayout(0), runs);
        all << "case " << c.name << "\n" << Describe(runs);
    }
    // Only the presence of the variable counts, so even an empty value triggers the rewrite. The
    // temporary stream closes at the end of its statement, which puts the full text on disk before
    // the comparison below reads it back; in such a run that comparison sees the new data.
    if (std::getenv("ZAVRA_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(kGoldenFile) << all.str();
    }
    EXPECT_EQ(all.str(), test::ReadBytes(kGoldenFile)) << "set ZAVRA_UPDATE_GOLDEN=1 to rewrite " << kGoldenFile;
}

// Guards the case table itself. If the pangram were shortened to fit one line, the checks on
// wrapping and on justified lines would still pass while testing nothing.
TEST_F(TextLayoutFontsTest, GoldenCasesCoverWrappingBulletsAndUnderlines) {
    const std::string family = Register("DejaVuSans.ttf", fonttest::kDejaVuSans);
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.name);
        const Text text({MakeGoldenParagraph(c, family)}, kBoxWidth);
        const TextLayout layout(fonts_, text, StyleOf(family));
        const GlyphRuns runs = layout.GetGlyphRuns(0, 0);
        EXPECT_EQ(runs.bullets.size(), c.listType == ParagraphStyle::kBullet ? 1u : 0u);
        EXPECT_EQ(runs.decorations.empty(), c.underlineEnd == 0);
        if (c.text == kPangram) {
            EXPECT_GE(layout.GetLineCount(), 3u);  // wraps at the box width
        }
    }
}

// Colour changes insert U+200C into the shaped text. With a face that has no
// space glyph, HarfBuzz deletes it instead of showing it as an empty space
// glyph; positions must come out the same either way.
TEST_F(TextLayoutFontsTest, ColourMarkersKeepPositionsWithAndWithoutASpaceGlyph) {
    const std::string subset = scratch_ / "source-nospace.ttf";
    // Keeps only U+0061 to U+007A, the letters a to z, so the result has no space glyph. Needs
    // hb-subset on the machine; without it the command fails and the test stops here.
    ASSERT_EQ(test::Run("hb-subset " + test::Quote(fonttest::kDejaVuSans) + " --unicodes=61-7A --output-file=" +
                        test::Quote(subset)),
              0);
    struct Case {
        std::string name;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"DejaVuSans.ttf", fonttest::kDejaVuSans},
        {"NoSpace.ttf", subset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string family = Register(c.name, c.path);
        // Must stay within a to z, as the reduced font has nothing else.
        const std::string letters = "abcdefgh";
        std::vector<CharacterStyleContainer> plainStyles(letters.size(), StyleOf(family));
        std::vector<CharacterStyleContainer> colourful;
        for (size_t i = 0; i < letters.size(); ++i) {
            // Positions 0, 3 and 6 are red and the others blue, which gives five changes and both
            // one-letter and two-letter stretches.
            colourful.push_back(StyleOf(family, i % 3 == 0 ? 0xFF0000FF : 0x0000FFFF));
        }
        const Text plain({Paragraph(letters, ParagraphStyle(), plainStyles)}, Text::kNoWidth);
        const Text coloured({Paragraph(letters, ParagraphStyle(), colourful)}, Text::kNoWidth);
        const TextLayout plainLayout(fonts_, plain, StyleOf(family));
        const TextLayout colouredLayout(fonts_, coloured, StyleOf(family));
        const ParagraphLayout& p = colouredLayout.GetParagraphLayout(0);
        // The inserted markers must leave no trace in the clusters: eight letters give eight
        // clusters, starting at 0 to 7. A marker still counted would push the later starts up by
        // one.
        ASSERT_EQ(p.GetClusterCount(), letters.size());
        for (size_t i = 0; i < letters.size(); ++i) {
            EXPECT_EQ(p.GetCluster(i).start, int64_t(i));
            EXPECT_EQ(p.GetCluster(i).length, 1u);
        }
        const GlyphRuns a = plainLayout.GetGlyphRuns(0, 0);
        const GlyphRuns b = colouredLayout.GetGlyphRuns(0, 0);
        ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
        for (size_t i = 0; i < a.glyphs.size(); ++i) {
            // Both layouts use the same face, so glyph numbers can be compared directly even
            // though the reduced font may number its glyphs differently from the full one.
            EXPECT_EQ(a.glyphs[i].glyph, b.glyphs[i].glyph);
            EXPECT_FLOAT_EQ(a.glyphs[i].x, b.glyphs[i].x);
            EXPECT_EQ(b.glyphs[i].color, colourful[i].color);
        }
        EXPECT_DOUBLE_EQ(plainLayout.GetWidth(), colouredLayout.GetWidth());
    }
}

// A change of colour within one face keeps ligatures from forming across it
// and nothing else: kerning, contextual forms and clusters are those of the
// text with ZERO WIDTH NON-JOINER put where the colour changes. HarfBuzz's
// own tool shapes that text, independently of the layout's shaper and of its
// HarfBuzz font; the marker's glyphs are dropped and the clusters after each
// marker move back by one, which is what the layout must show, glyph by
// glyph, with each glyph in the colour of its cluster's first character.
// A combining mark stays in its base's cluster: no marker goes before it
// (one there would take the mark into the marker's dropped cluster).
TEST_F(TextLayoutFontsTest, ColourChangesShapeAsTheTextWithAJoinerBreakAtEachChange) {
    struct Piece {
        std::string text;
        uint32_t color;
        // Set by hand in the case table; nothing here checks that the text really begins with a
        // mark.
        bool joinsBase = false;  // starts with a combining mark: no marker before it
    };
    struct Case {
        std::string name;
        std::vector<Piece> pieces;
    };
    constexpr uint32_t red = 0xC00000FF, blue = 0x0000C0FF;
    // Text outside ASCII is written as UTF-8 bytes. A hex escape swallows any hex digit that
    // follows it, so a letter from a to f straight after one needs a split literal.
    const std::vector<Case> cases = {
        {"inside words", {{"pres", red}, {"entation zo", blue}, {"oms", red}}},
        {"ffi ligature split after f", {{"of", red}, {"fice", blue}}},
        {"ffi ligature split before i", {{"off", red}, {"ice", blue}}},
        {"fi and fl split", {{"af", red}, {"fine f", blue}, {"luffy", red}}},
        {"ligatures kept whole in one colour", {{"office ", red}, {"fluffy affine", blue}}},
        {"kerning pairs split", {{"A", red}, {"VA", blue}, {"TAR T", red}, {"o W", blue}, {"a", red}}},
        {"every character its own colour", {{"T", red}, {"o", blue}, {"A", red}, {"V", blue}, {"f", red}, {"f", blue},
                                            {"i", red}}},
        {"same colour again makes no change", {{"of", red}, {"fice", red}}},
        {"accent after its base, change before the base", {{"caf", red}, {"e\xCC\x81 na", blue}, {"\xC3\xAFve", red}}},
        {"Hebrew (right to left, shaped in logical order)", {{"\xD7\xA9\xD7\x9C", red}, {"\xD7\x95\xD7\x9D", blue}}},
        {"Arabic joining across the change",
         {{"\xD8\xB3\xD9\x84", red}, {"\xD8\xA7\xD9\x85", blue}}},
        {"change between a base and its accent", {{"cafe", red}, {"\xCC\x81", blue, true}, {" na\xC3\xAFve", red}}},
        {"change between a base and its accents, Hebrew points",
         {{"\xD7\xA9", red}, {"\xD7\x81\xD6\xB8", blue, true}, {"\xD7\x9C\xD7\x95\xD7\x9D", red}}},
        {"change at a space", {{"To ", red}, {"Wa AV", blue}}},
    };
    const std::vector<std::pair<std::string, std::string>> fonts = {
        {"DejaVuSans.ttf", fonttest::kDejaVuSans},
        {"LiberationSans.ttf", fonttest::kLiberationSans},
        {"LiberationSerif.ttf", "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"},
    };
    for (const auto& [name, path] : fonts) {
        const std::string family = Register(name, path);
        // Units per em are read from the file, as the fonts need not share one value.
        const double scale = kSize / fonttest::SfntFile(fonttest::ReadBytes(path)).UnitsPerEm();
        for (const Case& c : cases) {
            SCOPED_TRACE(name + ": " + c.name);
            std::u32string text, marked;
            std::vector<CharacterStyleContainer> styles;
            std::vector<size_t> positionOfMarked;  // paragraph position of each marked-text entry
            for (size_t i = 0; i < c.pieces.size(); ++i) {
                // A marker needs a real change of colour, not just a new piece. For "of" and
                // "fice" in two colours the marked text has seven entries, which map to positions
                // 0, 1, none, 2, 3, 4, 5. Where the accent after "cafe" is a piece of its own, the
                // only marker goes before the third piece.
                if (i > 0 && c.pieces[i].color != c.pieces[i - 1].color && !c.pieces[i].joinsBase) {
                    marked += U'\u200C';
                    positionOfMarked.push_back(SIZE_MAX);
                }
                for (const char32_t ch : Utf8ToUtf32(c.pieces[i].text)) {
                    // Taken before the character is appended, so the length of `text` is that
                    // character's own index.
                    positionOfMarked.push_back(text.size());
                    text += ch;
                    marked += ch;
                    styles.push_back(StyleOf(family, c.pieces[i].color));
                }
            }
            std::vector<ShapedGlyph> expected;
            for (const ShapedGlyph& g : fonttest::ShapeWithTool(path, marked, false, 0)) {
                // Translates the tool's cluster, an index into the marked text, back to the
                // paragraph. An index outside the table throws instead of reading past its end.
                const size_t position = positionOfMarked.at(size_t(g.cluster));
                if (position != SIZE_MAX) {
                    expected.push_back({g.glyph, int32_t(position), g.xAdvance, g.yAdvance});
                }
            }

            // Without a width nothing wraps, so one pen can run through the whole text below.
            const Text laidOut({Paragraph(StyledString(text, styles), ParagraphStyle())}, Text::kNoWidth);
            const TextLayout layout(fonts_, laidOut, StyleOf(family));
            const ParagraphLayout& paragraph = layout.GetParagraphLayout(0);
            ASSERT_EQ(paragraph.GetLineCount(), 1u);
            std::vector<ShapedGlyph> actual;
            for (const ShapedCluster& cluster : paragraph.GetClusters()) {
                for (const ClusterGlyph& g : paragraph.GetClusterGlyphs(cluster)) {
                    // Each glyph is labelled with the start of its cluster, as in the expected
                    // list. Advances stay in font units here, so the comparison is exact and needs
                    // no tolerance.
                    actual.push_back({g.glyph, int32_t(cluster.start), g.xAdvance, g.yAdvance});
                }
            }
            EXPECT_EQ(actual, expected);

            const GlyphRuns runs = layout.GetGlyphRuns(0, 0);
            // Goes on with the next case instead of leaving the test, and keeps the loop below
            // from indexing past the shorter list.
            if (runs.glyphs.size() != expected.size()) {
                ADD_FAILURE() << runs.glyphs.size() << " glyphs placed, " << expected.size() << " expected";
                continue;
            }
            double pen = 0.0;
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(runs.glyphs[i].glyph, expected[i].glyph) << "glyph " << i;
                EXPECT_NEAR(runs.glyphs[i].x, pen, 1e-3) << "glyph " << i;
                // The cluster's first character decides: a blue accent after a red "e" is expected
                // in red, because both belong to the cluster that starts at the "e".
                EXPECT_EQ(runs.glyphs[i].color, styles[size_t(expected[i].cluster)].color) << "glyph " << i;
                // Advanced after the checks, so a glyph is compared with the sum of the advances
                // before it, starting from 0.
                pen += expected[i].xAdvance * scale;
            }
        }
    }
}

}  // namespace text_layout_fonts_test
}  // namespace zavra::text
