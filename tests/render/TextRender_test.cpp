// Text in frames the engine pumps on a headless window: each inked glyph of a
// line laid out in DejaVu Sans is compared with Pillow's rendering of the
// same character at the same pixel size (render_glyphs.py), placed at the
// same pen position. Per glyph the total coverage, its centroid and its ink
// box are compared, so that a glyph drawn from the wrong atlas cell, mirrored,
// shifted or scaled fails while the small differences between two
// rasterisers pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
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

const std::string kFontFolder = "/usr/share/fonts/truetype/dejavu/";
const std::string kFontFile = "DejaVuSans.ttf";
const FontFaceId kSans("DejaVu Sans", 0);

// Coverage 0..1 per pixel, rows top first.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<double> values;
    double At(int x, int y) const { return values[size_t(y * width + x)]; }
};

Coverage ReadPgm(const std::string& file)
{
    Coverage c;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> c.width >> c.height >> maximum;
    in.get();
    if (magic != "P5" || maximum != 255 || c.width <= 0 || c.height <= 0)
        return {};
    std::vector<char> bytes(size_t(c.width * c.height));
    in.read(bytes.data(), std::streamsize(bytes.size()));
    for (char b : bytes)
        c.values.push_back(double(uint8_t(b)) / 255.0);
    return c;
}

// Ink of one glyph within a window, relative to its pen position: total
// coverage, coverage-weighted centroid and the box of the pixels at least
// half covered (pixel edges).
struct Ink {
    double sum = 0, cx = 0, cy = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Ink MeasureInk(const Coverage& c, int wx0, int wy0, int wx1, int wy1, double penX, double penY)
{
    Ink ink;
    int bx0 = wx1, by0 = wy1, bx1 = wx0, by1 = wy0;
    for (int y = std::max(wy0, 0); y < std::min(wy1, c.height); ++y) {
        for (int x = std::max(wx0, 0); x < std::min(wx1, c.width); ++x) {
            const double v = c.At(x, y);
            ink.sum += v;
            ink.cx += v * (x + 0.5);
            ink.cy += v * (y + 0.5);
            if (v >= 0.5) {
                bx0 = std::min(bx0, x);
                by0 = std::min(by0, y);
                bx1 = std::max(bx1, x + 1);
                by1 = std::max(by1, y + 1);
            }
        }
    }
    if (ink.sum > 0) {
        ink.cx = ink.cx / ink.sum - penX;
        ink.cy = ink.cy / ink.sum - penY;
    }
    ink.x0 = bx0 - penX;
    ink.y0 = by0 - penY;
    ink.x1 = bx1 - penX;
    ink.y1 = by1 - penY;
    return ink;
}

double TotalCoverage(const Coverage& c)
{
    double sum = 0;
    for (double v : c.values)
        sum += v;
    return sum;
}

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
            FontManager& manager = Renderer::Get()->GetRendererFontManager().GetFontManager();
            manager.SetFontDirectory(kFontFolder);
            manager.SetFontSource(kFontFile, kSans, "");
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
        CharacterStyleContainer style;
        style.family = kSans.GetFamily();
        style.has[kStyleFamily] = true;
        style.size = fontSize;
        style.has[kStyleSize] = true;
        style.color = 0xFFFFFFFFu;
        style.has[kStyleColor] = true;
        text->SetPlainText(utf8, style, Text::kNoWidth);
        text->SetPositionScaleRotation({kCentreX, kCentreY}, {scale, scale}, 0);
    }

    Coverage FrameCoverage() const
    {
        Coverage c;
        c.width = frameWidth;
        c.height = frameHeight;
        for (const RGBA& p : ReadFrame())
            c.values.push_back(p.r / 255.0);
        return c;
    }

    // Pillow's glyph of each character at `pixels` pixels per em.
    std::vector<Coverage> OutsideGlyphs(const std::string& utf8, int pixels)
    {
        const std::string out = folder / ("oracle-" + std::to_string(++oracleRuns));
        std::filesystem::create_directories(out);
        const std::string script = std::string(ZAVRA_SOURCE_DIR) + "/tests/render/render_glyphs.py";
        const std::string command = std::string(zavra::test::kPython) + " " + zavra::test::Quote(script) + " " +
                                    zavra::test::Quote(kFontFolder + kFontFile) + " " + std::to_string(pixels) + " " +
                                    zavra::test::Quote(out) + " " + zavra::test::Quote(utf8);
        std::vector<Coverage> glyphs;
        if (zavra::test::Run(command) != 0) {
            ADD_FAILURE() << "render_glyphs.py failed";
            return glyphs;
        }
        for (size_t i = 0; i < utf8.size(); ++i)
            glyphs.push_back(ReadPgm(out + "/" + std::to_string(i) + ".pgm"));
        return glyphs;
    }

    // Compares every inked glyph of the frame with the outside rendering;
    // the text is ASCII, one glyph per character. Returns the number of
    // inked glyphs.
    int ExpectGlyphsMatch(const std::string& utf8, int pixels, double scale)
    {
        const std::vector<text::PlacedGlyph>& glyphs = text->GetLayout().runs.glyphs;
        EXPECT_EQ(glyphs.size(), utf8.size());
        const std::vector<Coverage> outside = OutsideGlyphs(utf8, pixels);
        if (glyphs.size() != utf8.size() || outside.size() != utf8.size())
            return 0;
        const Coverage frame = FrameCoverage();
        double inWindows = 0;
        int inked = 0;
        for (size_t i = 0; i < utf8.size(); ++i) {
            if (utf8[i] == ' ')
                continue;
            SCOPED_TRACE(std::string("glyph '") + utf8[i] + "'");
            const Coverage& o = outside[i];
            const Ink want = MeasureInk(o, 0, 0, o.width, o.height, pixels, 2 * pixels);
            EXPECT_GT(want.sum, 0);
            const double penX = kCentreX + scale * glyphs[i].x;
            const double penY = kCentreY + scale * glyphs[i].y;
            const int wx0 = int(std::floor(penX + want.x0)) - 3, wx1 = int(std::ceil(penX + want.x1)) + 3;
            const int wy0 = int(std::floor(penY + want.y0)) - 3, wy1 = int(std::ceil(penY + want.y1)) + 3;
            const Ink got = MeasureInk(frame, wx0, wy0, wx1, wy1, penX, penY);
            inWindows += got.sum;
            ++inked;
            EXPECT_NEAR(got.sum, want.sum, 0.06 * want.sum + 2) << "total coverage";
            EXPECT_NEAR(got.cx, want.cx, 0.6) << "centroid x from the pen";
            EXPECT_NEAR(got.cy, want.cy, 0.6) << "centroid y from the baseline";
            EXPECT_NEAR(got.x0, want.x0, 1.5) << "ink box left";
            EXPECT_NEAR(got.x1, want.x1, 1.5) << "ink box right";
            EXPECT_NEAR(got.y0, want.y0, 1.5) << "ink box top";
            EXPECT_NEAR(got.y1, want.y1, 1.5) << "ink box bottom";
        }
        EXPECT_NEAR(TotalCoverage(frame), inWindows, 1.0) << "no ink outside the glyphs";
        return inked;
    }

    TextEntityLocal* text = nullptr;
    int oracleRuns = 0;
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
