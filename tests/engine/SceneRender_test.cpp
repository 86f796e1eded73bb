// Scene rendering through the renderer as an application drives it: the
// engine pumps frames on a headless window, the application draws the
// background and a scene, and the frame read back is compared with colours
// worked out on the CPU and, for text, with an outside rendering of its
// glyphs.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/render/GLTestContext.h"
#include "SceneRenderFixture.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "foundation/EngineInitParams.h"
#include "foundation/JobSystem.h"
#include "foundation/platform/EventQueue.h"
#include "foundation/platform/RenderWindow.h"
#include "platform/linux/HeadlessWindow.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/FrameStats.h"
#include "render/backend/GLHeaders.h"
#include "render/scene/ImageEntityLocal.h"
#include "render/Renderer.h"
#include "render/scene/SWFEntity.h"
#include "render/scene/SceneLocal.h"
#include "render/shapes/Shape2D.h"
#include "entities/TextEntityLocal.h"
#include "render/scene/ViewDef.h"
#include "tests/foundation/TestFolder.h"
#include "tests/render/image/ImageSystemSupport.h"

namespace zavra::render::test {
namespace scene_render_test {

CanvasEntityLocal* AddRectangle(SceneLocal& scene, const FillStyle& fill, double x0, double y0, double x1, double y1,
                                uint64_t depth) {
    auto* canvas = static_cast<CanvasEntityLocal*>(scene.CreateCanvasEntity());
    std::shared_ptr<Shape2D> shape = canvas->CreateShape();
    shape->BeginFill(fill);
    shape->AddRectangle(0, 0, x1 - x0, y1 - y0);
    shape->BeginPath();
    canvas->SetPosition(x0, y0, 0);
    canvas->SetDepth(depth);
    return canvas;
}

ImageEntityLocal* AddImage(SceneLocal& scene, const std::string& file, float x0, float y0, float x1, float y1,
                           uint64_t depth, const EntityRenderOptions& options) {
    auto* image = static_cast<ImageEntityLocal*>(scene.CreateImageEntity(Path(file)));
    image->SetSize(x1 - x0, y1 - y0);
    image->SetPosition((x0 + x1) / 2, (y0 + y1) / 2, 0);
    image->SetDepth(depth);
    image->SetRenderOptions(options);
    return image;
}

// A frame wide enough for the shapes and pictures on the left and a line of
// text on the right.
class GoldenFrameTest : public SceneRenderTest {
protected:
    GoldenFrameTest() {
        frameWidth = 160;
        frameHeight = 96;
    }
};

TEST_F(GoldenFrameTest, EngineDrivenFrameMatchesTheReferences) {
    const std::string cyanFile = Picture("cyan.png", "-size 16x16 xc:cyan");
    const std::string magentaFile = Picture("magenta.png", "-size 16x16 xc:magenta");
    const Color background(0.1f, 0.2f, 0.3f, 1.0f);
    // White text centred on a blue rectangle: the red channel there is the
    // text's coverage alone.
    const std::string line = "R g &";
    const int textX0 = 68, textY0 = 24, textX1 = 156, textY1 = 72;
    const Vector2<double> textOrigin{(textX0 + textX1) / 2.0, (textY0 + textY1) / 2.0};
    TextEntityLocal* text = nullptr;

    app.onReady = [&] {
        UseDejaVuSans();
        // A scene of the renderer, so that its image entities find the
        // renderer's image manager.
        scene = Renderer::Get()->CreateScene();
        auto& local = static_cast<SceneLocal&>(*scene);
        // Made in an order other than their depth: A is visited before C but
        // C (depth 5) is drawn first, so A covers it where they meet.
        AddRectangle(local, FillStyle(Color(1, 0, 0, 1)), 4, 4, 28, 28, 10);                    // A
        AddRectangle(local, FillStyle(Color(0, 1, 0, 1)), 20, 20, 44, 44, 5)->SetAlpha(0.5f);  // C
        AddRectangle(local, FillStyle::TwoColorHorizontal(Color(0, 0, 0, 1), Color(1, 1, 1, 1)), 36, 4, 60, 28, 20);
        // M writes 1 into the stencil and shows cyan; P shows magenta only
        // where the stencil holds 1.
        AddImage(local, cyanFile, 4, 36, 28, 60, 30, {0, 0, 1, false});
        AddImage(local, magentaFile, 0, 44, 40, 64, 40, {1, 1, 0, false});
        // Made before its rectangle, drawn after it for its depth; both come
        // after the masked picture P, whose stencil test they must not keep.
        text = static_cast<TextEntityLocal*>(local.CreateTextEntity());
        text->SetDepth(50);
        ShowText(*text, line, 24, textOrigin, 1.0);
        AddRectangle(local, FillStyle(Color(0, 0, 1, 1)), textX0, textY0, textX1, textY1, 45);
    };
    app.onRender = [&](Renderer& renderer) {
        renderer.DrawFill(FillStyle(background), 0, 0, float(frameWidth), float(frameHeight));
        if (scene) renderer.RenderScene(scene, view);
    };
    Start();
    ASSERT_TRUE(PumpUntil([&] {
        const FrameStats* stats = GetStats();
        return scene && stats->visibleImages == 2 && stats->IsComplete() && stats->missingTileTextures == 0 &&
               stats->bitmapGlyphs > 0;
    })) << "the pictures or the glyphs never became ready";
    // One more frame with everything in place.
    ASSERT_TRUE(GetEngine().Update());
    const std::vector<RGBA> pixels = ReadFrame();
    const FrameStats& stats = *GetStats();

    const RGBA bg = Premultiplied(0.1, 0.2, 0.3, 1);
    const auto over = [](const RGBA& top, double alpha, const RGBA& under) {
        // Premultiplied "over" of a straight colour at alpha.
        return RGBA{int(std::lround(top.r * alpha + under.r * (1 - alpha))),
                    int(std::lround(top.g * alpha + under.g * (1 - alpha))),
                    int(std::lround(top.b * alpha + under.b * (1 - alpha))), 255};
    };
    const RGBA green{0, 255, 0, 255};
    const auto grey = [](int x) {
        const double t = (x + 0.5 - 36) / 24;
        return Premultiplied(t, t, t, 1);
    };
    struct Expect {
        const char* what;
        int x, y;
        RGBA colour;
    };
    const Expect expects[] = {
        {"background", 1, 1, bg},
        {"background between the shapes", 32, 2, bg},
        {"background right of the text's rectangle", 158, 48, bg},
        {"background below the text's rectangle", 112, 80, bg},
        {"red square", 8, 8, Premultiplied(1, 0, 0, 1)},
        {"red over the green of lower depth", 24, 24, Premultiplied(1, 0, 0, 1)},
        {"half green over the background", 40, 40, over(green, 0.5, bg)},
        {"half green below the red", 24, 32, over(green, 0.5, bg)},
        {"gradient start", 36, 10, grey(36)},
        {"gradient middle", 47, 20, grey(47)},
        {"gradient end", 59, 27, grey(59)},
        {"masking image above the masked one", 10, 38, Premultiplied(0, 1, 1, 1)},
        {"masked image inside the mask", 10, 50, Premultiplied(1, 0, 1, 1)},
        {"masked image inside the mask, far corner", 27, 59, Premultiplied(1, 0, 1, 1)},
        {"masked image outside the mask", 34, 56, bg},
        {"masked image left of the mask", 2, 50, bg},
        {"text's rectangle, top left", textX0, textY0, Premultiplied(0, 0, 1, 1)},
        {"text's rectangle, bottom right", textX1 - 1, textY1 - 1, Premultiplied(0, 0, 1, 1)},
    };
    for (const Expect& e : expects) {
        const RGBA got = pixels[size_t(e.y * frameWidth + e.x)];
        EXPECT_LE(MaxDifference(got, e.colour), 3) << e.what << ": " << got << " expected " << e.colour;
    }
    // Where the text has no ink its rectangle stays blue, and white ink over
    // blue moves red and green alike.
    int notBlue = 0;
    for (int y = textY0; y < textY1; ++y) {
        for (int x = textX0; x < textX1; ++x) {
            const RGBA& p = pixels[size_t(y * frameWidth + x)];
            if (std::abs(p.r - p.g) > 3 || p.b < 252 || p.a != 255) ++notBlue;
        }
    }
    EXPECT_EQ(notBlue, 0) << "pixels of the text's rectangle that are not white over blue";
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->IsVectorMode());
    EXPECT_EQ(text->GetAtlasLevel(), 2) << "24 pixels per em: one texel per pixel";
    const int inked = ExpectGlyphsMatch(*text, RedCoverage(pixels, frameWidth, textX0, textY0, textX1, textY1),
                                        textOrigin, 1.0, line, 24);
    EXPECT_EQ(inked, 3);

    // Counters of the last frame.
    // The four rectangles, two pictures and the text; nothing is culled.
    EXPECT_EQ(stats.visibleEntities, 7u);
    EXPECT_EQ(stats.visibleCanvas, 4u);
    EXPECT_EQ(stats.entityShapes, 4u) << "one shape per rectangle";
    EXPECT_EQ(stats.visibleImages, 2u);
    EXPECT_EQ(stats.imageTiles, 2u) << "a 16 x 16 picture is one tile";
    EXPECT_EQ(stats.visibleTexts, 1u);
    // Three glyphs of one size share one atlas texture: one batch.
    EXPECT_EQ(stats.bitmapGlyphs, 1u);
    EXPECT_EQ(stats.vectorGlyphs, 0u) << "atlas mode, and plain text has no underline or box";
    EXPECT_EQ(stats.culledByTree + stats.culledBySize + stats.culledByAlpha, 0u);
    const BackendCounters& counters = Renderer::GetBackend()->GetCounters();
    // Background, the mask pass, C and A with the text's rectangle (solid
    // fills of one state, the rectangle overlapping nothing drawn between:
    // one merged draw), the gradient, two pictures and the text's one batch.
    EXPECT_EQ(counters.drawElements, 7);
    // In drawing order: the background's state (blending off), the mask
    // pass, the entities' state from C up to the masking picture M, the
    // stencil test of the masked picture P, and the entities' state again
    // for the text's rectangle, which the text shares.
    EXPECT_EQ(counters.stateChanges, 5);
}

TEST_F(SceneRenderTest, CullingDrawsOnlyWhatTheViewShows) {
    struct Case {
        const char* what;
        bool disableViewCulling;
        uint32_t visible, culledByTree, culledBySize, culledByAlpha;
    };
    // An entity inside the view, one far outside it, a zero alpha one, a
    // hidden one, and one too small to cover two pixels.
    const Case cases[] = {
        {"culled", false, 1, 1, 1, 2},
        {"culling off draws everything", true, 5, 0, 0, 0},
    };
    std::vector<Entity*> entities;
    app.onReady = [&] {
        scene = Renderer::Get()->CreateScene();
        auto& local = static_cast<SceneLocal&>(*scene);
        const FillStyle red(Color(1, 0, 0, 1));
        entities = {AddRectangle(local, red, 4, 4, 20, 20, 1), AddRectangle(local, red, 500, 500, 520, 520, 1),
                    AddRectangle(local, red, 30, 30, 40, 40, 1), AddRectangle(local, red, 40, 4, 50, 14, 1),
                    AddRectangle(local, red, 50, 50, 50.5, 50.5, 1)};
        entities[2]->SetAlpha(0.0f);
        entities[3]->SetHidden(true);
    };
    bool cullingOff = false;
    app.onRender = [&](Renderer& renderer) {
        renderer.disableViewCulling = cullingOff;
        if (scene) renderer.RenderScene(scene, view);
    };
    Start();
    ASSERT_TRUE(PumpUntil([&] { return scene != nullptr; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cullingOff = c.disableViewCulling;
        ASSERT_TRUE(GetEngine().Update());
        const FrameStats& stats = *GetStats();
        EXPECT_EQ(stats.visibleCanvas, c.visible);
        EXPECT_EQ(stats.culledByTree, c.culledByTree);
        EXPECT_EQ(stats.culledBySize, c.culledBySize);
        EXPECT_EQ(stats.culledByAlpha, c.culledByAlpha);
    }
}

// Format and pixels of a picture file as Pillow reads them (straight RGBA):
// "PNG 255 0 0 255 ..." for the points asked.
std::string PillowPixels(const std::string& file, const std::vector<std::pair<int, int>>& points) {
    std::ostringstream script;
    script << "from PIL import Image\nim = Image.open('" << file << "')\nout = [im.format]\nim = im.convert('RGBA')\n";
    for (const auto& [x, y] : points) script << "out += [str(v) for v in im.getpixel((" << x << ", " << y << "))]\n";
    script << "print(' '.join(out))\n";
    const std::string command = "/usr/bin/python3 -c \"" + script.str() + "\" 2>&1";
    std::string result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) result += buffer;
        pclose(pipe);
    }
    while (!result.empty() && result.back() == '\n') result.pop_back();
    return result;
}

// A request for the entities through a 256-unit pixel-space view.
RenderToTextureRequest Request(std::vector<Entity*> entities, const std::string& output, std::vector<int>& results) {
    RenderToTextureRequest request;
    request.entities = std::move(entities);
    request.view.projection.SetOrtho(0, kRenderToTextureSize, kRenderToTextureSize, 0, -1, 1);
    request.output = Path(output);
    request.onDone = [&results](bool written) { results.push_back(written ? 1 : 0); };
    return request;
}

TEST_F(SceneRenderTest, RenderToTextureWritesThePictureOfItsEntities) {
    CanvasEntityLocal* square = nullptr;
    app.onReady = [&] {
        scene = Renderer::Get()->CreateScene();
        // The top-left quarter of the picture, at an alpha the picture ignores.
        square = AddRectangle(static_cast<SceneLocal&>(*scene), FillStyle(Color(1, 0, 0, 1)), 0, 0, 128, 128, 1);
        square->SetAlpha(0.3f);
    };
    app.onRender = [&](Renderer& renderer) {
        if (scene) renderer.RenderScene(scene, view);
    };
    Start();
    ASSERT_TRUE(PumpUntil([&] { return scene != nullptr; }));
    Renderer& renderer = *Renderer::Get();
    // The square's outline is built by a job; a request waits for it.
    ASSERT_TRUE(PumpUntil([&] { return renderer.GetStats()->IsIdle(); }));

    std::vector<int> results;
    const std::string file = folder / "square.png";
    renderer.QueueRenderToTexture(Request({square}, file, results));
    EXPECT_EQ(renderer.GetPendingRenderToTextureCount(), 1u) << "nothing is drawn when queued";
    ASSERT_TRUE(GetEngine().Update());
    EXPECT_EQ(renderer.GetPendingRenderToTextureCount(), 0u) << "drawn at the start of the next frame";
    ASSERT_TRUE(PumpUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<int>{1});
    EXPECT_EQ(renderer.GetInFlightRenderToTextureCount(), 0u);
    EXPECT_EQ(square->GetAlpha(), 0.3f) << "the entity's alpha is put back";
    EXPECT_EQ(PillowPixels(file, {{64, 64}, {200, 64}, {64, 200}, {127, 127}}),
              "PNG 255 0 0 255 0 0 0 0 0 0 0 0 255 0 0 255");
}

TEST_F(SceneRenderTest, RequestsThatCannotBeDrawnDoNotBlockTheQueue) {
    CanvasEntityLocal* square = nullptr;
    CanvasEntityLocal* doomed = nullptr;
    Entity* movie = nullptr;
    app.onReady = [&] {
        scene = Renderer::Get()->CreateScene();
        auto& local = static_cast<SceneLocal&>(*scene);
        square = AddRectangle(local, FillStyle(Color(0, 0, 1, 1)), 0, 0, 256, 256, 1);
        doomed = AddRectangle(local, FillStyle(Color(0, 1, 0, 1)), 0, 0, 256, 256, 1);
        movie = static_cast<Entity*>(local.CreateSWFEntity());
    };
    app.onRender = [&](Renderer& renderer) {
        if (scene) renderer.RenderScene(scene, view);
    };
    Start();
    ASSERT_TRUE(PumpUntil([&] { return scene != nullptr; }));
    Renderer& renderer = *Renderer::Get();
    ASSERT_EQ(movie->GetKind(), EntityKind::SWF);

    std::vector<int> gone, unsupported, good, cancelled;
    renderer.QueueRenderToTexture(Request({square, doomed}, folder / "gone.png", gone));
    renderer.QueueRenderToTexture(Request({movie}, folder / "movie.png", unsupported));
    const RenderToTextureHandle dropped = renderer.QueueRenderToTexture(Request({square}, folder / "x.png", cancelled));
    renderer.QueueRenderToTexture(Request({square}, folder / "good.png", good));
    static_cast<SceneLocal&>(*scene).DestroyEntity(doomed);
    renderer.CancelRenderToTexture(dropped);
    renderer.CancelRenderToTexture(dropped);  // twice: nothing

    ASSERT_TRUE(PumpUntil([&] { return !good.empty(); }));
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(GetEngine().Update());
    EXPECT_EQ(gone, std::vector<int>{0}) << "an entity destroyed first drops the request";
    EXPECT_EQ(unsupported, std::vector<int>{0}) << "an unsupported entity drops the request";
    EXPECT_TRUE(cancelled.empty()) << "a cancelled request never calls back";
    EXPECT_EQ(good, std::vector<int>{1});
    EXPECT_FALSE(std::filesystem::exists(folder / "gone.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "x.png"));
    EXPECT_EQ(PillowPixels(folder / "good.png", {{10, 10}}), "PNG 0 0 255 255");
}

TEST_F(SceneRenderTest, ScreenshotsAreJpegOnlyForTheLowerCaseExtension) {
    app.onRender = [&](Renderer& renderer) {
        renderer.DrawFill(FillStyle(Color(1, 0, 0, 1)), 0, 0, kFrame, kFrame / 2);
        renderer.DrawFill(FillStyle(Color(0, 0, 1, 1)), 0, kFrame / 2, kFrame, kFrame / 2);
    };
    Start();
    ASSERT_TRUE(GetEngine().Update());
    struct Case {
        const char* name;
        const char* format;
    };
    const Case cases[] = {{"shot.jpg", "JPEG"}, {"shot.JPG", "PNG"}, {"shot.png", "PNG"}, {"shot", "PNG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder / c.name;
        // The lower half of the window, origin bottom left: the blue band.
        ASSERT_TRUE(Renderer::Get()->SaveScreenshot(Path(file), Viewport{0, 0, kFrame, kFrame / 2}));
        std::istringstream values(PillowPixels(file, {{5, 5}}));
        std::string format;
        int r = -1, g = -1, b = -1, a = -1;
        values >> format >> r >> g >> b >> a;
        EXPECT_EQ(format, c.format);
        EXPECT_LE(std::abs(r - 0) + std::abs(g - 0) + std::abs(b - 255), 6);
        EXPECT_EQ(a, 255);
    }
    std::vector<uint8_t> bgra(4 * 2 * 2);
    Renderer::Get()->ReadPixels(Viewport{0, kFrame - 2, 2, 2}, bgra.data());
    EXPECT_EQ((std::vector<int>{bgra[0], bgra[1], bgra[2], bgra[3]}), (std::vector<int>{0, 0, 255, 255}))
        << "the top rows are red, read as B, G, R, A";
}

TEST_F(SceneRenderTest, FsaaDrawsALargerFrameAndAveragesItDown) {
    int fsaaWidth = 0, fsaaHeight = 0;
    bool fsaa = true;
    app.onReady = [&] {
        scene = Renderer::Get()->CreateScene();
        // Its left edge falls in the middle of pixel column 10.
        AddRectangle(static_cast<SceneLocal&>(*scene), FillStyle(Color(1, 0, 0, 1)), 10.5, 0, 40, 64, 1);
    };
    app.onRender = [&](Renderer& renderer) {
        if (fsaa) renderer.InitFSAARenderTarget(2);
        renderer.GetViewportSize(fsaaWidth, fsaaHeight);
        renderer.DrawFill(FillStyle(Color(0, 0, 0, 1)), 0, 0, float(fsaaWidth), float(fsaaHeight));
        view.viewport = {0, 0, fsaaWidth, fsaaHeight};
        if (scene) renderer.RenderScene(scene, view);
        if (fsaa) renderer.ResolveFSAARenderTarget(1.0f);
    };
    Start();
    ASSERT_TRUE(PumpUntil([&] { return scene != nullptr; }));
    ASSERT_TRUE(GetEngine().Update());
    EXPECT_EQ(fsaaWidth, 2 * kFrame);
    EXPECT_EQ(fsaaHeight, 2 * kFrame);
    int width = 0, height = 0;
    Renderer::Get()->GetViewportSize(width, height);
    EXPECT_EQ(width, kFrame) << "the resolve gives the window size back";
    EXPECT_EQ(height, kFrame);
    std::vector<RGBA> pixels = ReadFrame();
    EXPECT_LE(MaxDifference(pixels[size_t(20 * kFrame + 9)], RGBA{0, 0, 0, 255}), 3);
    EXPECT_LE(MaxDifference(pixels[size_t(20 * kFrame + 10)], RGBA{128, 0, 0, 255}), 3) << "half covered";
    EXPECT_LE(MaxDifference(pixels[size_t(20 * kFrame + 11)], RGBA{255, 0, 0, 255}), 3);

    // Without FSAA the half-covered column is all or nothing.
    fsaa = false;
    ASSERT_TRUE(GetEngine().Update());
    pixels = ReadFrame();
    const RGBA edge = pixels[size_t(20 * kFrame + 10)];
    EXPECT_TRUE(edge.r < 5 || edge.r > 250) << edge;
}

}  // namespace scene_render_test
}  // namespace zavra::render::test
