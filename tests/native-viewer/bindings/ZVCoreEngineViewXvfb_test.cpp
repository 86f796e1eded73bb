// The canvas view on a real X display: an Xvfb server started by the test,
// the view's own SDL window, and input sent by xdotool as a person's mouse
// and keyboard would send it, which must arrive on the engine's queue as the
// canvas's records. Skipped only when Xvfb or xdotool is not installed.

#include "native-viewer/bindings/ZVCoreEngineView.h"

#include "foundation/platform/EventQueue.h"
#include "tests/platform/linux/XvfbServer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace zavra::shell {
namespace core_engine_view_xvfb_test {

using platform::Event;
namespace type = platform::EventType;

constexpr const char* kXdotool = "/usr/bin/xdotool";

// Runs xdotool with the arguments on the test's display; its first output
// line (a window id for "search").
std::string Xdotool(const std::string& arguments) {
    const std::string command = std::string(kXdotool) + " " + arguments + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        if (fgets(line, sizeof line, pipe) != nullptr) output = line;
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

class CoreEngineViewXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!::zavra::test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
        if (access(kXdotool, X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
        const auto display = server.Start("800x600x24");
        ASSERT_TRUE(display.has_value()) << "Xvfb did not start";
        setenv("DISPLAY", display->c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        Drain();
    }
    void TearDown() override {
        view.reset();
        SDL_Quit();
        Drain();
    }

    static std::vector<Event> Drain() {
        std::vector<Event> events;
        Event e;
        while (platform::PollEvent(e)) events.push_back(e);
        return events;
    }

    // Hands the window's SDL events to the view for a while, as the main
    // loop does, and returns what reached the engine's queue.
    std::vector<Event> Pump(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            SDL_Event e;
            while (SDL_PollEvent(&e) != 0) view->HandleSDLEvent(e);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Drain();
    }

    ::zavra::test::XvfbServer server;
    std::unique_ptr<ZVCoreEngineView> view;
};

TEST_F(CoreEngineViewXvfbTest, XdotoolInputArrivesAsTheCanvasRecords) {
    const std::string title = "canvas-input-" + std::to_string(getpid());
    view = ZVCoreEngineView::Create(title, 400, 300);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->RenderWindow()->IsHeadless());
    view->SetEngineReady(true);  // resize records pass; nothing updates the engine here
    const std::vector<Event> created = Pump(std::chrono::milliseconds(300));
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(created.front().type, type::WindowCreated);

    const std::string window = Xdotool("search --name '^" + title + "$'");
    ASSERT_FALSE(window.empty()) << "xdotool cannot find the window";
    Xdotool("windowfocus --sync " + window);
    Pump(std::chrono::milliseconds(200));

    // Window points from the top left, as the engine wants them.
    Xdotool("mousemove --window " + window + " 10 20 click 1");
    // Far enough from the first click for SDL to count afresh.
    Xdotool("mousemove --window " + window + " 250 200 click --repeat 2 --delay 50 1");
    Xdotool("mousemove --window " + window + " 100 100 mousedown 3 mousemove --window " + window +
            " 120 90 mouseup 3");
    Xdotool("key Right");
    Xdotool("key shift+super+Left");
    Xdotool("key a Escape");
    Xdotool("mousemove --window " + window + " 200 150 click 4 click 5");
    Xdotool("keydown ctrl click 4 keyup ctrl");
    Xdotool("windowsize --sync " + window + " 500 320");
    const std::vector<Event> events = Pump(std::chrono::milliseconds(800));

    std::vector<std::string> got;
    for (const Event& e : events) {
        char text[128];
        switch (e.type) {
            case type::MouseDown:
            case type::MouseUp:
                std::snprintf(text, sizeof text, "%s %d,%d button %d clicks %d",
                              e.type == type::MouseDown ? "down" : "up", e.mouse.x, e.mouse.y, e.button, e.clicks);
                break;
            case type::MouseMove:
                // Drag steps depend on how X reports the movement; their
                // button and end point do not.
                std::snprintf(text, sizeof text, "drag button %d", e.button);
                if (!got.empty() && got.back() == text) continue;
                break;
            case type::MouseWheel:
                std::snprintf(text, sizeof text, "wheel %d,%d scroll %d", e.mouse.x, e.mouse.y, e.mouse.wheelY);
                break;
            case type::KeyDown:
            case type::KeyUp:
                std::snprintf(text, sizeof text, "%s %llx mod %llx", e.type == type::KeyDown ? "key" : "key up",
                              (unsigned long long)e.key.keyCode, (unsigned long long)e.key.modifiers);
                break;
            case type::PinchChanged:
                std::snprintf(text, sizeof text, "pinch %.0f,%.0f scale %.2f", e.gestureX, e.gestureY, e.scale);
                break;
            case type::WindowResized:
                std::snprintf(text, sizeof text, "resized %dx%d", e.size.width, e.size.height);
                EXPECT_EQ(e.window, view->RenderWindow());
                break;
            default:
                std::snprintf(text, sizeof text, "type %llx", (unsigned long long)e.type);
        }
        got.push_back(text);
    }
    // xdotool presses a chord's modifiers first and lets them go before
    // the key; a modifier key is a key-0 record carrying the state after it.
    const std::vector<std::string> expected = {
        "down 10,20 button 1 clicks 1",    "up 10,20 button 1 clicks 1",
        "down 250,200 button 1 clicks 1",  "up 250,200 button 1 clicks 1",
        "down 250,200 button 1 clicks 2",  "up 250,200 button 1 clicks 2",
        "down 100,100 button 2 clicks 1",  "drag button 2",
        "up 120,90 button 2 clicks 1",     "key 4000004f mod 0",
        "key up 4000004f mod 0",           "key 0 mod 3",
        "key 0 mod c03",                   "key 40000050 mod c03",
        "key up 0 mod c00",                "key up 0 mod 0",
        "key up 40000050 mod 0",           "key 0 mod 0",
        "key up 0 mod 0",                  "key 0 mod 0",
        "key up 0 mod 0",                  "wheel 200,150 scroll 1",
        "wheel 200,150 scroll -1",         "key 0 mod c0",
        "pinch 200,150 scale 1.10",        "key up 0 mod 0",
        "resized 500x320"};
    EXPECT_EQ(got, expected);
}

// A canvas made hidden (the program's, until its document has opened) is
// not mapped at any moment before it is shown: no empty window flashes.
TEST_F(CoreEngineViewXvfbTest, AHiddenCanvasShowsOnlyWhenShown) {
    const std::string title = "canvas-hidden-" + std::to_string(getpid());
    view = ZVCoreEngineView::Create(title, 400, 300, /*hidden=*/true);
    ASSERT_NE(view, nullptr);
    const std::string visible = "search --onlyvisible --name '^" + title + "$'";
    EXPECT_FALSE(Xdotool("search --name '^" + title + "$'").empty()) << "the window is made";
    EXPECT_EQ(Xdotool(visible), "") << "mapped as it was made";
    Pump(std::chrono::milliseconds(300));
    EXPECT_EQ(Xdotool(visible), "");

    auto* window = dynamic_cast<platform::SDLWindow*>(view->RenderWindow());
    ASSERT_NE(window, nullptr);
    SDL_ShowWindow(SDL_GetWindowFromID(window->GetWindowId()));
    Pump(std::chrono::milliseconds(200));
    EXPECT_NE(Xdotool(visible), "");
}

}  // namespace core_engine_view_xvfb_test
}  // namespace zavra::shell
