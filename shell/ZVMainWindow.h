#pragma once
// The main window's two hover zones: the bottom strip, where the navigation
// bar and the seek bar live, and a zone at the middle of the right edge,
// where the viewer accessories appear. The content view (ZVMainWindowView)
// rebuilds the zones from its size whenever it changes; the window
// (ZVMainWindow) follows the pointer and tells its tracking delegate (the
// window controller) when it enters or leaves either zone.
//
// Zones are in the content view's coordinates, origin at the bottom left;
// the main loop reports pointer positions in window points from the top
// left, which the window flips. Zones track only while the window has the
// keyboard focus. Main thread only.

#include "shell/ZVGeometry.h"

namespace zavra::shell {

class ZVMainWindowView {
public:
    static constexpr double kLowerAreaHeight = 100.0;
    static constexpr double kRightMiddleAreaWidth = 150.0;
    static constexpr double kRightMiddleAreaHeight = 300.0;

    ZVSize Bounds() const { return bounds_; }
    // Rebuilds both zones for the view's new size.
    void UpdateTrackingAreas(ZVSize bounds);

    const ZVRect& LowerTrackingArea() const { return lower_; }
    const ZVRect& RightMiddleTrackingArea() const { return rightMiddle_; }

private:
    ZVSize bounds_;
    ZVRect lower_;
    ZVRect rightMiddle_;
};

class ZVMainWindow;

class ZVMainWindowTrackingDelegate {
public:
    virtual ~ZVMainWindowTrackingDelegate() = default;
    virtual void MouseDidEnterLowerAreaOfMainWindow(ZVMainWindow& window) = 0;
    virtual void MouseDidExitLowerAreaOfMainWindow(ZVMainWindow& window) = 0;
    virtual void MouseDidEnterRightMiddleAreaOfMainWindow(ZVMainWindow& window) = 0;
    virtual void MouseDidExitRightMiddleAreaOfMainWindow(ZVMainWindow& window) = 0;
};

class ZVMainWindow {
public:
    ZVMainWindowView& ContentView() { return contentView_; }
    // Not owned; outlives the window or is reset first.
    void SetTrackingDelegate(ZVMainWindowTrackingDelegate* delegate) { delegate_ = delegate; }

    // The window's content size changed (points).
    void Resized(ZVSize size);
    // The pointer moved to (x, y) in window points, origin top left.
    void PointerMoved(double x, double yFromTop);
    // The pointer left the window.
    void PointerLeft();
    // The window gained or lost the keyboard focus.
    void SetKeyWindow(bool key);

    bool IsMouseInLowerArea() const { return inLower_; }
    bool IsMouseInRightMiddleArea() const { return inRightMiddle_; }

private:
    void Track();
    void SetInLower(bool inside);
    void SetInRightMiddle(bool inside);

    ZVMainWindowView contentView_;
    ZVMainWindowTrackingDelegate* delegate_ = nullptr;
    bool key_ = true;
    bool pointerInside_ = false;
    ZVPoint pointer_;  // bottom-left coordinates
    bool inLower_ = false;
    bool inRightMiddle_ = false;
};

}  // namespace zavra::shell
