// A stroked shape too costly to tessellate at full detail, drawn by the
// renderer: its fill is redrawn as bands, and its stroke must follow the
// shape's own outline, never the bands' (whose seams would cross the whole
// fill). Run with ZAVRA_WRITE_STROKE_SHOT set to a folder to keep the shot
// ("reduced-detail-stroke.png") for a look.

#include "render/Renderer.h"

#include "tests/foundation/MessageCapture.h"
#include "tests/render/GLTestContext.h"

#include "foundation/JobSystem.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"
#include "render/shapes/Shape2D.h"

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace zavra::render::test {
namespace reduced_detail_stroke_test {

constexpr int32_t kShot = 256;

class ReducedDetailStrokeTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(ResizeSharedTarget(kShot, kShot));
        GetJobSystem().Start();
        render::Init();
        renderer = Renderer::Get();
        renderer->Init();
    }
    void TearDown() override {
        if (renderer) renderer->Unload();
        render::Shutdown();
        GetJobSystem().Stop();
        ResizeSharedTarget(kTargetSize, kTargetSize);
        GLTest::TearDown();
    }

    // Frames until every wanted level has arrived (or half a minute: the
    // reduced levels take seconds on a busy machine); the last one's pixels.
    std::vector<RGBA> Settled(const std::shared_ptr<Scene>& scene) {
        ViewDef view;
        view.viewport = {0, 0, kShot, kShot};
        view.projection.SetOrtho(0, kShot, kShot, 0, -1, 1);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<RGBA> pixels;
        do {
            renderer->BeginFrame(kShot, kShot);
            renderer->RenderScene(scene, view);
            pixels = ReadTarget(kShot, kShot);
            renderer->EndFrame();
        } while ((!renderer->GetStats()->IsComplete() || GetJobSystem().GetPendingCount() != 0 ||
                  GetJobSystem().GetCompletedCount() != 0) &&
                 std::chrono::steady_clock::now() < end);
        EXPECT_TRUE(renderer->GetStats()->IsComplete()) << "the wanted level never arrived";
        return pixels;
    }

    Renderer* renderer = nullptr;
};

// A 70,000-point star whose points alternate between radii 100 and 97 is
// past the budget (GLU would take tens of seconds over it). Filled green and
// stroked blue, 2 units wide, and drawn 1.2 times its size in the middle of
// the shot: the disc well inside the inner radius is all fill, and the
// stroke shows around the rim.
TEST_F(ReducedDetailStrokeTest, AStrokedShapePastTheBudgetIsStrokedAlongItsOutlineNotAcrossItsFill) {
    const Color fill(0.0f, 0.8f, 0.0f, 1.0f), stroke(0.0f, 0.0f, 0.9f, 1.0f);
    zavra::test::MessageCapture log;
    std::shared_ptr<Scene> scene = renderer->CreateScene();
    auto* canvas = static_cast<CanvasEntityLocal*>(static_cast<SceneLocal&>(*scene).CreateCanvasEntity());
    Shape2D& shape = *canvas->CreateShape();
    shape.BeginFill(FillStyle(fill));
    shape.SetStrokeStyle(StrokeStyle(stroke, 2.0));
    const int points = 70000;
    for (int i = 0; i < points; ++i) {
        const double angle = 2 * std::numbers::pi * i / points, r = i % 2 ? 97 : 100;
        if (i == 0)
            shape.MoveTo(r, 0);
        else
            shape.LineTo(r * std::cos(angle), r * std::sin(angle));
    }
    shape.BeginPath();
    const double scale = 1.2;
    canvas->SetPositionScaleRotation({kShot / 2.0, kShot / 2.0}, {scale, scale}, 0.0);

    const std::vector<RGBA> pixels = Settled(scene);
    EXPECT_TRUE(log.ContainsText("Tessellator: detail reduced from ")) << "the star no longer goes past the budget";

    if (const char* folder = std::getenv("ZAVRA_WRITE_STROKE_SHOT")) {
        std::vector<uint8_t> raw;
        for (const RGBA& p : pixels)
            raw.insert(raw.end(), {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b), uint8_t(p.a)});
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = image.height = kShot;
        image.format = PNG_FORMAT_RGBA;
        EXPECT_TRUE(png_image_write_to_file(&image, (std::string(folder) + "/reduced-detail-stroke.png").c_str(), 0,
                                            raw.data(), 0, nullptr));
    }

    // Inside radius 90 (108 pixels from the centre, the inner points at
    // 116): fill alone, no pixel of the stroke (a seam) and none left
    // empty. Within 0.7 of radius 100, where the stroke, 2 units wide,
    // follows the outline with every other point (the outer ones): stroke
    // nearly all round.
    const RGBA fillPixel = Premultiplied(fill.r, fill.g, fill.b, 1.0);
    const RGBA strokePixel = Premultiplied(stroke.r, stroke.g, stroke.b, 1.0);
    int inside = 0, notFill = 0, rim = 0, rimStroke = 0;
    for (int32_t y = 0; y < kShot; ++y) {
        for (int32_t x = 0; x < kShot; ++x) {
            const double r = std::hypot(x + 0.5 - kShot / 2.0, y + 0.5 - kShot / 2.0) / scale;
            const RGBA p = PixelAt(pixels, x, y, kShot);
            if (r < 90) {
                ++inside;
                notFill += MaxDifference(p, fillPixel) > 8;
            } else if (r > 99.3 && r < 100.7) {
                ++rim;
                rimStroke += MaxDifference(p, strokePixel) <= 64;
            }
        }
    }
    ASSERT_GT(inside, 20000);
    EXPECT_EQ(notFill, 0) << "of " << inside << " pixels inside the fill";
    EXPECT_GT(rimStroke, rim * 9 / 10) << "of " << rim << " pixels under the rim's stroke";
}

}  // namespace reduced_detail_stroke_test
}  // namespace zavra::render::test
