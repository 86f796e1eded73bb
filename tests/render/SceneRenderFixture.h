/*
 * Runs a real engine on an offscreen OpenGL window and lets a test supply the drawing as
 * callbacks. A test calls Start once SetUp has made the window, then pumps frames with PumpUntil,
 * during which the engine calls back into the application object. ReadFrame then copies the result
 * out of the current framebuffer. Window, application and scene belong to the fixture, which hands
 * the engine raw pointers to the first two, so TearDown stops the engine before they go.
 */
#pragma once
// Scene tests driven as an application drives the renderer: the engine pumps
// frames on a headless window, the application's render callback draws, and
// the frame is read back.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GLTestContext.h"
#include "foundation/Application.h"
#include "foundation/Engine.h"
#include "foundation/EngineInitParams.h"
#include "foundation/platform/EventQueue.h"
#include "foundation/platform/RenderWindow.h"
#include "platform/linux/HeadlessWindow.h"
#include "render/GLHeaders.h"
#include "render/Renderer.h"
#include "render/ViewDef.h"
#include "tests/foundation/TestFolder.h"
#include "tests/render/image/ImageSystemSupport.h"

namespace zavra::render::test {

// Side of the square frame of the scene tests.
inline constexpr int32_t kFrame = 64;

class SceneApplication final : public Application {
public:
    const char* GetName() override { return "SceneRenderTest"; }
    uint32_t GetFlags() override { return kFlagUsesRenderer; }
    void Init() override {}
    void Shutdown() override {}
    void Update(const std::vector<platform::Event>&) override {}
    void OnRendererReady() override {
        if (onReady) onReady();
    }
    void Render(RendererInterface* renderer) override {
        // An empty std::function throws when called, so a test may leave either callback unset.
        // The cast is unchecked and relies on the engine passing a Renderer.
        if (onRender) onRender(static_cast<Renderer&>(*renderer));
    }

    std::function<void()> onReady;
    std::function<void(Renderer&)> onRender;
};

inline platform::Event WindowCreated(platform::RenderWindow* window) {
    platform::Event event;
    event.type = platform::EventType::WindowCreated;
    event.window = window;
    return event;
}

class SceneRenderTest : public ::testing::Test {
protected:
    // A fixture for a frame of another size sets these in its constructor.
    int32_t frameWidth = kFrame;
    int32_t frameHeight = kFrame;

    void SetUp() override {
        ReleaseSharedContext();
        window = platform::HeadlessWindow::Create(frameWidth, frameHeight);
        // A fatal failure here skips the test body but not TearDown, which therefore checks for a
        // null window.
        ASSERT_NE(window, nullptr) << "no headless OpenGL context (EGL surfaceless, Mesa)";
        ASSERT_TRUE(window->MakeCurrent());
        for (size_t i = 0; i < params.rootPaths.size(); ++i) params.rootPaths[i] = folder / ("root" + std::to_string(i));
        view.viewport = {0, 0, frameWidth, frameHeight};
        // One unit is one pixel with y growing downwards, matching the row order ReadFrame
        // returns.
        view.projection.SetOrtho(0, frameWidth, frameHeight, 0, -1, 1);
    }
    // The scene goes first, while the engine is still up, and the context stays current until the
    // engine has shut down.
    void TearDown() override {
        scene.reset();
        if (GetEngine().IsInitialized()) GetEngine().Shutdown();
        if (window) window->ReleaseCurrent();
        window.reset();
    }

    void Start() {
        ASSERT_TRUE(GetEngine().InitWithApplication(params, &app));
        GetEngine().SetRenderWindow(window.get());
        platform::PushEvent(WindowCreated(window.get()));
    }

    // Pumps frames until the condition holds after a frame (at most ~20 s).
    bool PumpUntil(const std::function<bool()>& done) {
        // The condition is tested only after an update, so at least one frame is pumped even if it
        // already holds. False means either that the engine stopped or that time ran out.
        for (int frame = 0; frame < 2000; ++frame) {
            if (!GetEngine().Update()) return false;
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The window's pixels, top row first.
    std::vector<RGBA> ReadFrame() const {
        const auto w = size_t(frameWidth), h = size_t(frameHeight);
        std::vector<uint8_t> bytes(w * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<RGBA> pixels(w * h);
        for (size_t y = 0; y < h; ++y) {
            for (size_t x = 0; x < w; ++x) {
                // OpenGL returns the bottom row first, so rows are flipped: at height 64, y = 0
                // reads row 63, from byte 16128 at width 64.
                const uint8_t* p = &bytes[((h - 1 - y) * w + x) * 4];
                pixels[y * w + x] = RGBA{p[0], p[1], p[2], p[3]};
            }
        }
        return pixels;
    }

    std::string Picture(const std::string& name, const std::string& magickArguments) {
        const std::string path = folder / name;
        // A failed conversion marks the test failed but still returns the path.
        EXPECT_TRUE(zavra::test::Magick(magickArguments + " PNG32:" + path));
        return path;
    }

    zavra::test::TestFolder folder;
    EngineInitParams params;
    std::unique_ptr<platform::HeadlessWindow> window;
    SceneApplication app;
    std::shared_ptr<Scene> scene;
    ViewDef view;
};

}  // namespace zavra::render::test
