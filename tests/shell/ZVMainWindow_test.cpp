// The main window's hover zones and the pointer's entries and exits.

#include "shell/ZVMainWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavra::shell {
namespace zvmain_window_test {

TEST(ZVMainWindowViewTest, ZonesFollowTheWindowSizeAndStayInsideIt) {
    const struct {
        ZVSize size;
        ZVRect lower;
        ZVRect rightMiddle;
    } cases[] = {
        {{1000, 700}, {0, 0, 1000, 100}, {850, 200, 150, 300}},
        {{1000, 250}, {0, 0, 1000, 100}, {850, 0, 150, 250}},
        {{100, 80}, {0, 0, 100, 80}, {0, 0, 100, 80}},
        {{0, 0}, {}, {}},
    };
    for (const auto& c : cases) {
        ZVMainWindowView view;
        view.UpdateTrackingAreas(c.size);
        EXPECT_EQ(view.LowerTrackingArea(), c.lower) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(view.RightMiddleTrackingArea(), c.rightMiddle) << c.size.width << "x" << c.size.height;
    }
}

struct ZoneLog : ZVMainWindowTrackingDelegate {
    void MouseDidEnterLowerAreaOfMainWindow(ZVMainWindow&) override { events.push_back("enter lower"); }
    void MouseDidExitLowerAreaOfMainWindow(ZVMainWindow&) override { events.push_back("exit lower"); }
    void MouseDidEnterRightMiddleAreaOfMainWindow(ZVMainWindow&) override { events.push_back("enter right"); }
    void MouseDidExitRightMiddleAreaOfMainWindow(ZVMainWindow&) override { events.push_back("exit right"); }
    std::vector<std::string> events;
};

TEST(ZVMainWindowTest, ThePointerFromTheTopEntersAndLeavesTheZones) {
    ZVMainWindow window;
    ZoneLog log;
    window.SetTrackingDelegate(&log);
    window.Resized({1000, 700});
    window.PointerMoved(500, 10);   // near the top: no zone
    window.PointerMoved(500, 650);  // 50 above the bottom edge
    window.PointerMoved(520, 660);
    EXPECT_TRUE(window.IsMouseInLowerArea());
    window.PointerMoved(900, 350);  // right edge, middle
    EXPECT_FALSE(window.IsMouseInLowerArea());
    EXPECT_TRUE(window.IsMouseInRightMiddleArea());
    window.PointerLeft();
    window.PointerMoved(10, 699);
    window.SetKeyWindow(false);  // zones track only in the key window
    window.SetKeyWindow(true);
    EXPECT_EQ(log.events, (std::vector<std::string>{"enter lower", "exit lower", "enter right", "exit right",
                                                     "enter lower", "exit lower", "enter lower"}));
}

TEST(ZVMainWindowTest, AResizeRebuildsTheZonesUnderAStillPointer) {
    ZVMainWindow window;
    ZoneLog log;
    window.SetTrackingDelegate(&log);
    window.Resized({1000, 700});
    window.PointerMoved(900, 550);  // 150 above the bottom: no zone
    EXPECT_TRUE(log.events.empty());
    // The window shrinks from the bottom: the pointer is now 50 above it.
    window.Resized({1000, 600});
    EXPECT_EQ(log.events, (std::vector<std::string>{"enter lower"}));
}

}  // namespace zvmain_window_test
}  // namespace zavra::shell
