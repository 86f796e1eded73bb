// The seek bar: its geometry, drags that snap to steps and send the action
// once per pick, collapsing, and its knob as Dear ImGui draws it headless.

#include "shell/ZVPathSlider.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "shell/ZVBarsOverlay.h"
#include "tests/shell/FakeClock.h"

namespace zavra::shell {
namespace zvpath_slider_test {

// The numbers the geometry cases share: a 30-wide knob in a 230-wide control keeps its centre
// between 15 and 215, so five steps lie 50 apart. The collapsed height of 2 differs from the live
// slider's 1, so expected frames here can't be reused in the tests that drive a ZVPathSlider.
ZVPathSliderState FiveSteps() {
    ZVPathSliderState state;
    state.boundsWidth = 230.0;
    state.steps = 5;
    state.expandedKnobSize = {30.0, 30.0};
    state.expandedBarHeight = 10.0;
    state.collapsedBarHeight = 2.0;
    return state;
}

// The step is (mouseX - 15) * 4 / 200, rounded and then held within 0 to 4. A mouse at 90 gives 75
// * 4 / 200 = 1.5 and picks 2, while 89.9 falls just short and picks 1.
TEST(ZVPathSliderGeometryTest, ADragSnapsToTheNearestStep) {
    const struct {
        double mouseX;
        int64_t pending;
    } cases[] = {
        {120.0, 2},  // 105 * 4 / 200 = 2.1
        {65.0, 1},   // exactly 1.0
        {90.0, 2},   // 1.5: halves go up
        {89.9, 1},   {15.0, 0}, {215.0, 4}, {-50.0, 0}, {500.0, 4},
    };
    for (const auto& c : cases) {
        ZVPathSliderState state = FiveSteps();
        state.tracking = true;
        state.mouseX = c.mouseX;
        const ZVPathSliderGeometry g = ZVPathSliderGeometry::Compute(state);
        EXPECT_EQ(g.knobMinX, 15.0);
        EXPECT_EQ(g.knobMaxX, 215.0);
        EXPECT_EQ(g.pendingValue, c.pending) << c.mouseX;
        // The knob sits at the picked step and not under the mouse: a mouse at 120 picks 2, which
        // puts the centre at 115.
        EXPECT_EQ(g.knobCenter.x, 15.0 + 50.0 * double(c.pending)) << c.mouseX;
        // The bar starts at x 0, so its width equals the x of the knob's centre.
        EXPECT_EQ(g.barFrame.width, g.knobCenter.x) << c.mouseX;
    }
}

// y grows upwards here, so a frame's y is its bottom edge. Value 2 puts the knob's centre at 15 +
// 2 * 50 = 115; collapsed, the knob shrinks to a point there, at half the thin bar's height: 10 +
// 2 / 2 = 11. With one step or none there is nothing to choose, so the knob and bar are empty and
// the track is thin even though the state isn't collapsed.
TEST(ZVPathSliderGeometryTest, FramesByStateCollapsedAndFewSteps) {
    const struct {
        const char* name;
        int64_t steps;
        int64_t value;
        bool collapsed;
        ZVRect knob;
        ZVRect bar;
        ZVRect bezel;
        double opacity;
    } cases[] = {
        {"expanded", 5, 2, false, {100, 0, 30, 30}, {0, 10, 115, 10}, {0, 10, 230, 10}, 1.0},
        {"first step", 5, 0, false, {0, 0, 30, 30}, {0, 10, 15, 10}, {0, 10, 230, 10}, 1.0},
        {"collapsed keeps the bar's bottom", 5, 2, true, {115, 11, 0, 0}, {0, 10, 115, 2}, {0, 10, 230, 2}, 0.0},
        {"one step shows only the track", 1, 0, false, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 10, 230, 2}, 1.0},
        {"no steps", 0, 0, false, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 10, 230, 2}, 1.0},
    };
    for (const auto& c : cases) {
        ZVPathSliderState state = FiveSteps();
        state.steps = c.steps;
        state.integerValue = c.value;
        state.collapsed = c.collapsed;
        const ZVPathSliderGeometry g = ZVPathSliderGeometry::Compute(state);
        EXPECT_EQ(g.knobFrame, c.knob) << c.name;
        EXPECT_EQ(g.barFrame, c.bar) << c.name;
        EXPECT_EQ(g.bezelFrame, c.bezel) << c.name;
        EXPECT_EQ(g.knobOpacity, c.opacity) << c.name;
    }
}

// The knob's centre has no room to move: both ends are at 15, so the mouse position can't be
// turned into a step by dividing by the travel. The current value stays, whatever the mouse says.
TEST(ZVPathSliderGeometryTest, AControlNoWiderThanItsKnobKeepsItsValue) {
    ZVPathSliderState state = FiveSteps();
    state.boundsWidth = 30.0;
    state.integerValue = 3;
    state.tracking = true;
    state.mouseX = 29.0;
    EXPECT_EQ(ZVPathSliderGeometry::Compute(state).pendingValue, 3);
}

class PathSliderTest : public ::testing::Test {
protected:
    PathSliderTest() {
        slider.SetSteps(5);
        slider.SetBounds({230, 30});
        slider.action = [this](ZVPathSlider& s) { actions.push_back(s.IntegerValue()); };
    }
    // Declared before the slider, which is built from it: members are initialised in this order.
    test::FakeClock clock;
    ZVPathSlider slider{clock};
    std::vector<int64_t> actions;
};

// The value stays at 0 during the drag and is set on release. A mouse at 160 gives 145 * 4 / 200 =
// 2.9, so the knob shows step 3 at 165, but the release at 120 gives 2.1 and decides the result:
// 2.
TEST_F(PathSliderTest, EveryDragEndsWithOneActionAlsoWhenNothingChanged) {
    slider.MouseDown({15, 15});
    slider.MouseDragged({70, 15});
    slider.MouseDragged({160, 15});
    EXPECT_TRUE(slider.IsTracking());
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(slider.IntegerValue(), 0);
    // While dragging the knob jumps from step to step.
    EXPECT_EQ(slider.Geometry().knobCenter.x, 165.0);
    slider.MouseUp({120, 15});
    EXPECT_EQ(actions, (std::vector<int64_t>{2}));
    EXPECT_EQ(slider.IntegerValue(), 2);

    // Released where it was pressed: the action comes with the same value.
    slider.MouseDown({115, 15});
    slider.MouseUp({115, 15});
    EXPECT_EQ(actions, (std::vector<int64_t>{2, 2}));
}

// The track covers y 10 to 20 and the knob, at value 0, x 0 to 30, so (100, 25) misses both. The
// second press is on the track, where it would start a drag if the slider were enabled.
TEST_F(PathSliderTest, APressOffTheTrackAndKnobIsIgnored) {
    slider.MouseDown({100, 25});  // above the track, beside the knob
    slider.MouseUp({100, 25});
    EXPECT_FALSE(slider.IsTracking());
    EXPECT_TRUE(actions.empty());
    slider.SetEnabled(false);
    slider.MouseDown({100, 15});
    EXPECT_FALSE(slider.IsTracking());
}

// A press at 165 picks step 3 of 0 to 4. The change first ends the drag and sends its action, and
// the dragged value wins over the 4 set from code. With nine steps the same mouse position is
// measured again on the new scale, 150 * 8 / 200 = 6, so the drag ends with 6.
TEST_F(PathSliderTest, ChangesFromCodeEndADragWithTheDraggedValue) {
    const struct {
        const char* name;
        std::function<void(ZVPathSlider&)> change;
        std::vector<int64_t> actions;
        int64_t value;
    } cases[] = {
        {"value", [](ZVPathSlider& s) { s.SetIntegerValue(4); }, {3}, 3},
        {"collapse", [](ZVPathSlider& s) { s.SetCollapsed(true); }, {3}, 3},
        {"disable", [](ZVPathSlider& s) { s.SetEnabled(false); }, {3}, 3},
        {"steps", [](ZVPathSlider& s) { s.SetSteps(9); }, {6}, 6},
    };
    for (const auto& c : cases) {
        ZVPathSlider s(clock);
        s.SetSteps(5);
        s.SetBounds({230, 30});
        std::vector<int64_t> sent;
        s.action = [&](ZVPathSlider& x) { sent.push_back(x.IntegerValue()); };
        s.MouseDown({165, 15});
        c.change(s);
        EXPECT_FALSE(s.IsTracking()) << c.name;
        EXPECT_EQ(sent, c.actions) << c.name;
        EXPECT_EQ(s.IntegerValue(), c.value) << c.name;
    }
}

// With no drag under way, a new step count puts the value back to 0. Code that sets both must
// therefore set the steps first.
TEST_F(PathSliderTest, NewStepsResetTheValueWithoutAnAction) {
    slider.SetIntegerValue(3);
    slider.SetSteps(8);
    EXPECT_EQ(slider.IntegerValue(), 0);
    EXPECT_TRUE(actions.empty());
}

// valueChanged also reports values set from code, unlike action. The two changes counted are the
// increment to 1 and the set to 4; the refused steps at either end return false and report
// nothing.
TEST_F(PathSliderTest, KeysStepOnceEitherWayAndStopAtTheEnds) {
    int changes = 0;
    slider.valueChanged = [&](ZVPathSlider&) { ++changes; };
    EXPECT_FALSE(slider.AccessibilityPerformDecrement());
    EXPECT_TRUE(slider.AccessibilityPerformIncrement());
    EXPECT_EQ(slider.AccessibilityValue(), 1);
    slider.SetIntegerValue(4);
    EXPECT_FALSE(slider.AccessibilityPerformIncrement());
    EXPECT_EQ(slider.IntegerValue(), 4);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(actions.empty());
}

// The presented frames follow the clock, so the test moves time by hand. Halfway, the knob is 30 /
// 2 = 15 wide and the bar (10 + 1) / 2 = 5.5 high. The knob ends as a point at the middle of the
// collapsed bar, 10 + 0.5.
TEST_F(PathSliderTest, CollapsingAnimatesTheKnobAwayInAQuarterSecond) {
    slider.SetIntegerValue(2);
    slider.SetCollapsed(true, true);
    EXPECT_EQ(slider.PresentedFrames().knobOpacity, 1.0);
    clock.Set(clock.Now() + ZVPathSlider::kAnimationSeconds / 2);
    const ZVPathSlider::Frames half = slider.PresentedFrames();
    EXPECT_DOUBLE_EQ(half.knobOpacity, 0.5);
    EXPECT_DOUBLE_EQ(half.knob.width, 15.0);
    EXPECT_DOUBLE_EQ(half.bar.height, 5.5);  // from 10 towards the collapsed 1
    EXPECT_EQ(half.bar.y, 10.0);             // the bottom edge stays
    clock.Set(clock.Now() + ZVPathSlider::kAnimationSeconds);
    EXPECT_FALSE(slider.IsAnimating());
    EXPECT_EQ(slider.PresentedFrames().knob, (ZVRect{115, 10.5, 0, 0}));
}

// The insets are what the 30-high knob leaves above and below the 10-high bar, (30 - 10) / 2 each.
// The knob's width of 26 plays no part.
TEST_F(PathSliderTest, AlignmentBandIsTheExpandedBar) {
    slider.SetExpandedKnobSize({26, 30});
    const ZVPathSlider::Insets insets = slider.AlignmentRectInsets();
    EXPECT_EQ(insets.bottom, 10.0);
    EXPECT_EQ(insets.top, 10.0);
    EXPECT_EQ(slider.IntrinsicHeight(), 10.0);
}

// The rectangles a draw list holds, in drawing order: each filled rectangle
// is four vertices.
struct DrawnRect {
    ZVRect rect;  // window points from the top left
    uint32_t color;
};

// Corners 0 and 2 of each four are opposite, top left and bottom right, which is enough for the
// frame. This holds while everything drawn is a plain quad: a rounded or anti-aliased shape adds
// other vertex counts and would shift all the groups after it.
std::vector<DrawnRect> DrawnRects(const ImDrawData& data) {
    std::vector<DrawnRect> rects;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        for (int v = 0; v + 3 < list.VtxBuffer.Size; v += 4) {
            const ImDrawVert& a = list.VtxBuffer[v];
            const ImDrawVert& c = list.VtxBuffer[v + 2];
            rects.push_back({ZVRect{a.pos.x, a.pos.y, c.pos.x - a.pos.x, c.pos.y - a.pos.y}, a.col});
        }
    }
    return rects;
}

// Here y grows downwards from the window's top. The slider's frame starts at x 50, so step 2 of 5
// puts the knob at 50 + 100 = 150, and the last step at 50 + 200 = 250 for any step count above
// one.
TEST(PathSliderDrawingTest, TheKnobIsDrawnWhereTheTableSays) {
    const struct {
        const char* name;
        int64_t steps;
        int64_t value;
        bool collapsed;
        size_t rects;         // bezel, bar, knob as far as shown
        ZVRect knobInWindow;  // window points from the top left
    } cases[] = {
        {"step 2 of 5", 5, 2, false, 3, {150, 60, 30, 30}},
        {"step 0 of 5", 5, 0, false, 3, {50, 60, 30, 30}},
        {"last of 5", 5, 4, false, 3, {250, 60, 30, 30}},
        {"step 1 of 2", 2, 1, false, 3, {250, 60, 30, 30}},
        {"collapsed", 5, 2, true, 2, {}},
        {"one step", 1, 0, false, 1, {}},
    };
    for (const auto& c : cases) {
        test::FakeClock clock;
        ZVBarsOverlay overlay(clock);
        overlay.SetWindowSize({400, 100});
        overlay.SetSliderFrame({50, 60, 230, 30});
        ZVPathSlider& slider = overlay.Slider();
        slider.SetSteps(c.steps);
        // Set after the steps, since a new step count resets the value.
        slider.SetIntegerValue(c.value);
        // Without the animation argument the collapse takes effect at once. The clock stands still
        // here, so an animated one would still draw the knob.
        slider.SetCollapsed(c.collapsed);
        slider.knobColor = ZVColorWithIntegerValue(0xFFFFFF);
        const std::vector<DrawnRect> drawn = DrawnRects(*overlay.Render());
        // Stops the test on a wrong count, before the indexing below can run past the end.
        ASSERT_EQ(drawn.size(), c.rects) << c.name;
        // The track: the full width, its bottom 10 above the frame's bottom.
        const double track = c.collapsed || c.steps <= 1 ? 1.0 : 10.0;
        EXPECT_EQ(drawn[0].rect, (ZVRect{50, 80 - track, 230, track})) << c.name;
        EXPECT_EQ(drawn[0].color, ZVColors::NavigationBarBorderColor().ToImGui()) << c.name;
        if (c.rects >= 2) {
            EXPECT_EQ(drawn[1].color, ZVColors::SeekBarColor().ToImGui()) << c.name;
        }
        if (c.rects == 3) {
            EXPECT_EQ(drawn[2].rect, c.knobInWindow) << c.name;
            EXPECT_EQ(drawn[2].color, 0xFFFFFFFFu) << c.name;
            // The bar reaches the knob's centre.
            EXPECT_EQ(drawn[1].rect.x + drawn[1].rect.width, c.knobInWindow.x + 15) << c.name;
        }
    }
}

// The address of a local serves as the texture's identity; it is compared and not read as an
// image. The image is a quad of four vertices too, so it still counts as the third rectangle.
TEST(PathSliderDrawingTest, AKnobImageIsDrawnWithItsTextureInTheKnobsPlace) {
    test::FakeClock clock;
    ZVBarsOverlay overlay(clock);
    overlay.SetWindowSize({400, 100});
    overlay.SetSliderFrame({50, 60, 230, 30});
    ZVPathSlider& slider = overlay.Slider();
    slider.SetSteps(5);
    slider.SetIntegerValue(2);
    int texture = 0;
    slider.knobImage = &texture;
    const ImDrawData& data = *overlay.Render();
    const std::vector<DrawnRect> drawn = DrawnRects(data);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[2].rect, (ZVRect{150, 60, 30, 30}));
    bool drawsTexture = false;
    // The track and bar may be in commands with another texture, so one match among the commands
    // is enough.
    for (const ImDrawCmd& command : data.CmdLists[0]->CmdBuffer) drawsTexture |= command.TextureId == &texture;
    EXPECT_TRUE(drawsTexture);
}

}  // namespace zvpath_slider_test
}  // namespace zavra::shell
