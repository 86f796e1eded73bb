// The spinner over waiting videos: its picture and size, the one call that
// turns every live spinner by the viewer's clock, and leaving the render
// scene and the list of live spinners when it goes.
#include "viewer/views/LoadingIndicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/scene/ImageEntityLocal.h"
#include "render/scene/SceneLocal.h"
#include "tests/render/image/ImageSystemSupport.h"

namespace zavra::viewer {
namespace loading_indicator_test {

// The angle the entity's matrix turns by, from its first column.
double TurnOf(const render::Entity& entity) {
    // Elements 0 and 1 are the cosine and sine of the turn, both times the same scale, so atan2
    // gives the angle whatever the scale is.
    const render::Matrix4& m = entity.GetTransform();
    double angle = std::atan2(m[1], m[0]);
    // atan2 answers from minus pi to pi; negative angles move up one full turn. A quarter turn
    // back, -pi / 2, becomes 1.5 pi, the form the table below expects.
    return angle < 0 ? angle + 2 * std::numbers::pi : angle;
}

class LoadingIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = std::make_shared<render::SceneLocal>(render::SceneResources{&world.manager, nullptr});
    }

    // Declared before the scene, which keeps a plain pointer to this world's image manager:
    // members go in reverse order, so the scene is released first.
    zavra::test::ImageWorld world;
    std::shared_ptr<render::SceneLocal> scene;
};

TEST_F(LoadingIndicatorTest, ShowsTheResourcePictureAtItsPlaceAboveAnEntity) {
    render::ImageEntity* thumbnail = scene->CreateImageEntity(Path());
    thumbnail->SetLayer(1005);
    LoadingIndicator indicator(scene);
    render::ImageEntity* image = indicator.GetImageEntity();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetImagePath(), Path(PathRoot::Resources, "images/loading.png"));
    // Before any SetSize the picture is 100 by 100, centred on its own origin.
    EXPECT_EQ(image->GetLocalBounds(), (BoundingBox<float>{{-50, -50}, {50, 50}}));
    indicator.SetPosition(30, -40);
    indicator.SetSize(24);
    indicator.SetDepthAbove(*thumbnail, 1);
    EXPECT_EQ(image->GetLocalBounds(), (BoundingBox<float>{{-12, -12}, {12, 12}}));
    // Elements 12 and 13 hold the translation.
    EXPECT_EQ(image->GetTransform()[12], 30.0);
    EXPECT_EQ(image->GetTransform()[13], -40.0);
    EXPECT_EQ(image->GetDepth(), thumbnail->GetDepth() + 1);
}

TEST_F(LoadingIndicatorTest, EveryLiveSpinnerTurnsOnceASecondByTheViewerClock) {
    LoadingIndicator a(scene);
    LoadingIndicator b(scene);
    a.SetPosition(5, 6);
    struct Case {
        int ms;
        double turn;  // radians
    };
    // Only the remainder of a second counts: 2500 ms is two turns and a half, so pi. A negative
    // clock still gives an angle from 0 up: -250 ms stands at three quarters.
    const Case cases[] = {
        {0, 0}, {250, std::numbers::pi / 2}, {2500, std::numbers::pi}, {1750, 1.5 * std::numbers::pi}, {3000, 0},
        {-250, 1.5 * std::numbers::pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        LoadingIndicator::Spin(c.ms);
        for (const LoadingIndicator* i : {&a, &b}) {
            EXPECT_NEAR(i->GetAngle(), c.turn, 1e-6);
            // Rounding can leave a full turn just below 2 pi, where 0 is expected. The added 1e-9
            // pushes it over, and fmod brings it back to nearly 0.
            EXPECT_NEAR(std::fmod(TurnOf(*i->GetImageEntity()) + 1e-9, 2 * std::numbers::pi), c.turn, 1e-6);
        }
        EXPECT_EQ(a.GetImageEntity()->GetTransform()[12], 5.0) << "turning keeps the place";
    }
}

TEST_F(LoadingIndicatorTest, DestroyedSpinnersLeaveTheSceneAndTheList) {
    // Counts are compared with this one, so entities the scene already holds don't matter.
    const size_t before = scene->GetEntityCount();
    auto first = std::make_unique<LoadingIndicator>(scene);
    auto middle = std::make_unique<LoadingIndicator>(scene);
    auto last = std::make_unique<LoadingIndicator>(scene);
    EXPECT_EQ(scene->GetEntityCount(), before + 3);
    // The order middle, last, first is neither that of creation nor its reverse, so removal is
    // tried with neighbours on both sides and down to the sole spinner.
    middle.reset();
    EXPECT_EQ(scene->GetEntityCount(), before + 2);
    LoadingIndicator::Spin(500);  // walks the list past the gap
    EXPECT_NEAR(first->GetAngle(), std::numbers::pi, 1e-6);
    EXPECT_NEAR(last->GetAngle(), std::numbers::pi, 1e-6);
    last.reset();
    first.reset();
    EXPECT_EQ(scene->GetEntityCount(), before);
    LoadingIndicator::Spin(100);  // an empty list
}

}  // namespace loading_indicator_test
}  // namespace zavra::viewer
