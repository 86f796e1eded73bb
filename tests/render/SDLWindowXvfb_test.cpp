// The on-screen window path under a real X server: Xvfb is started by the
// test itself on a display it picks, the SDL window makes its OpenGL 2.1
// context there, and one frame is drawn, read back and presented. Skipped
// only when the Xvfb binary is not installed.

#include "GLTestContext.h"

#include "foundation/platform/EventQueue.h"
#include "platform/linux/LinuxRenderWindow.h"
#include "render/backend/ShaderProgramDef.h"
#include "tests/platform/linux/XvfbServer.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cstdlib>
#include <string>

namespace zavra::render::test {
namespace sdlwindow_xvfb_test {

using zavra::test::XvfbServer;

class SDLWindowXvfbTest : public GLTest {
protected:
    void SetUp() override {
        if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
        ReleaseSharedContext();
        const auto display = server_.Start();
        ASSERT_TRUE(display.has_value()) << "Xvfb did not start";
        setenv("DISPLAY", display->c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void TearDown() override {
        backend.reset();
        window_.reset();
        SDL_Quit();
    }

    XvfbServer server_;
    std::unique_ptr<platform::LinuxRenderWindow> window_;
};

TEST_F(SDLWindowXvfbTest, WindowMakesItsContextAndDrawsOneFrame) {
    platform::Event ignored;
    while (platform::PollEvent(ignored)) {
    }
    platform::RenderWindowOptions options;
    options.backend = platform::WindowBackend::Automatic;  // a display is set: the SDL window
    options.title = "Xvfb frame";
    options.width = kTargetSize;
    options.height = kTargetSize;
    window_ = platform::CreateRenderWindow(options);
    ASSERT_NE(window_, nullptr);
    EXPECT_FALSE(window_->IsHeadless());
    platform::Event created;
    ASSERT_TRUE(platform::PollEvent(created));
    EXPECT_EQ(created.type, platform::EventType::WindowCreated);
    EXPECT_EQ(created.window, window_.get());

    int32_t width = 0, height = 0;
    window_->GetPixelSize(width, height);
    EXPECT_EQ(width, kTargetSize);
    EXPECT_EQ(height, kTargetSize);

    // The context is the requested one: RGBA8 with depth and stencil.
    GLint bits[4] = {};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_ALPHA_BITS, &bits[1]);
    glGetIntegerv(GL_DEPTH_BITS, &bits[2]);
    glGetIntegerv(GL_STENCIL_BITS, &bits[3]);
    EXPECT_EQ(bits[0], 8);
    EXPECT_EQ(bits[1], 8);
    EXPECT_GE(bits[2], 24);
    EXPECT_EQ(bits[3], 8);
    GLboolean doubleBuffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    EXPECT_TRUE(doubleBuffered);

    backend = RenderBackendGL21::Create();
    backend->Init();
    EXPECT_EQ(backend->GetDefaultFramebuffer()->framebuffer, 0) << "the window's own framebuffer";
    backend->SetViewport({0, 0, width, height}, width, height);
    ClearTarget(0, 0, 1, 1);
    TextCanvasUniforms u;
    const Matrix4f space = PixelSpace(width, height);
    std::copy(space.begin(), space.end(), u.mvp);
    const float red[4] = {1, 0, 0, 1};
    std::copy(std::begin(red), std::end(red), u.color);
    DrawRect(ProgramId::TextCanvas, &u, 0, 0, 32, 64);
    const auto pixels = ReadTarget(width, height);
    EXPECT_EQ(PixelAt(pixels, 5, 5, width), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, 50, 5, width), (RGBA{0, 0, 255, 255}));
    window_->Present();

    // Closing the window ends the pump with a quit record.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window_->PumpEvents());
    bool sawQuit = false;
    platform::Event e;
    while (platform::PollEvent(e)) sawQuit = sawQuit || e.type == platform::EventType::Quit;
    EXPECT_TRUE(sawQuit);
}

}  // namespace sdlwindow_xvfb_test
}  // namespace zavra::render::test
