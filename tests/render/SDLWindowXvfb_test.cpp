// The on-screen window path under a real X server: Xvfb is started by the
// test itself on a display it picks, the SDL window makes its OpenGL 2.1
// context there, and one frame is drawn, read back and presented. Skipped
// only when the Xvfb binary is not installed.

#include "GLTestContext.h"

#include "foundation/platform/EventQueue.h"
#include "platform/linux/LinuxRenderWindow.h"
#include "render/backend/ShaderProgramDef.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

extern char** environ;

namespace zavra::render::test {
namespace sdlwindow_xvfb_test {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// An Xvfb server on a display number it chooses itself (-displayfd), so
// parallel tests never race for a display.
class XvfbServer {
public:
    static std::optional<std::string> Start(XvfbServer& server) {
        int fds[2];
        if (pipe(fds) != 0) return std::nullopt;
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                              "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawn(&server.pid_, kXvfb, &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            server.pid_ = -1;
            return std::nullopt;
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) return std::nullopt;
        return ":" + number;
    }

    ~XvfbServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

class SDLWindowXvfbTest : public GLTest {
protected:
    void SetUp() override {
        if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
        ReleaseSharedContext();
        const auto display = XvfbServer::Start(server_);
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
