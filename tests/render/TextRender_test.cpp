// Text in frames the engine pumps on a headless window: each inked glyph of a
// line laid out in DejaVu Sans is compared with an outside rendering of the
// same character (SceneRenderFixture.h), in atlas and in vector mode.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SceneRenderFixture.h"
#include "render/CanvasEntityLocal.h"
#include "render/FrameStats.h"
#include "render/SceneLocal.h"
#include "render/Shape2D.h"
#include "render/TextEntityLocal.h"
#include "text/Text.h"

namespace zavra::render::test {
namespace {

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
        app.onRender = [this](Renderer& renderer) {
            renderer.DrawFill(FillStyle(Color(0, 0, 0, 1)), 0, 0, float(frameWidth), float(frameHeight));
            if (scene)
                renderer.RenderScene(scene, view);
        };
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

}  // namespace
}  // namespace zavra::render::test
