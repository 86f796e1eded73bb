// The image level the renderer wants for an on-screen size: the smallest
// level that still covers it, or the largest level when none does.

#include <gtest/gtest.h>

#include <string>

#include "GLTestContext.h"
#include "image/ImageSystemSupport.h"
#include "render/scene/ImageEntityLocal.h"
#include "render/Renderer.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"

namespace zavra::render::test {
namespace image_level_choice_test {

class ImageLevelChoiceTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        world = std::make_unique<zavra::test::ImageWorld>(backend.get());
        scene = std::make_unique<SceneLocal>(SceneResources{&world->manager, nullptr});
    }
    void TearDown() override {
        scene.reset();
        world.reset();
        GLTest::TearDown();
    }
    std::unique_ptr<zavra::test::ImageWorld> world;
    std::unique_ptr<SceneLocal> scene;
};

TEST_F(ImageLevelChoiceTest, SmallestCoveringLevelIsWanted) {
    const std::string file = world->folder / "wide.png";
    ASSERT_TRUE(zavra::test::Magick("-size 1024x512 gradient:red-blue PNG32:" + file));
    auto* image = static_cast<ImageEntityLocal*>(scene->CreateImageEntity(Path(file)));
    ASSERT_TRUE(world->RunUntil([&] { return image->GetOwnModel().GetState() == ImageModel::kReady; }));
    const ImageModel& model = image->GetOwnModel();
    ASSERT_GE(model.GetLevels().size(), 4u);
    ASSERT_EQ(model.GetLevels()[0].grid.width, 1024);
    ASSERT_EQ(model.GetLevels()[1].grid.width, 512);
    ASSERT_EQ(model.GetLevels()[2].grid.width, 256);
    ASSERT_EQ(model.GetLevels()[3].grid.width, 128);

    // The entity is 100 units wide; the view's scale makes it `pixels` wide.
    // It is 50 units high, as the picture's proportions have it, or
    // stretched to `height`, which then decides, or squashed, leaving the
    // width to decide; the view turned a quarter turn measures the same
    // lengths, and a view whose w is `w` divides them by it.
    struct Case {
        double pixels;
        int32_t wanted;
        double height = 50;
        bool turned = false;
        double w = 1.0;
    };
    const Case cases[] = {{100, 3},       {128, 3},       {129, 2},       {256, 2},
                          {300, 1},       {512, 1},       {513, 0},       {1500, 0},
                          {100, 2, 100},  {128, 2, 100},  {129, 1, 100},  {300, 0, 100},
                          {100, 3, 50, true}, {300, 1, 50, true}, {100, 2, 100, true}, {129, 1, 100, true},
                          {129, 2, 10},   {129, 2, 10, true}, {256, 3, 50, false, 2.0}, {258, 2, 50, false, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pixels) + " x " + std::to_string(c.height) + (c.turned ? " turned" : "") +
                     " w " + std::to_string(c.w));
        image->SetSize(100, static_cast<float>(c.height));
        ViewDef view;
        view.viewport = {0, 0, 2000, 2000};
        const double units = 2000.0 * 100.0 / c.pixels;  // view width in units
        view.projection.SetOrtho(-units / 2, units / 2, units / 2, -units / 2, -1, 1);
        if (c.turned) {
            view.view[0] = view.view[5] = 0.0;
            view.view[1] = 1.0;
            view.view[4] = -1.0;
        }
        view.view[15] = c.w;
        view.UpdateMatrices();
        // Brute force over the levels: the smallest one at least as wide and
        // as high as the picture on screen, else level 0.
        int32_t expected = 0;
        for (size_t i = model.GetLevels().size(); i-- > 1;) {
            const TileGrid& grid = model.GetLevels()[i].grid;
            if (grid.width >= c.pixels / c.w - 1e-3 && grid.height >= c.pixels * c.height / 100 / c.w - 1e-3) {
                expected = static_cast<int32_t>(i);
                break;
            }
        }
        EXPECT_EQ(expected, c.wanted) << "the table agrees with the level sizes";
        EXPECT_EQ(Renderer::WantedImageLevel(*image, model, view), c.wanted);
    }
}

}  // namespace image_level_choice_test
}  // namespace zavra::render::test
