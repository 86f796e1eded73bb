#pragma once
// The seek bar under the presentation: a thin full-width track (the bezel),
// a filled bar from the left edge to the knob, and a knob that snaps to
// evenly spaced step positions, one per path step. It can collapse into a
// hairline without a knob and expand again, with animation. The window
// controller owns one: it sets the steps when loading ends, moves it when
// the viewer reports a new step, collapses and expands it, and navigates
// when the bar sends its action, once at the end of every drag.
//
// Geometry is in the control's own coordinates, origin at the bottom left,
// y up (ZVPathSliderGeometry, a pure function). Drawing goes into a Dear
// ImGui draw list, where the control's frame is given in window points from
// the top left. Changes that are animated move the views there over
// kAnimationSeconds by linear interpolation. Main thread only.

#include <cstdint>
#include <functional>

#include "shell/Clock.h"
#include "shell/ZVColors.h"
#include "shell/ZVGeometry.h"

struct ImDrawList;

namespace zavra::shell {

// Everything the views' frames follow from.
struct ZVPathSliderState {
    double boundsWidth = 0.0;
    int64_t steps = 10;
    int64_t integerValue = 0;
    bool collapsed = false;
    bool tracking = false;
    double mouseX = 0.0;
    double expandedBarHeight = 10.0;
    double collapsedBarHeight = 1.0;
    ZVSize expandedKnobSize{30.0, 30.0};
};

struct ZVPathSliderGeometry {
    ZVSize knobSize;
    double knobMinX = 0.0;
    double knobMaxX = 0.0;
    double barHeight = 0.0;
    double barBottom = 0.0;
    int64_t pendingValue = 0;
    ZVPoint knobCenter;
    ZVRect barFrame;
    ZVRect bezelFrame;
    ZVRect knobFrame;
    double knobOpacity = 1.0;

    static ZVPathSliderGeometry Compute(const ZVPathSliderState& state);
};

class ZVPathSlider {
public:
    static constexpr double kAnimationSeconds = 0.25;

    explicit ZVPathSlider(const Clock& clock = SteadyClock::Instance());

    // The control's size in points; lays the views out again.
    void SetBounds(ZVSize bounds);
    ZVSize Bounds() const { return bounds_; }

    int64_t IntegerValue() const { return state_.integerValue; }
    void SetIntegerValue(int64_t value, bool animated = false);
    int64_t Steps() const { return state_.steps; }
    void SetSteps(int64_t steps);
    bool IsCollapsed() const { return state_.collapsed; }
    void SetCollapsed(bool collapsed, bool animated = false);
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled, bool animated = false);
    bool IsTracking() const { return state_.tracking; }

    double ExpandedBarHeight() const { return state_.expandedBarHeight; }
    void SetExpandedBarHeight(double height);
    double CollapsedBarHeight() const { return state_.collapsedBarHeight; }
    void SetCollapsedBarHeight(double height);
    ZVSize ExpandedKnobSize() const { return state_.expandedKnobSize; }
    void SetExpandedKnobSize(ZVSize size);

    ZVColor barColor;
    ZVColor bezelColor;
    ZVColor knobColor;
    // When set, a texture of the window's GUI back end that the knob shows
    // instead of its colour.
    void* knobImage = nullptr;

    // Sent at the end of every drag, also when the value did not change.
    std::function<void(ZVPathSlider&)> action;
    // Told whenever the value changes (the accessibility value-changed note).
    std::function<void(ZVPathSlider&)> valueChanged;

    // Layout: the height the layout gives the control, and how far the band
    // of the expanded bar lies from its top and bottom edges.
    double IntrinsicHeight() const { return state_.expandedBarHeight; }
    struct Insets {
        double top = 0.0;
        double left = 0.0;
        double bottom = 0.0;
        double right = 0.0;
    };
    Insets AlignmentRectInsets() const;

    // Pointer input in the control's coordinates (origin bottom left).
    void MouseDown(ZVPoint point);
    void MouseDragged(ZVPoint point);
    void MouseUp(ZVPoint point);

    // Keyboard stand-ins of the accessibility slider: one step either way,
    // animated, without sending the action; false at either end.
    int64_t AccessibilityValue() const { return state_.integerValue; }
    bool AccessibilityPerformIncrement();
    bool AccessibilityPerformDecrement();

    // The frames the views should reach, and where they are shown now.
    ZVPathSliderGeometry Geometry() const { return ZVPathSliderGeometry::Compute(state_); }
    struct Frames {
        ZVRect bar;
        ZVRect bezel;
        ZVRect knob;
        double knobOpacity = 1.0;
    };
    Frames PresentedFrames() const;
    bool IsAnimating() const;

    // Draws the bezel, the bar and the knob (on top) into `list`, the
    // control's frame being `frame` in window points from the top left.
    void Draw(ImDrawList& list, const ZVRect& frame) const;

private:
    void EndTracking(bool animated);
    void AdjustSubviews(bool animated);

    const Clock& clock_;
    ZVSize bounds_;
    ZVPathSliderState state_;
    bool enabled_ = true;
    Frames from_;
    Frames to_;
    double animationStart_ = -1.0;
};

}  // namespace zavra::shell
