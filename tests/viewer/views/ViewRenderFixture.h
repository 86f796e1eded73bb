#pragma once
// The headless render fixture of the view tests: the shared EGL context of
// the render tests with a running renderer, scenes of document objects whose
// render scenes the renderer makes, frames drawn until every level has
// arrived, and the comparison with Cairo's drawing (CairoOracle.h).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CairoOracle.h"
#include "ViewFixtures.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "render/FrameStats.h"
#include "render/Renderer.h"
#include "tests/render/GLTestContext.h"
#include "viewer/navigation/Camera.h"

namespace zavra::viewer::test {

// Points the file system's six roots at folders below `base`, made on the
// spot, so that what views write (picture level caches) stays in the test's
// own folder.
inline void InitFileSystemRoots(const std::string& base) {
    EngineInitParams params;
    const char* names[] = {"app", "resources", "documents", "appdata", "cache", "temp"};
    for (size_t i = 0; i < params.rootPaths.size(); ++i) {
        params.rootPaths[i] = base + "/" + names[i];
        std::filesystem::create_directories(params.rootPaths[i]);
    }
    GetFileSystem().Init(params);
}

class ViewRenderTest : public render::test::GLTest {
protected:
    static constexpr int kSize = render::test::kTargetSize;

    void SetUp() override {
        platform::RegisterLinuxPlatform();
        GLTest::SetUp();
        GetJobSystem().Start();
        render::Init();
        renderer = render::Renderer::Get();
        renderer->Init();
    }
    void TearDown() override {
        renderer->Unload();
        render::Shutdown();
        GetJobSystem().Stop();
        GLTest::TearDown();
    }

    // A scene of the objects, its render scene made by the renderer.
    std::unique_ptr<ViewScene> Load(const std::string& objects) {
        auto s = LoadViewScene(objects);
        s->renderScene = renderer->CreateScene();
        return s;
    }

    // Frames of the scene through the view that `makeView` builds (after
    // `beforeDraw` has seen it) until every shape level and picture has
    // arrived; the last frame's pixels.
    std::vector<render::test::RGBA> RenderWith(const std::shared_ptr<render::Scene>& scene,
                                               const std::function<render::ViewDef()>& makeView,
                                               const std::function<void(const render::ViewDef&)>& beforeDraw = {}) {
        std::vector<render::test::RGBA> pixels;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool complete = false;
        do {
            render::ViewDef view = makeView();
            if (beforeDraw) beforeDraw(view);
            renderer->BeginFrame(kSize, kSize);
            ClearTarget(0, 0, 0, 0);
            renderer->RenderScene(scene, view);
            pixels = ReadTarget();
            complete = renderer->GetStats()->IsComplete() && GetJobSystem().GetPendingCount() == 0 &&
                       GetJobSystem().GetCompletedCount() == 0;
            renderer->EndFrame();
        } while (!complete && std::chrono::steady_clock::now() < end);
        EXPECT_TRUE(complete) << "levels or pictures still missing";
        return pixels;
    }

    // The canvas one unit per pixel, its origin at the target's centre.
    std::vector<render::test::RGBA> Render(const std::shared_ptr<render::Scene>& scene) {
        return RenderWith(scene, [] {
            return MakeCanvasViewDef(Camera({0, 0}, 0.0f, kSize, kSize), IntRect{0, 0, kSize, kSize}, {1.0f, 1.0f});
        });
    }

    // Compares and reports; at least `minInside` pixels must be inside, at
    // most `outsidePainted` outside pixels may be painted.
    void Expect(const std::vector<render::test::RGBA>& ours, const CairoPicture& cairo, int tolerance, int minInside,
                int outsidePainted = 0) {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        const Comparison c = Compare(ours, cairo, tolerance);
        DumpPictures(ours, cairo, name);
        SCOPED_TRACE(testing::Message() << c);
        EXPECT_EQ(c.insideWrong, 0);
        EXPECT_LE(c.outsideWrong, outsidePainted);
        EXPECT_GE(c.inside, minInside);
        RecordProperty("comparison", testing::PrintToString(c));
        std::cout << "  " << name << ": " << c << "\n";
    }

    render::Renderer* renderer = nullptr;
};

}  // namespace zavra::viewer::test
