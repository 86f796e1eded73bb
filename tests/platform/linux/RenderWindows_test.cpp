// The headless render window, the render window's delegate forwarding, the
// GL context state and the choice of window kind.

#include "foundation/platform/EventQueue.h"
#include "foundation/platform/GLImpl.h"
#include "platform/linux/LinuxGLImpl.h"
#include "platform/linux/PlatformInfo.h"
#include "foundation/platform/RenderWindowDelegate.h"
#include "platform/linux/HeadlessWindow.h"
#include "platform/linux/LinuxRenderWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zavra::platform {
namespace render_windows_test {

// Polls until the queue is empty and throws the records away. PollEvent names no window, so a
// record left behind by one test would be counted by the next one that runs in the same process.
void Drain() {
    Event ignored;
    while (PollEvent(ignored)) {
    }
}

// Returns the waiting records in the order they were polled and leaves the queue empty, so a
// second call sees only what was queued in between.
std::vector<Event> DrainAll() {
    std::vector<Event> events;
    Event e;
    while (PollEvent(e)) events.push_back(e);
    return events;
}

// Logs each callback as a string, so that one comparison checks the kind, the order and the
// arguments of the calls. It keeps the window passed last as a plain pointer and does not own it.
class RecordingDelegate : public RenderWindowDelegate {
public:
    void OnWindowCreated(RenderWindow* w) override { calls.push_back("created"), window = w; }
    void OnWindowDestroyed(RenderWindow* w) override { calls.push_back("destroyed"), window = w; }
    void OnWindowResized(RenderWindow* w, int32_t width, int32_t height) override {
        calls.push_back("resized " + std::to_string(width) + "x" + std::to_string(height));
        window = w;
    }
    void OnRender(RenderWindow* w) override { calls.push_back("render"), window = w; }
    std::vector<std::string> calls;
    RenderWindow* window = nullptr;
};

TEST(HeadlessWindowTest, QueuesOneCreatedRecordAndReportsItsSize) {
    // Without this, a record left by an earlier test would break the count of exactly one below.
    Drain();
    auto window = HeadlessWindow::Create(320, 200);
    ASSERT_NE(window, nullptr);
    const auto events = DrainAll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, EventType::WindowCreated);
    EXPECT_EQ(events[0].window, window.get());

    int32_t w = 0, h = 0;
    window->GetSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    window->GetPixelSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    float sx = 0, sy = 0;
    window->GetPixelScale(sx, sy);
    EXPECT_EQ(sx, 1.0f);
    EXPECT_EQ(sy, 1.0f);
    EXPECT_TRUE(window->IsHeadless());
    // GL reserves the name 0 for the default framebuffer, so a non-zero name means that drawing
    // goes to a framebuffer object.
    EXPECT_NE(window->GetFramebuffer(), 0u);
    EXPECT_TRUE(window->MakeCurrent());
    EXPECT_TRUE(window->PumpEvents());
    window->Present();
}

TEST(HeadlessWindowTest, ResizeQueuesTheNewSize) {
    auto window = HeadlessWindow::Create(64, 64);
    ASSERT_NE(window, nullptr);
    // Drops the created record, so that the count below covers the resize calls alone.
    Drain();
    window->Resize(128, 32);
    window->Resize(0, 10);  // refused
    const auto events = DrainAll();
    // Two calls leave one record: the refused 0x10 queues nothing, and the size read back below is
    // still 128x32.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, EventType::WindowResized);
    EXPECT_EQ(events[0].window, window.get());
    EXPECT_EQ(events[0].size.width, 128);
    EXPECT_EQ(events[0].size.height, 32);
    int32_t w = 0, h = 0;
    window->GetPixelSize(w, h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 32);
}

TEST(HeadlessWindowTest, SeveralWindowsLiveSideBySide) {
    auto a = HeadlessWindow::Create(16, 16);
    auto b = HeadlessWindow::Create(32, 32);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a.reset();
    EXPECT_TRUE(b->MakeCurrent()) << "the shared display outlives the first window";
    b.reset();
    auto c = HeadlessWindow::Create(8, 8);
    EXPECT_NE(c, nullptr) << "the display comes back after the last window went";
    Drain();
}

TEST(HeadlessWindowTest, InvalidSizesAreRefused) {
    Drain();
    // Each pair has one bad side and one good one: a zero width, a negative height, and a width
    // one past the limit.
    const int32_t sizes[][2] = {{0, 10}, {10, -1}, {HeadlessWindow::kMaxSize + 1, 10}};
    for (const auto& size : sizes) {
        EXPECT_EQ(HeadlessWindow::Create(size[0], size[1]), nullptr) << size[0] << "x" << size[1];
    }
    EXPECT_TRUE(DrainAll().empty()) << "no created record for a window that was not made";
}

TEST(RenderWindowTest, NotificationsReachTheDelegateUntilItIsRemoved) {
    auto window = HeadlessWindow::Create(16, 16);
    ASSERT_NE(window, nullptr);
    Drain();
    RecordingDelegate delegate;
    window->SetDelegate(&delegate);
    EXPECT_EQ(window->GetDelegate(), &delegate);
    window->NotifyCreated();
    // The window itself is 16x16. The delegate must be told 10x20, which shows that the arguments
    // are passed on as given.
    window->NotifyResized(10, 20);
    window->Render();
    window->NotifyDestroyed();
    // The calls are compared without pumping or polling anything, so each notification must have
    // reached the delegate before it returned.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"created", "resized 10x20", "render", "destroyed"}));
    EXPECT_EQ(delegate.window, window.get());

    // The delegate is declared after the window and so is destroyed first. Removing it here keeps
    // the window from holding a pointer to a dead object.
    window->SetDelegate(nullptr);
    EXPECT_NE(window->GetDelegate(), nullptr) << "a shared do-nothing delegate stands in";
    window->NotifyCreated();
    window->Render();
    EXPECT_EQ(delegate.calls.size(), 4u);
}

TEST(GLImplTest, StateGoesReadyAndBack) {
    GLImpl* gl = GetGLImpl();
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(gl, GetGLImpl());
    // GetGLImpl returns the same object on each call here, so its state may carry over from
    // earlier tests. Shutting it down first gives a known start at None.
    gl->Shutdown();
    EXPECT_EQ(gl->GetState(), GLImpl::None);
    EXPECT_TRUE(gl->Init());
    EXPECT_EQ(gl->GetState(), GLImpl::Ready);
    EXPECT_TRUE(gl->Recover());
    EXPECT_EQ(gl->GetState(), GLImpl::Ready);
    gl->Shutdown();
    EXPECT_EQ(gl->GetState(), GLImpl::None);
}

TEST(PlatformInfoTest, NameAndMainLoop) {
    EXPECT_STREQ(GetPlatformName(), "Linux");
    RunMainLoop();  // returns at once: the application's loop drives frames
}

TEST(CreateRenderWindowTest, WithoutADisplayTheAutomaticChoiceIsHeadless) {
    const char* display = std::getenv("DISPLAY");
    // Copied because changing the environment may invalidate the pointer from getenv. Afterwards
    // `display` is only tested for null, which tells an unset variable from an empty one.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    setenv("ZAVRA_HEADLESS", "1", 1);
    RenderWindowOptions options;
    options.width = 40;
    options.height = 30;
    auto window = CreateRenderWindow(options);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsHeadless());
    int32_t w = 0, h = 0;
    window->GetSize(w, h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    unsetenv("ZAVRA_HEADLESS");
    if (display) setenv("DISPLAY", saved.c_str(), 1);
    Drain();
}

TEST(CreateRenderWindowTest, AWindowWithoutADisplayFailsCleanly) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    // A display that does not exist, and no other video driver to fall back to.
    setenv("DISPLAY", ":987", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    RenderWindowOptions options;
    options.backend = WindowBackend::Window;
    // An explicit request for a real window gives null rather than a headless one. The automatic
    // request below runs in the same environment, so the backend option alone makes the
    // difference.
    EXPECT_EQ(CreateRenderWindow(options), nullptr);
    // The automatic choice falls back to rendering off-screen.
    options.backend = WindowBackend::Automatic;
    auto window = CreateRenderWindow(options);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsHeadless());
    // This test set DISPLAY itself, so a variable that was unset before has to be removed again,
    // not just left alone.
    if (display) {
        setenv("DISPLAY", saved.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
    unsetenv("SDL_VIDEODRIVER");
    Drain();
}

}  // namespace render_windows_test
}  // namespace zavra::platform
