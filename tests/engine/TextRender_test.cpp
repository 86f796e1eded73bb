// Text in frames the engine pumps on a headless window: each inked glyph of a
// line laid out in DejaVu Sans is compared with an outside rendering of the
// same character (SceneRenderFixture.h), in atlas and in vector mode.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "SceneRenderFixture.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/FrameStats.h"
#include "render/scene/SceneLocal.h"
#include "render/shapes/Shape2D.h"
#include "render/glyphs/RendererFontManager.h"
#include "entities/TextEntityLocal.h"
#include "text/Text.h"
#include "text/UtfConversion.h"

namespace zavra::render::test {
namespace text_render_test {

class TextRenderTest : public SceneRenderTest {
protected:
    static constexpr double kCentreX = 128;
    static constexpr double kCentreY = 80;

    TextRenderTest()
    {
        frameWidth = 256;
        frameHeight = 160;
    }

    // Starts the engine with a scene holding one white text entity over a
    // blue canvas rectangle of lower depth, on black: the red channel of the
    // frame is the text's coverage, and only while the text is drawn above
    // the rectangle.
    void StartWithText()
    {
        app.onReady = [this] {
            UseDejaVuSans();
            scene = Renderer::Get()->CreateScene();
            auto* under = static_cast<CanvasEntityLocal*>(scene->CreateCanvasEntity());
            std::shared_ptr<Shape2D> box = under->CreateShape();
            box->BeginFill(FillStyle(Color(0, 0, 1, 1)));
            box->AddRectangle(8, 8, frameWidth - 8, frameHeight - 8);
            box->BeginPath();
            under->SetDepth(1);
            text = static_cast<TextEntityLocal*>(scene->CreateTextEntity());
            text->SetDepth(2);
        };
        DrawSceneOnBlack();
        Start();
        ASSERT_TRUE(PumpUntil([this] { return text != nullptr; }));
    }

    // Lays the text out in white and centres it in the frame at `scale`
    // pixels per unit.
    void Show(const std::string& utf8, float fontSize, double scale)
    {
        ShowText(*text, utf8, fontSize, {kCentreX, kCentreY}, scale);
    }

    Coverage FrameCoverage() const
    {
        return RedCoverage(ReadFrame(), frameWidth, 0, 0, frameWidth, frameHeight);
    }

    int ExpectGlyphsMatch(const std::string& utf8, int pixels, double scale)
    {
        return SceneRenderTest::ExpectGlyphsMatch(*text, FrameCoverage(), {kCentreX, kCentreY}, scale, utf8, pixels);
    }

    TextEntityLocal* text = nullptr;
};

TEST_F(TextRenderTest, GlyphsMatchAnOutsideRenderingInAtlasAndVectorMode)
{
    struct Case {
        const char* what;
        const char* text;
        float fontSize;
        double scale;
        bool vector;
        int level;  // atlas level when not vector
    };
    // Each case lays out new text, so a text entity that kept quads or
    // glyph shapes of the text before shows the wrong glyphs.
    const Case cases[] = {
        {"atlas level 2, one texel per pixel", "F g q", 24, 1.0, false, 2},
        {"atlas level 3 drawn at three quarters", "R & 7", 24, 1.5, false, 3},
        {"vector glyphs five times the atlas base size", "F q", 30, 4.0, true, 0},
        {"back to the atlas with other glyphs", "T y 5", 24, 1.0, false, 2},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithText());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show(c.text, c.fontSize, c.scale);
        ASSERT_TRUE(PumpUntil([&] {
            const FrameStats* stats = GetStats();
            return c.vector ? stats->vectorGlyphs > 0 && stats->IsComplete() : stats->bitmapGlyphs > 0;
        }));
        ASSERT_TRUE(GetEngine().Update());
        const int pixels = int(std::lround(c.fontSize * c.scale));
        const int inked = ExpectGlyphsMatch(c.text, pixels, c.scale);

        const FrameStats& stats = *GetStats();
        EXPECT_EQ(stats.visibleTexts, 1u);
        EXPECT_EQ(stats.visibleCanvas, 1u);
        EXPECT_EQ(text->IsVectorMode(), c.vector);
        if (c.vector) {
            EXPECT_EQ(stats.vectorGlyphs, uint32_t(inked)) << "one command per inked glyph";
            EXPECT_EQ(stats.bitmapGlyphs, 0u);
            EXPECT_EQ(stats.missingShapeLevels, 0u);
        } else {
            EXPECT_EQ(text->GetAtlasLevel(), c.level);
            EXPECT_EQ(stats.bitmapGlyphs, 1u) << "one batch for the level texture";
            EXPECT_EQ(stats.vectorGlyphs, 0u);
        }
    }
}

// Colour of a pixel in 0..1 channels, and `color` drawn over it at `alpha`
// (straight colours; the programs blend premultiplied output).
struct Rgb {
    double r = 0, g = 0, b = 0;
};

Rgb Over(const Rgb& under, const Color& color, double alpha)
{
    const double a = color.a * alpha;
    return {color.r * a + under.r * (1 - a), color.g * a + under.g * (1 - a), color.b * a + under.b * (1 - a)};
}

TEST_F(TextRenderTest, DecorationsAndGlyphColoursAreDrawnWhereTheRecordPutsThem)
{
    // One record, shown centred at one pixel per unit: a box with a margin
    // of 10 around a 200 x 120 text, a red bullet, a magenta underline and an
    // orange H, whose glyph scale picks the atlas or vector glyphs. The box
    // comes with the record or is set afterwards; each case changes its
    // colour, so decorations kept from the case before show.
    const Color green(0, 1, 0, 1), teal(0, 1, 0.5f, 1), red(1, 0, 0, 1), magenta(1, 0, 1, 1),
        orange(1, 128 / 255.0f, 0, 1);
    const Rgb blue{0, 0, 1};
    struct Case {
        const char* what;
        float glyphScale;
        float alpha;
        bool vector;
        Color background;
        bool setAfterwards;
    };
    const Case cases[] = {
        {"atlas glyph", 1.0f, 1.0f, false, green, false},
        {"vector glyph", 5.0f, 1.0f, true, teal, false},
        {"atlas glyph at half alpha, box set afterwards", 1.0f, 0.5f, false, green, true},
        {"vector glyph at half alpha, box set afterwards", 5.0f, 0.5f, true, teal, true},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithText());
    const std::vector<ShapedGlyph> shaped =
        Renderer::Get()->GetRendererFontManager().GetFontManager().Shape(kSans, U"H");
    ASSERT_EQ(shaped.size(), 1u);
    const int h = shaped.front().glyph;
    const Vector2<double> pen{kCentreX, kCentreY + 40};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextEntity::Layout layout;
        layout.runs.faces = {kSans};
        layout.runs.glyphs = {{0, 40, h, 0xFF8000FFu, 0, c.glyphScale}};
        layout.runs.bullets = {{-90, -50, 6, 0xFF0000FFu}};
        text::TextDecoration underline;
        underline.x = -90;
        underline.y = 50;
        underline.width = 60;
        underline.thickness = 4;
        underline.color = 0xFF00FFFFu;
        layout.runs.decorations = {underline};
        layout.width = 200;
        layout.height = 120;
        if (c.setAfterwards) {
            text->SetTextLayout(layout);
            ASSERT_TRUE(GetEngine().Update());
            text->SetBackground(c.background, {10, 10});
        } else {
            layout.background = c.background;
            layout.margin = {10, 10};
            text->SetTextLayout(layout);
        }
        text->SetPositionScaleRotation({kCentreX, kCentreY}, {1, 1}, 0);
        text->SetAlpha(c.alpha);
        ASSERT_TRUE(PumpUntil([&] {
            const FrameStats* stats = GetStats();
            return stats->IsComplete() && (c.vector ? stats->vectorGlyphs == 4 : stats->bitmapGlyphs == 1);
        }));
        ASSERT_TRUE(GetEngine().Update());
        ASSERT_EQ(text->IsVectorMode(), c.vector);
        const FrameStats& stats = *GetStats();
        EXPECT_EQ(stats.vectorGlyphs, c.vector ? 4u : 3u) << "three decorations, and the glyph in vector mode";
        EXPECT_EQ(stats.bitmapGlyphs, c.vector ? 0u : 1u);

        const std::vector<RGBA> frame = ReadFrame();
        const auto at = [&](int x, int y) { return frame[size_t(y * frameWidth + x)]; };
        const Rgb box = Over(blue, c.background, c.alpha);
        struct Probe {
            const char* what;
            int x, y;
            Rgb want;
        };
        // The box spans pixels 18..237 x 10..149, the bullet's centre is
        // (38, 30), the underline covers rows 126..129 from x 38 to 97.
        const Probe probes[] = {
            {"box, left edge", 19, 80, box},
            {"left of the box: the margin ends there", 16, 80, blue},
            {"box, right edge", 236, 80, box},
            {"right of the box", 239, 80, blue},
            {"box, top edge", 128, 11, box},
            {"above the box", 128, 8, blue},
            {"box, bottom edge", 60, 148, box},
            {"below the box", 60, 151, blue},
            {"bullet centre", 38, 30, Over(box, red, c.alpha)},
            {"bullet, inside its radius", 38 + 4, 30, Over(box, red, c.alpha)},
            {"beside the bullet", 38 + 8, 30, box},
            {"above the bullet", 38, 30 - 8, box},
            {"underline, top row", 68, 126, Over(box, magenta, c.alpha)},
            {"underline, bottom row", 68, 129, Over(box, magenta, c.alpha)},
            {"above the underline", 68, 124, box},
            {"below the underline", 68, 131, box},
            {"left of the underline", 36, 128, box},
            {"right of the underline", 99, 128, box},
        };
        for (const Probe& p : probes) {
            SCOPED_TRACE(p.what);
            const RGBA got = at(p.x, p.y);
            EXPECT_NEAR(got.r, p.want.r * 255, 3);
            EXPECT_NEAR(got.g, p.want.g * 255, 3);
            EXPECT_NEAR(got.b, p.want.b * 255, 3);
        }

        // The H lies right of its pen and above its baseline, within 0.8 em:
        // its fully covered pixels show the glyph's colour over the box.
        const double em = 24.0 * c.glyphScale;
        const Rgb ink = Over(box, orange, c.alpha);
        int full = 0, offColour = 0;
        for (int y = int(pen.y - 0.8 * em); y < int(pen.y); ++y) {
            for (int x = int(pen.x); x < int(pen.x + 0.8 * em); ++x) {
                const RGBA got = at(x, y);
                if (got.r < ink.r * 255 - 2)
                    continue;
                ++full;
                if (std::abs(got.g - ink.g * 255) > 3 || std::abs(got.b - ink.b * 255) > 3)
                    ++offColour;
            }
        }
        EXPECT_GT(full, c.vector ? 500 : 20) << "fully covered pixels of the H";
        EXPECT_EQ(offColour, 0) << "fully covered pixels of the H in another colour";
    }
}

TEST_F(TextRenderTest, QuadsSmallerThanAPixelAreSkipped)
{
    // Long enough that the entity itself is not culled for its size.
    const std::string kLongLine = "F g q F g q F g q F g q F g q F g q F g q F g q";
    ASSERT_NO_FATAL_FAILURE(StartWithText());
    Show(kLongLine, 24, 0.04);
    ASSERT_TRUE(PumpUntil([] { return GetStats()->visibleTexts > 0; }));
    ASSERT_EQ(text->GetAtlasLevel(), 0);
    ASSERT_EQ(text->GetAtlasBatches(0).size(), 1u);
    const TextEntityLocal::AtlasBatch& batch = text->GetAtlasBatches(0)[0];
    // The glyphs are taller than wide, so the widest stays below a pixel in
    // both cases: one direction of a pixel or more is enough to be drawn.
    ASSERT_GT(batch.maxGlyphWidth, 0);
    ASSERT_LT(batch.maxGlyphWidth / batch.maxGlyphHeight, 0.9);
    const double tallest = batch.maxGlyphHeight;

    struct Case {
        const char* what;
        double pixelsOfTheTallestGlyph;
        bool drawn;
    };
    const Case cases[] = {
        {"tallest glyph 0.9 pixels", 0.9, false},
        {"tallest glyph 1.1 pixels", 1.1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double scale = c.pixelsOfTheTallestGlyph / tallest;
        text->SetPositionScaleRotation({kCentreX, kCentreY}, {scale, scale}, 0);
        ASSERT_TRUE(GetEngine().Update());
        ASSERT_EQ(text->GetAtlasLevel(), 0);
        EXPECT_EQ(GetStats()->bitmapGlyphs, c.drawn ? 1u : 0u);
        EXPECT_EQ(GetStats()->visibleTexts, 1u);
        const double ink = TotalCoverage(FrameCoverage());
        if (c.drawn)
            EXPECT_GT(ink, 0.0);
        else
            EXPECT_EQ(ink, 0.0);
    }
}

// Text of more than 5,000 distinct glyphs of DejaVu Sans (Latin, Greek,
// Cyrillic, Armenian, Georgian, symbols...) at the largest atlas level fills
// many atlas pages. Viewed piece by piece at 96 pixels per em, every piece
// drawn from the atlas holds the ink of the same piece drawn from the vector
// glyph outlines (at a scale one part in 10^5 larger, which switches the text
// to vector glyphs); and after every piece was shown, the first one is drawn
// again from the same batches, pixel for pixel.
class ManyGlyphsRenderTest : public SceneRenderTest {
protected:
    static constexpr int kSide = 1024;
    static constexpr double kAtlasScale = 4.0;  // the largest atlas level, one texel per pixel
    static constexpr double kVectorScale = 4.0 * (1 + 1e-5);
    static constexpr int kBlock = 32;  // pixels per side of a compared block

    ManyGlyphsRenderTest()
    {
        frameWidth = kSide;
        frameHeight = kSide;
    }

    // Characters of more than 5,000 distinct glyphs of the font, by its own
    // character map.
    static std::string DistinctGlyphText()
    {
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        std::u32string chars;
        if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, (kFontFolder + kFontFile).c_str(), 0, &face) == 0) {
            std::set<FT_UInt> distinct;
            for (char32_t c = 0x21; c < 0x30000 && distinct.size() < 5200; ++c) {
                const FT_UInt glyph = FT_Get_Char_Index(face, c);
                if (glyph != 0 && distinct.insert(glyph).second)
                    chars += c;
            }
            FT_Done_Face(face);
        }
        if (library)
            FT_Done_FreeType(library);
        return Utf32ToUtf8(chars);
    }

    // The red channel summed over kBlock x kBlock blocks of the frame.
    std::vector<double> BlockCoverage() const
    {
        const std::vector<RGBA> frame = ReadFrame();
        const int blocks = kSide / kBlock;
        std::vector<double> sums(size_t(blocks * blocks), 0.0);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                sums[size_t((y / kBlock) * blocks + x / kBlock)] += frame[size_t(y * kSide + x)].r / 255.0;
        return sums;
    }

    // Shows the piece of the text whose top left corner is at (x, y) pixels
    // of the text at 96 pixels per em, from the atlas or from the outlines,
    // and waits until the frame shows it completely.
    bool ShowPiece(double x, double y, bool vector)
    {
        const double scale = vector ? kVectorScale : kAtlasScale;
        text->SetPositionScaleRotation({-x * scale / kAtlasScale, -y * scale / kAtlasScale}, {scale, scale}, 0);
        return PumpUntil([&] {
            const FrameStats* stats = GetStats();
            if (!stats->IsComplete())
                return false;
            return vector ? stats->vectorGlyphs > 0 && text->IsVectorMode() : stats->bitmapGlyphs > 0;
        }) && GetEngine().Update();
    }

    std::set<uint64_t> BatchTextures()
    {
        std::set<uint64_t> ids;
        for (const TextEntityLocal::AtlasBatch& batch : text->GetAtlasBatches(4))
            ids.insert(batch.textureId);
        return ids;
    }

    TextEntityLocal* text = nullptr;
};

TEST_F(ManyGlyphsRenderTest, FiveThousandDistinctGlyphsDrawCompletelyFromTheAtlasFrameAfterFrame)
{
    const std::string utf8 = DistinctGlyphText();
    app.onReady = [this] {
        UseDejaVuSans();
        scene = Renderer::Get()->CreateScene();
        text = static_cast<TextEntityLocal*>(scene->CreateTextEntity());
    };
    DrawSceneOnBlack();
    Start();
    ASSERT_TRUE(PumpUntil([this] { return text != nullptr; }));

    CharacterStyleContainer style;
    style.family = kSans.GetFamily();
    style.has[kStyleFamily] = true;
    style.size = 24;
    style.has[kStyleSize] = true;
    style.color = 0xFFFFFFFFu;
    style.has[kStyleColor] = true;
    // Lines 1,000 units long: 4,000 pixels at the atlas scale.
    text->SetPlainText(utf8, style, 1000);
    std::set<std::pair<int, int>> distinct;
    for (const text::PlacedGlyph& g : text->GetLayout().runs.glyphs)
        distinct.insert({g.face, g.glyph});
    ASSERT_GE(distinct.size(), 5000u);
    const BoundingBox<float> bounds = text->GetLocalBounds();
    const double width = (bounds.max.x - bounds.min.x) * kAtlasScale;
    const double height = (bounds.max.y - bounds.min.y) * kAtlasScale;

    std::set<uint64_t> textures;
    std::vector<double> firstPiece;
    double inked = 0;
    int pieces = 0;
    for (double y = bounds.min.y * kAtlasScale; y < bounds.min.y * kAtlasScale + height; y += kSide) {
        for (double x = bounds.min.x * kAtlasScale; x < bounds.min.x * kAtlasScale + width; x += kSide) {
            SCOPED_TRACE(::testing::Message() << "piece at " << x << ", " << y);
            ASSERT_TRUE(ShowPiece(x, y, false));
            ASSERT_EQ(text->GetAtlasLevel(), 4);
            const std::vector<double> atlas = BlockCoverage();
            if (textures.empty()) {
                textures = BatchTextures();
                firstPiece = atlas;
            }
            EXPECT_EQ(BatchTextures(), textures) << "the batches stay on their pages";
            ASSERT_TRUE(ShowPiece(x, y, true));
            const std::vector<double> outlines = BlockCoverage();
            // A glyph left out of the atlas leaves its blocks dark. The
            // outlines are drawn without antialiasing, so hairlines differ by
            // a few dozen pixels of ink either way.
            int differing = 0;
            size_t first = 0;
            for (size_t b = 0; b < atlas.size(); ++b) {
                if (std::fabs(atlas[b] - outlines[b]) > 0.25 * std::max(atlas[b], outlines[b]) + 24 && differing++ == 0)
                    first = b;
                inked += outlines[b];
            }
            EXPECT_EQ(differing, 0) << "first at block " << first << ": atlas " << atlas[first] << ", outlines "
                                    << outlines[first];
            ++pieces;
        }
    }
    EXPECT_GT(Renderer::Get()->GetRendererFontManager().GetAtlas().GetPageCount(4), 1u);
    EXPECT_GT(inked, 5000.0 * 500) << "the pieces held the text";

    ASSERT_TRUE(ShowPiece(bounds.min.x * kAtlasScale, bounds.min.y * kAtlasScale, false));
    EXPECT_EQ(BlockCoverage(), firstPiece) << "after " << pieces << " pieces";
    EXPECT_EQ(BatchTextures(), textures);
}

}  // namespace text_render_test
}  // namespace zavra::render::test
