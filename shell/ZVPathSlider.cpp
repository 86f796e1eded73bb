/*
 * Maps a whole-number step to a knob position and a mouse position back to a step, and animates
 * between the resulting layouts. Setters and mouse handlers change state_, then AdjustSubviews has
 * Compute derive fresh frames from it and makes them the target. During a drag the value under the
 * mouse is only pending; EndTracking commits it. Draw shows the frames interpolated for the
 * current clock time, so the owner must keep redrawing while IsAnimating is true.
 */
#include "shell/ZVPathSlider.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace zavra::shell {

namespace {

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

ZVRect Lerp(const ZVRect& a, const ZVRect& b, double t) {
    return ZVRect{Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.width, b.width, t), Lerp(a.height, b.height, t)};
}

// A rectangle of the control (origin bottom left) in window points from the
// top left, the control's frame being `frame` there.
void FillRect(ImDrawList& list, const ZVRect& frame, const ZVRect& rect, const ZVColor& color, double opacity) {
    if (rect.IsEmpty() || opacity <= 0.0) return;
    ZVColor shown = color;
    shown.alpha *= opacity;
    // The control's y grows upwards and the window's downwards, so the rectangle's upper edge
    // becomes the smaller y. With the frame at y = 700 and 20 high, a rectangle at y = 6 and 8
    // high covers 706 to 714.
    const ImVec2 topLeft(float(frame.x + rect.x), float(frame.y + frame.height - (rect.y + rect.height)));
    const ImVec2 bottomRight(float(frame.x + rect.x + rect.width), float(frame.y + frame.height - rect.y));
    list.AddRectFilled(topLeft, bottomRight, shown.ToImGui());
}

}  // namespace

// A pure function of the state, so it can be called at any moment without disturbing an animation.
ZVPathSliderGeometry ZVPathSliderGeometry::Compute(const ZVPathSliderState& s) {
    ZVPathSliderGeometry g;
    // With one step or none there is nothing to choose: the knob has no size, and the divisions by
    // steps - 1 below are skipped.
    const bool fewSteps = s.steps <= 1;
    g.knobSize = (fewSteps || s.collapsed) ? ZVSize{} : s.expandedKnobSize;
    // The knob's centre stays half a knob from either end, so the knob never overhangs the track.
    // Without a knob the range is the full width.
    g.knobMinX = g.knobSize.width / 2.0;
    g.knobMaxX = s.boundsWidth - g.knobSize.width / 2.0;
    g.barHeight = (s.collapsed || fewSteps) ? s.collapsedBarHeight : s.expandedBarHeight;
    // Centres the expanded bar on the knob's height: a 20 high knob and an 8 high bar give 6. The
    // expanded sizes are used even when collapsed, so the bar's lower edge stays put.
    g.barBottom = std::max(s.expandedKnobSize.height - s.expandedBarHeight, 0.0) / 2.0;
    g.pendingValue = s.integerValue;
    // A control no wider than the knob has no track to drag along: the drag
    // keeps the value.
    if (s.tracking && !fewSteps && g.knobMaxX > g.knobMinX) {
        // Width 210, knob width 10 and 5 steps give a range of 5 to 205. A mouse at 80 maps to 75
        // * 4 / 200 = 1.5 and rounds to step 2, whose centre is 5 + 200 * 2 / 4 = 105. The knob
        // therefore snaps to steps while dragged.
        const double x = std::clamp(s.mouseX, g.knobMinX, g.knobMaxX);
        // std::round takes halves away from zero.
        g.pendingValue =
            static_cast<int64_t>(std::round((x - g.knobMinX) * double(s.steps - 1) / (g.knobMaxX - g.knobMinX)));
    }
    if (!fewSteps) {
        g.knobCenter.x = g.knobMinX + (g.knobMaxX - g.knobMinX) * double(g.pendingValue) / double(s.steps - 1);
        g.knobCenter.y = g.barBottom + g.barHeight / 2.0;
        g.barFrame = ZVRect{0.0, g.barBottom, g.knobCenter.x, g.barHeight};
    }
    g.bezelFrame = ZVRect{0.0, g.barBottom, s.boundsWidth, g.barHeight};
    g.knobFrame = ZVRect{g.knobCenter.x - g.knobSize.width / 2.0, g.knobCenter.y - g.knobSize.height / 2.0,
                         g.knobSize.width, g.knobSize.height};
    g.knobOpacity = s.collapsed ? 0.0 : 1.0;
    return g;
}

ZVPathSlider::ZVPathSlider(const Clock& clock) : clock_(clock) {
    barColor = ZVColors::SeekBarColor();
    bezelColor = ZVColors::NavigationBarBorderColor();
    knobColor = ZVColorWithIntegerValue(0xFFFFFF);
    // Fills to_ without animation, so there are frames to draw before the first change.
    AdjustSubviews(false);
}

void ZVPathSlider::SetBounds(ZVSize bounds) {
    bounds_ = bounds;
    state_.boundsWidth = bounds.width;
    AdjustSubviews(false);
}

// The value is stored as given; keeping it within 0 to steps - 1 is up to the caller. Setting the
// current value again does nothing and doesn't call valueChanged.
void ZVPathSlider::SetIntegerValue(int64_t value, bool animated) {
    if (value == state_.integerValue) return;
    state_.integerValue = value;
    if (state_.tracking) {
        EndTracking(animated);
    } else {
        AdjustSubviews(animated);
    }
    if (valueChanged) valueChanged(*this);
}

void ZVPathSlider::SetSteps(int64_t steps) {
    if (steps == state_.steps) return;
    state_.steps = steps;
    SetIntegerValue(0, false);
    if (state_.tracking) {
        EndTracking(false);
    } else {
        // SetIntegerValue returns early if the value was already 0, so the layout for the new step
        // count is done here.
        AdjustSubviews(false);
    }
}

void ZVPathSlider::SetCollapsed(bool collapsed, bool animated) {
    if (collapsed == state_.collapsed) return;
    state_.collapsed = collapsed;
    if (collapsed && state_.tracking) {
        EndTracking(animated);
    } else {
        AdjustSubviews(animated);
    }
}

void ZVPathSlider::SetEnabled(bool enabled, bool animated) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // No layout is needed otherwise, as the geometry doesn't depend on enabled_.
    if (!enabled && state_.tracking) EndTracking(animated);
}

void ZVPathSlider::SetExpandedBarHeight(double height) {
    if (height == state_.expandedBarHeight) return;
    state_.expandedBarHeight = height;
    AdjustSubviews(false);
}

void ZVPathSlider::SetCollapsedBarHeight(double height) {
    if (height == state_.collapsedBarHeight) return;
    state_.collapsedBarHeight = height;
    AdjustSubviews(false);
}

void ZVPathSlider::SetExpandedKnobSize(ZVSize size) {
    if (size == state_.expandedKnobSize) return;
    state_.expandedKnobSize = size;
    AdjustSubviews(false);
}

ZVPathSlider::Insets ZVPathSlider::AlignmentRectInsets() const {
    const double barBottom = Geometry().barBottom;
    // The space above the expanded bar: with a 20 high knob and an 8 high bar, 20 - (8 + 6) = 6,
    // equal to the space below.
    const double top = std::max(state_.expandedKnobSize.height, state_.expandedBarHeight) -
                       (state_.expandedBarHeight + barBottom);
    return Insets{top, 0.0, barBottom, 0.0};
}

void ZVPathSlider::MouseDown(ZVPoint point) {
    if (!enabled_) return;
    const ZVPathSliderGeometry g = Geometry();
    // The knob can be taller than the bar, so either one accepts the press. A press on the bare
    // track sends the knob there at once.
    if (!g.knobFrame.Contains(point) && !g.bezelFrame.Contains(point)) return;
    state_.mouseX = point.x;
    state_.tracking = true;
    AdjustSubviews(true);
}

void ZVPathSlider::MouseDragged(ZVPoint point) {
    if (!enabled_ || !state_.tracking) return;
    state_.mouseX = point.x;
    AdjustSubviews(true);
}

void ZVPathSlider::MouseUp(ZVPoint point) {
    if (!state_.tracking) return;
    state_.mouseX = point.x;
    EndTracking(true);
}

void ZVPathSlider::EndTracking(bool animated) {
    // Read while tracking is still set; afterwards Compute would return the old value instead of
    // the one under the mouse. Clearing the flag before SetIntegerValue keeps that call from
    // coming back here.
    const int64_t value = Geometry().pendingValue;
    state_.tracking = false;
    if (value != state_.integerValue) {
        SetIntegerValue(value, animated);
    } else {
        AdjustSubviews(animated);
    }
    // Called even when the drag ended on the value it started from, and after valueChanged if the
    // value moved.
    if (action) action(*this);
}

bool ZVPathSlider::AccessibilityPerformIncrement() {
    // With 5 steps the last value is 4, and 4 + 1 >= 5 refuses to go on. Outside a drag, these two
    // methods trigger valueChanged but not action.
    if (state_.integerValue + 1 >= state_.steps) return false;
    SetIntegerValue(state_.integerValue + 1, true);
    return true;
}

bool ZVPathSlider::AccessibilityPerformDecrement() {
    if (state_.integerValue <= 0) return false;
    SetIntegerValue(state_.integerValue - 1, true);
    return true;
}

void ZVPathSlider::AdjustSubviews(bool animated) {
    const ZVPathSliderGeometry g = Geometry();
    const Frames target{g.barFrame, g.bezelFrame, g.knobFrame, g.knobOpacity};
    if (animated) {
        // Taken before the start time and target change, so an animation interrupted halfway
        // continues from where the frames are shown now instead of jumping.
        from_ = PresentedFrames();
        animationStart_ = clock_.Now();
    } else {
        // A negative start marks that no animation is running.
        animationStart_ = -1.0;
    }
    to_ = target;
}

bool ZVPathSlider::IsAnimating() const {
    return animationStart_ >= 0.0 && clock_.Now() - animationStart_ < kAnimationSeconds;
}

ZVPathSlider::Frames ZVPathSlider::PresentedFrames() const {
    if (!IsAnimating()) return to_;
    // The clock is read again after IsAnimating, so the time may have just run out; the clamp
    // keeps t from passing 1.
    const double t = std::clamp((clock_.Now() - animationStart_) / kAnimationSeconds, 0.0, 1.0);
    return Frames{Lerp(from_.bar, to_.bar, t), Lerp(from_.bezel, to_.bezel, t), Lerp(from_.knob, to_.knob, t),
                  Lerp(from_.knobOpacity, to_.knobOpacity, t)};
}

void ZVPathSlider::Draw(ImDrawList& list, const ZVRect& frame) const {
    const Frames shown = PresentedFrames();
    // Painted from back to front: the full track, the part up to the knob, then the knob.
    FillRect(list, frame, shown.bezel, bezelColor, 1.0);
    FillRect(list, frame, shown.bar, barColor, 1.0);
    if (knobImage == nullptr) {
        FillRect(list, frame, shown.knob, knobColor, shown.knobOpacity);
    } else if (!shown.knob.IsEmpty() && shown.knobOpacity > 0.0) {
        const ZVRect& k = shown.knob;
        const ImVec2 topLeft(float(frame.x + k.x), float(frame.y + frame.height - (k.y + k.height)));
        const ImVec2 bottomRight(float(frame.x + k.x + k.width), float(frame.y + frame.height - k.y));
        // The white tint leaves the image's colours as they are, and its alpha fades the image
        // with the knob.
        list.AddImage(knobImage, topLeft, bottomRight, ImVec2(0, 0), ImVec2(1, 1),
                      ZVColorWithIntegerValue(0xFFFFFF, shown.knobOpacity).ToImGui());
    }
}

}  // namespace zavra::shell
