// The classic navigation end to end: a document of a frame and two squares
// opened into a scene, the view set drawing them through their views, the
// engine pumping frames on a headless window, and the
// navigation system moving the camera and the alphas. The picture read back
// must show each square where the camera puts it (the camera's own
// canvas-to-pixel mapping, tested on its own) in the colour its paint gives
// it, and the faded square only once its action has played.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "navigation/NavigationFixtures.h"
#include "navigation/classic/ClassicFixtures.h"
#include "tests/engine/SceneRenderFixture.h"
#include "viewer/SoundManager.h"
#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/classic/NavigationSystem.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/views/ViewSet.h"

namespace zavra::viewer {
namespace classic_navigation_pixels_test {

using namespace test::doc;
using render::test::RGBA;

class ClassicPixels : public render::test::SceneRenderTest {
protected:
    ClassicPixels() {
        frameWidth = 160;
        frameHeight = 120;
    }
    void TearDown() override {
        system_.reset();
        views_.reset();
        SceneRenderTest::TearDown();
    }

    // One frame as the viewer runs it: camera, navigation, views, drawing.
    void Frame() {
        controller_.Update(16.0f);
        system_->Update(16.0f);
        views_->Update();
        ASSERT_TRUE(GetEngine().Update());
    }
    void Settle() {
        int frames = 0;
        do {
            Frame();
        } while (++frames < 1000 && (controller_.IsInTransition() || system_->GetInFlightObservable().Get()));
        Frame();
    }
    RGBA PixelAt(const std::string& id) {
        const Transform2D& placed = scene_.FindById(id)->GetTransform();
        const Vector2f p = controller_.GetCamera().WorldToViewport({placed.x, placed.y}, controller_.GetViewport());
        const std::vector<RGBA> frame = ReadFrame();
        return frame[size_t(int(p.y) * frameWidth + int(p.x))];
    }

    test::SessionDocument document_;
    Scene scene_;
    PresentationPath path_;
    CameraController controller_;
    SoundManager sounds_;
    std::unique_ptr<ViewSet> views_;
    std::unique_ptr<core::NavigationSystem> system_;
};

void Paint(HasFill& fill, HasBorder& border, const Color& color, double alpha) {
    fill.fillType = FillKind::Solid;
    fill.color = color;
    fill.alpha = alpha;
    border.borderThickness = -1;
}

TEST_F(ClassicPixels, TheFadedSquareAppearsWithItsActionAndGoesWithItsUndoing) {
    test::ConfigScope config(test::FadeTestSettings());
    document_ = test::ReadXmlUnchecked(test::xml::Document(
        Objects({RectangleFrame("A", 0, 0, 400, 300), Square("P", -100, 0, 80), Square("Q", 100, 0, 80)}),
        PathSteps({FlyTo("A", {FadeIn("P")}, "")})));
    scene_.Load(*document_.document);
    path_.Build(document_.document->GetRoot()->GetPath().get(), scene_);
    auto& frame = dynamic_cast<ZRectangleFrame&>(*scene_.FindById("A"));
    auto& red = dynamic_cast<ZSquare&>(*scene_.FindById("P"));
    auto& blue = dynamic_cast<ZSquare&>(*scene_.FindById("Q"));
    Paint(frame, frame, Color(1, 1, 1, 1), 0.0);
    Paint(red, red, Color(1, 0, 0, 1), 1.0);
    Paint(blue, blue, Color(0, 0, 1, 1), 1.0);

    app.onReady = [&] {
        views_ = std::make_unique<ViewSet>();
        views_->Build(scene_);
    };
    app.onRender = [&](render::Renderer& renderer) {
        renderer.DrawFill(render::FillStyle(Color(0, 0, 0, 1)), 0, 0, float(frameWidth), float(frameHeight));
        if (views_ != nullptr) views_->Render(renderer, controller_.GetCamera(), controller_.GetViewport(), {1.0f, 1.0f});
    };
    Start();
    ASSERT_TRUE(PumpUntil([&] { return views_ != nullptr; }));
    ASSERT_EQ(views_->GetViews().size(), 3u);

    controller_.SetViewport({0, 0, frameWidth, frameHeight});
    system_ = std::make_unique<core::NavigationSystem>(controller_, path_, sounds_);
    system_->Init(scene_);
    system_->UpdateConstraints();
    Settle();
    const RGBA black{0, 0, 0, 255}, redPixel{255, 0, 0, 255}, bluePixel{0, 0, 255, 255};
    EXPECT_EQ(PixelAt("Q"), bluePixel) << "shown from the start";
    EXPECT_EQ(PixelAt("P"), black) << "hidden until its action plays";

    system_->Next();
    Frame();
    const RGBA fading = PixelAt("P");
    EXPECT_GT(fading.r, 0) << "fading in";
    EXPECT_LT(fading.r, 255);
    Settle();
    EXPECT_EQ(PixelAt("P"), redPixel);
    EXPECT_EQ(PixelAt("Q"), bluePixel);

    system_->Previous();
    Settle();
    EXPECT_EQ(PixelAt("P"), black);
    EXPECT_EQ(PixelAt("Q"), bluePixel);
}

}  // namespace classic_navigation_pixels_test
}  // namespace zavra::viewer
