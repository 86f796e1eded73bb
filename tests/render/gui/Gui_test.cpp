// The debug panels' GUI layer: key indices, hot keys, panel registration,
// event capture, and a GUI frame drawn through the renderer's back end.

#include "render/gui/Gui.h"

#include "tests/render/GuiTestContext.h"

#include "foundation/JobSystem.h"
#include "render/Renderer.h"
#include "render/gui/UI.h"
#include "foundation/platform/EventQueue.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace zavra::render::test {
namespace gui_test {

namespace type = platform::EventType;

// A code with bit 30 set keeps its low bits and gains bit 8: 0x4A is 74, and 74 + 256 = 330. A
// plain character such as 'a' is its own index.
TEST(GuiKeys, PlatformKeyCodesFoldIntoTheKeyArray) {
    struct Case {
        uint64_t code;
        int32_t index;
    };
    const Case cases[] = {
        {platform::KeyCode::Right, 335}, {platform::KeyCode::Left, 336}, {platform::KeyCode::Down, 337},
        {platform::KeyCode::Up, 338},    {platform::KeyCode::Escape, 27}, {'a', 97},
        {(1ull << 30) | 0x4A, 330},      // Home
        {(1ull << 30) | 0x1FF, 0x1FF},   // bit 8 already set stays set
    };
    for (const Case& c : cases) EXPECT_EQ(gui::KeyIndex(c.code), c.index) << std::hex << c.code;
}

// Counts its draws and then runs an optional hook, through which a test can submit ImGui windows
// or open another panel in the middle of a frame.
class CountingPanel final : public gui::UI {
public:
    void Draw() override {
        ++draws;
        if (onDraw) onDraw();
    }
    int draws = 0;
    std::function<void()> onDraw;
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override { StartGui(); }
    void TearDown() override { gui::Shutdown(); }

    static platform::Event KeyDown(uint64_t code) {
        platform::Event e;
        e.type = type::KeyDown;
        e.key.keyCode = code;
        return e;
    }

    // Runs one GUI frame after the clock has moved on.
    static void Frame() {
        // ImGui expects time to have passed between two frames, so the pause keeps the frame's
        // time step above zero.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        gui::NewFrame();
        gui::Render();
    }
};

// HandleEvent returns true when a hot key took the event. A key without a hot key and the release
// of a registered key both return false and run nothing.
TEST_F(GuiTest, HotKeysRunWhileTheGuiDoesNotWantTheKeyboard) {
    int pressed = 0;
    gui::RegisterHotKey('r', [&pressed] { ++pressed; });
    EXPECT_TRUE(gui::HandleEvent(KeyDown('r')));
    EXPECT_FALSE(gui::HandleEvent(KeyDown('s')));
    platform::Event up = KeyDown('r');
    up.type = type::KeyUp;
    EXPECT_FALSE(gui::HandleEvent(up));
    EXPECT_EQ(pressed, 1);
    // Had the first action stayed registered beside the new one, the next press would give 12
    // instead of 11.
    gui::RegisterHotKey('r', [&pressed] { pressed += 10; });  // replaces
    EXPECT_TRUE(gui::HandleEvent(KeyDown('r')));
    EXPECT_EQ(pressed, 11);
    // The return value is the number of hot keys removed, so removing one that is already gone
    // gives 0.
    EXPECT_EQ(gui::UnregisterHotKey('r'), 1);
    EXPECT_EQ(gui::UnregisterHotKey('r'), 0);
    EXPECT_FALSE(gui::HandleEvent(KeyDown('r')));
}

TEST_F(GuiTest, PanelsDrawOnlyWhenRegisteredVisibleAndTheDisplayIsSet) {
    CountingPanel panel;
    {
        CountingPanel opened;
        // Opens a second panel while the GUI is drawing the first, so registration has to work in
        // the middle of a frame.
        panel.onDraw = [&opened] { opened.Open(); };
        panel.Show();
        panel.Show();  // registered once
        Frame();       // display of 1 x 1: no frame
        EXPECT_EQ(panel.draws, 0);
        gui::SetDisplaySize(320, 200);
        Frame();  // registered but hidden
        EXPECT_EQ(panel.draws, 0);
        panel.visible = true;
        Frame();
        // One draw, although Show was called twice: a second entry for the same panel would make
        // it two.
        EXPECT_EQ(panel.draws, 1);
        EXPECT_TRUE(opened.visible);
        EXPECT_TRUE(gui::IsRegistered(&opened));
        // The hook refers to `opened`, which is destroyed at the end of this block while `panel`
        // goes on drawing, so it has to be cleared first.
        panel.onDraw = nullptr;
        Frame();
        // A count of one after this second frame means that a panel opened during a frame is first
        // drawn in the next.
        EXPECT_EQ(opened.draws, 1);
    }  // a destroyed panel leaves the list
    Frame();
    EXPECT_EQ(panel.draws, 3);
    EXPECT_TRUE(gui::GetIniPath().ends_with("imgui.ini")) << gui::GetIniPath();
}

TEST_F(GuiTest, MouseEventsAreTakenOnlyOverAGuiWindow) {
    gui::SetDisplaySize(200, 200);
    CountingPanel panel;
    panel.onDraw = [] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(100, 100));
        ImGui::Begin("panel");
        ImGui::End();
    };
    panel.Open();
    platform::Event move;
    move.type = type::MouseMove;
    // Outside the window the canvas keeps the mouse.
    platform::SetMouseState(0, 150, 150);
    // ImGui decides at the start of a frame which window is under the mouse, from the windows it
    // already knows. The first frame creates the window and the second tests the mouse against it.
    Frame();
    Frame();
    EXPECT_FALSE(gui::HandleEvent(move));
    platform::SetMouseState(0, 50, 50);
    Frame();
    Frame();
    EXPECT_TRUE(gui::HandleEvent(move));
    platform::Event wheel;
    wheel.type = type::MouseWheel;
    wheel.mouse.wheelY = 10;
    EXPECT_TRUE(gui::HandleEvent(wheel));
    // A platform wheel value of 10 reaches ImGui as 2 steps.
    EXPECT_FLOAT_EQ(ImGui::GetIO().MouseWheel, 2.0f);
    // The mouse state is set through a platform function and not through the fixture, so it is put
    // back for the tests that follow.
    platform::SetMouseState(0, 0, 0);
}

TEST_F(GuiRenderTest, AWindowIsDrawnWithTheGuiProgramInsideItsClipRectangle) {
    gui::SetDisplaySize(kTargetSize, kTargetSize);
    CountingPanel panel;
    panel.onDraw = [] {
        ImGui::SetNextWindowPos(ImVec2(8, 8));
        ImGui::SetNextWindowSize(ImVec2(40, 40));
        ImGui::Begin("box", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoDecoration);
        ImGui::End();
    };
    panel.Open();
    // The target is cleared once, before both frames. The window covers 8 to 48 in both
    // directions, so (28, 28) is its centre, while (2, 2) and (60, 60) must still be exactly red
    // after each frame.
    ClearTarget(1.0f, 0.0f, 0.0f, 1.0f);
    Renderer& renderer = *Renderer::Get();
    for (int i = 0; i < 2; ++i) {
        renderer.BeginFrame(kTargetSize, kTargetSize);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        gui::NewFrame();
        gui::Render();
        const std::vector<RGBA> pixels = ReadTarget();
        // The style's window background, made opaque, as the GPU stores it.
        const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        const RGBA expected = Premultiplied(bg.x, bg.y, bg.z, bg.w);
        // A difference of 2 per channel leaves room for rounding to 8 bits.
        EXPECT_LE(MaxDifference(PixelAt(pixels, 28, 28), expected), 2) << PixelAt(pixels, 28, 28);
        EXPECT_EQ(PixelAt(pixels, 2, 2), (RGBA{255, 0, 0, 255}));
        EXPECT_EQ(PixelAt(pixels, 60, 60), (RGBA{255, 0, 0, 255}));
        EXPECT_GE(Renderer::GetBackend()->GetCounters().drawElements, 1);
        renderer.EndFrame();
    }
}

}  // namespace gui_test
}  // namespace zavra::render::test
