// The navigation bar's layout and clicks: a click is a left press and
// release on the same shown, enabled button; the bar keeps the pointer from
// a press on it until the release; the settings menu closes on any press.

#include "shell/ZVNavigationBarView.h"

#include <gtest/gtest.h>

#include "tests/shell/ShellEvents.h"

#include <optional>
#include <string>
#include <vector>

namespace zavra::shell {
namespace zvnavigation_bar_view_test {

using platform::Event;
namespace EventType = platform::EventType;

using test::PointerEvent;

struct Bar {
    Bar() {
        view.SetFrame({0, 556, 800, 44});
        view.action = [this](ZVNavigationButton b) { pressed.push_back(b); };
    }
    ZVPoint Centre(ZVNavigationButton which) const {
        const ZVRect& f = view.GetButton(which).frame;
        return {f.x + f.width / 2, f.y + f.height / 2};
    }
    ZVNavigationBarView view;
    std::vector<ZVNavigationButton> pressed;
};

TEST(ZVNavigationBarViewTest, AClickIsAPressAndAReleaseOnTheSameEnabledButton) {
    const struct {
        const char* name;
        ZVNavigationButton press;
        std::optional<ZVNavigationButton> release;  // none: released over the canvas
        uint8_t button;
        bool enabled;
        bool clicked;
    } cases[] = {
        {"next", ZVNavigationButton::Next, ZVNavigationButton::Next, platform::MouseButton::Left, true, true},
        {"slid off to another button", ZVNavigationButton::Next, ZVNavigationButton::Home,
         platform::MouseButton::Left, true, false},
        {"released over the canvas", ZVNavigationButton::Next, std::nullopt, platform::MouseButton::Left, true, false},
        {"right button", ZVNavigationButton::Next, ZVNavigationButton::Next, platform::MouseButton::Right, true,
         false},
        {"disabled", ZVNavigationButton::Previous, ZVNavigationButton::Previous, platform::MouseButton::Left, false,
         false},
    };
    for (const auto& c : cases) {
        Bar bar;
        bar.view.SetEnabled(c.press, c.enabled);
        const ZVPoint down = bar.Centre(c.press);
        const ZVPoint up = c.release ? bar.Centre(*c.release) : ZVPoint{400, 100};
        EXPECT_TRUE(bar.view.HandleEvent(PointerEvent(EventType::MouseDown, down.x, down.y, c.button))) << c.name;
        // The release belongs to the bar wherever it happens after a press on
        // it, so the canvas never sees half a click.
        const bool leftPress = c.button == platform::MouseButton::Left;
        EXPECT_EQ(bar.view.HandleEvent(PointerEvent(EventType::MouseUp, up.x, up.y, c.button)), leftPress || c.release)
            << c.name;
        EXPECT_EQ(bar.pressed.size(), c.clicked ? 1u : 0u) << c.name;
    }
}

TEST(ZVNavigationBarViewTest, HiddenButtonsTakeNoPlaceAndNoClicks) {
    Bar bar;
    bar.view.SetHidden(ZVNavigationButton::Play, true);
    EXPECT_TRUE(bar.view.GetButton(ZVNavigationButton::Play).frame.IsEmpty());
    bar.view.SetMuteButtonAtLeftEdge(true);
    EXPECT_EQ(bar.view.GetButton(ZVNavigationButton::Mute).frame.x, 0.0);
    bar.view.SetHidden(ZVNavigationButton::Play, false);
    bar.view.SetMuteButtonAtLeftEdge(false);
    EXPECT_EQ(bar.view.GetButton(ZVNavigationButton::Mute).frame.x, ZVNavigationBarView::kButtonWidth);
    // No two shown buttons overlap, and all lie inside the bar.
    for (int i = 0; i < kNavigationButtonCount; ++i) {
        const ZVRect a = bar.view.GetButton(ZVNavigationButton(i)).frame;
        EXPECT_GE(a.x, 0.0);
        EXPECT_LE(a.x + a.width, 800.0);
        for (int j = i + 1; j < kNavigationButtonCount; ++j) {
            const ZVRect b = bar.view.GetButton(ZVNavigationButton(j)).frame;
            EXPECT_TRUE(a.x + a.width <= b.x || b.x + b.width <= a.x) << i << " and " << j;
        }
    }
}

TEST(ZVNavigationBarViewTest, TheMenuRunsThePickedItemAndClosesOnAnyPress) {
    Bar bar;
    std::vector<std::string> ran;
    auto open = [&] {
        bar.view.PopUpMenu({{"one", false, [&] { ran.push_back("one"); }}, {"two", true, [&] { ran.push_back("two"); }}});
    };
    open();
    const ZVRect menu = bar.view.MenuFrame();
    EXPECT_EQ(menu.y + menu.height, 556.0) << "above the bar";
    EXPECT_EQ(menu.x + menu.width, bar.view.GetButton(ZVNavigationButton::Settings).frame.x +
                                       bar.view.GetButton(ZVNavigationButton::Settings).frame.width);
    const double x = menu.x + 5;
    const double second = menu.y + ZVNavigationBarView::kMenuItemHeight * 1.5;
    EXPECT_TRUE(bar.view.HandleEvent(PointerEvent(EventType::MouseDown, x, second)));
    EXPECT_TRUE(bar.view.HandleEvent(PointerEvent(EventType::MouseUp, x, second)));
    EXPECT_EQ(ran, (std::vector<std::string>{"two"}));
    EXPECT_FALSE(bar.view.IsMenuOpen());

    // A press over the canvas closes it, runs nothing and goes no further.
    open();
    EXPECT_TRUE(bar.view.HandleEvent(PointerEvent(EventType::MouseDown, 100, 100)));
    EXPECT_FALSE(bar.view.IsMenuOpen());
    EXPECT_FALSE(bar.view.HandleEvent(PointerEvent(EventType::MouseUp, 100, 100)));
    EXPECT_EQ(ran.size(), 1u);
}

}  // namespace zvnavigation_bar_view_test
}  // namespace zavra::shell
