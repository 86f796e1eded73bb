// Pointer events over the bars stay with the bars; the canvas gets the rest.

#include "shell/ZVBarsOverlay.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "tests/shell/FakeClock.h"

namespace zavra::shell {
namespace zvbars_overlay_test {

using platform::Event;
namespace EventType = platform::EventType;

// The last mouse field is 1 for a wheel event and 0 for the others, so a wheel record carries a
// real movement.
Event Pointer(uint64_t type, int32_t x, int32_t y, uint8_t button = 0) {
    Event event;
    event.type = type;
    event.mouse = Event::Mouse{x, y, 0, 0, 0, type == EventType::MouseWheel ? 1 : 0};
    event.button = button;
    return event;
}

class BarsOverlayTest : public ::testing::Test {
protected:
    BarsOverlayTest() {
        overlay.SetWindowSize({800, 600});
        // The navigation bar along the bottom, the seek bar just above it.
        overlay.NavigationBar().SetFrame({0, 560, 800, 40});
        overlay.SetNavigationBarHidden(false);
        overlay.SetSliderFrame({0, 530, 800, 30});
        overlay.Slider().SetSteps(5);
        overlay.Slider().action = [this](ZVPathSlider& s) { picks.push_back(s.IntegerValue()); };
    }
    // Declared ahead of the overlay that is built on it, so that it is also destroyed after it.
    test::FakeClock clock;
    ZVBarsOverlay overlay{clock};
    std::vector<int64_t> picks;
};

TEST_F(BarsOverlayTest, EventsOverShownBarsNeverReachTheCanvas) {
    const struct {
        Event event;
        bool bars;
    } cases[] = {
        {Pointer(EventType::MouseMove, 400, 300), false},
        {Pointer(EventType::MouseDown, 400, 300, platform::MouseButton::Left), false},
        {Pointer(EventType::MouseUp, 400, 300, platform::MouseButton::Left), false},
        {Pointer(EventType::MouseWheel, 10, 10), false},
        {Pointer(EventType::MouseMove, 400, 580), true},
        {Pointer(EventType::MouseWheel, 400, 580), true},
        {Pointer(EventType::MouseDown, 700, 590, platform::MouseButton::Right), true},
        {Pointer(EventType::MouseUp, 700, 590, platform::MouseButton::Right), true},
        {Pointer(EventType::MouseMove, 10, 545), true},
        {Pointer(EventType::MouseMove, 10, 529), false},
    };
    // HandleEvent returns whether the bars took the event. The seek bar covers y 530 to 560 and
    // the navigation bar 560 to 600, so 545 and 580 are theirs while 529, one pixel above, is not.
    // The rows share one overlay, so each press is followed by its release before another position
    // is tried.
    for (const auto& c : cases) {
        EXPECT_EQ(overlay.HandleEvent(c.event), c.bars) << c.event.mouse.x << "," << c.event.mouse.y;
    }
    // A key has no position over a bar, so it is left for others to handle.
    Event key;
    key.type = EventType::KeyDown;
    EXPECT_FALSE(overlay.HandleEvent(key));
}

TEST_F(BarsOverlayTest, ADragFromTheSeekBarStaysWithItAndPicksOnce) {
    overlay.Render();
    // Knob 30 wide: steps at x 15, 207.5, 400, 592.5, 785 of the 800 track.
    EXPECT_TRUE(overlay.HandleEvent(Pointer(EventType::MouseDown, 20, 545, platform::MouseButton::Left)));
    // Dragged up over the canvas: still the bar's.
    EXPECT_TRUE(overlay.HandleEvent(Pointer(EventType::MouseMove, 300, 200)));
    EXPECT_TRUE(overlay.HandleEvent(Pointer(EventType::MouseMove, 600, 100)));
    // Moving the knob does not call the action yet; the value is reported on release.
    EXPECT_TRUE(picks.empty());
    EXPECT_TRUE(overlay.HandleEvent(Pointer(EventType::MouseUp, 590, 100, platform::MouseButton::Left)));
    // The release at x 590 is nearest to the step at 592.5, the fourth of five, whose value
    // counted from 0 is 3. The height of 100, far above the bar, plays no part.
    EXPECT_EQ(picks, (std::vector<int64_t>{3}));
    // The drag is over: the canvas has the pointer again.
    EXPECT_FALSE(overlay.HandleEvent(Pointer(EventType::MouseMove, 300, 200)));
    EXPECT_EQ(picks.size(), 1u);
}

TEST_F(BarsOverlayTest, HiddenBarsLetEventsThrough) {
    overlay.SetSliderHidden(true);
    overlay.SetNavigationBarHidden(true);
    // These are points the bars take when shown. Hidden, they must not start a drag either, since
    // a drag would hold on to the events that follow.
    EXPECT_FALSE(overlay.HandleEvent(Pointer(EventType::MouseDown, 20, 545, platform::MouseButton::Left)));
    EXPECT_FALSE(overlay.HandleEvent(Pointer(EventType::MouseMove, 400, 580)));
    EXPECT_FALSE(overlay.Slider().IsTracking());
}

TEST_F(BarsOverlayTest, KeepsItsOwnGuiContextApartFromTheCurrentOne) {
    ImGuiContext* other = ImGui::CreateContext();
    // Dear ImGui keeps its current context in a global. Rendering and event handling must
    // therefore put back the one they found, or another user's calls would land in the overlay's
    // context.
    ImGui::SetCurrentContext(other);
    overlay.Render();
    overlay.HandleEvent(Pointer(EventType::MouseMove, 1, 1));
    EXPECT_EQ(ImGui::GetCurrentContext(), other);
    EXPECT_NE(overlay.Context(), other);
    ImGui::DestroyContext(other);
}

}  // namespace zvbars_overlay_test
}  // namespace zavra::shell
