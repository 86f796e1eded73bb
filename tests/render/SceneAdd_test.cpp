// Adding a scene to the renderer, which its first frame does: every picture
// is drawn on the grey placeholder in that frame, whatever its load had
// reached, and shows its own pixels once loaded. A load started with the
// renderer's current images goes on; a picture loaded before, or loading
// across an unload of the renderer (whose images are gone), starts over.

#include "render/Renderer.h"

#include "tests/render/GLTestContext.h"
#include "tests/render/image/ImageSystemSupport.h"

#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "render/image/ImageManager.h"
#include "render/image/ImageModel.h"
#include "render/scene/ImageEntityLocal.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace zavra::render::test {
namespace scene_add_test {

class SceneAddTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        zavra::test::UsePictureFolders(folder);
        GetJobSystem().Start();
        render::Init();
        renderer = Renderer::Get();
        renderer->Init();
    }
    void TearDown() override {
        renderer->Unload();
        render::Shutdown();
        GetJobSystem().Stop();
        GLTest::TearDown();
    }

    static ViewDef View() {
        ViewDef view;
        view.viewport = {0, 0, kTargetSize, kTargetSize};
        view.projection.SetOrtho(0, kTargetSize, kTargetSize, 0, -1, 1);
        return view;
    }
    // One frame; the scene's pixels before the frame's end runs the job
    // completions.
    std::vector<RGBA> Draw(const std::shared_ptr<Scene>& scene) {
        ViewDef view = View();
        renderer->BeginFrame(kTargetSize, kTargetSize);
        if (scene) renderer->RenderScene(scene, view);
        std::vector<RGBA> pixels = ReadTarget();
        renderer->EndFrame();
        return pixels;
    }
    // Frames until the condition holds; false after ten seconds.
    bool FramesUntil(const std::shared_ptr<Scene>& scene, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Draw(scene);
        }
        return true;
    }

    zavra::test::TestFolder folder;
    Renderer* renderer = nullptr;
};

TEST_F(SceneAddTest, PicturesShowThePlaceholderInTheFirstFrameAndLoadsMadeForTheRendererGoOn) {
    ASSERT_TRUE(zavra::test::Magick("-size 32x32 xc:teal PNG32:" + (folder / "resources/teal.png")));
    const Path file(PathRoot::Resources, "teal.png");
    const RGBA grey{192, 192, 192, 255};
    const RGBA teal{0, 128, 128, 255};
    enum class Before { kNothing, kLoaded, kRendererRestarted };
    struct Case {
        const char* name;
        Before before;
        bool loadGoesOn;
    };
    const Case cases[] = {
        {"loading since the picture was set", Before::kNothing, true},
        {"loaded before the scene was added", Before::kLoaded, false},
        {"loading while the renderer restarted", Before::kRendererRestarted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Scene> scene = renderer->CreateScene();
        auto* image = static_cast<ImageEntityLocal*>(static_cast<SceneLocal&>(*scene).CreateImageEntity(file));
        ASSERT_NE(image, nullptr);
        image->SetSize(32, 32);
        image->SetPosition(32, 32, 0);
        image->SetDepth(1);
        ImageModel& model = image->GetOwnModel();
        ASSERT_EQ(model.GetState(), ImageModel::kLoading);
        switch (c.before) {
            case Before::kNothing:
                break;
            case Before::kLoaded:
                // Frames without the scene: it stays unregistered.
                ASSERT_TRUE(FramesUntil(nullptr, [&] { return model.GetState() == ImageModel::kReady; }));
                break;
            case Before::kRendererRestarted:
                renderer->Unload();
                renderer->Init();
                break;
        }
        const int32_t job = model.GetJobId();
        renderer->AddScene(scene);
        EXPECT_EQ(model.GetState(), ImageModel::kLoading);
        ASSERT_NE(model.GetJobId(), 0);
        EXPECT_EQ(model.GetJobId() == job, c.loadGoesOn);
        // The tile images are the renderer's own.
        ImageManager& images = *Renderer::GetImageManager();
        ASSERT_NE(model.GetTileImage(0), nullptr);
        EXPECT_EQ(model.GetTileImage(0), images.FindImage(ImageManager::RegistryName(file)));

        const std::vector<RGBA> first = Draw(scene);
        EXPECT_EQ(PixelAt(first, 32, 32), grey);
        EXPECT_EQ(PixelAt(first, 4, 4), (RGBA{0, 0, 0, 0}));
        ASSERT_TRUE(FramesUntil(scene, [&] {
            return model.GetState() == ImageModel::kReady && model.GetJobId() == 0 &&
                   renderer->GetStats()->imagesNotLoaded == 0 && renderer->GetStats()->missingTileTextures == 0;
        }));
        const std::vector<RGBA> settled = Draw(scene);
        EXPECT_EQ(PixelAt(settled, 32, 32), teal);
        EXPECT_EQ(PixelAt(settled, 17, 47), teal);
        EXPECT_EQ(PixelAt(settled, 4, 4), (RGBA{0, 0, 0, 0}));
    }
}

}  // namespace scene_add_test
}  // namespace zavra::render::test
