#pragma once
// The bars over the canvas (the navigation bar with its border lines and the
// seek bar), in a Dear ImGui context of their own, apart from the engine's
// debug panel. The main loop offers it every pointer event before the
// engine's queue: an event over a shown bar, or any event of a drag that
// began on the seek bar, belongs to the bars and never reaches the canvas.
// Render builds the bars' draw data for the window's GUI back end.
//
// Frames are in window points from the top left (as pointer events are).
// Main thread only; one overlay at a time may be current in Dear ImGui.

#include <vector>

#include "foundation/platform/Event.h"
#include "shell/ZVGeometry.h"
#include "shell/ZVPathSlider.h"

struct ImGuiContext;
struct ImDrawData;

namespace zavra::shell {

// A border line of the navigation bar: a rectangle in the border colour.
struct ZVNavigationBarBorderView {
    ZVRect frame;  // window points from the top left
    void Draw(ImDrawList& list) const;
};

class ZVBarsOverlay {
public:
    explicit ZVBarsOverlay(const Clock& clock = SteadyClock::Instance());
    ~ZVBarsOverlay();
    ZVBarsOverlay(const ZVBarsOverlay&) = delete;
    ZVBarsOverlay& operator=(const ZVBarsOverlay&) = delete;

    ZVPathSlider& Slider() { return slider_; }
    void SetWindowSize(ZVSize size);
    void SetSliderFrame(const ZVRect& frame);
    void SetSliderHidden(bool hidden) { sliderHidden_ = hidden; }
    // The navigation bar's area and its border lines (top, left, centre,
    // right), drawn over its background.
    void SetNavigationBar(const ZVRect& frame, std::vector<ZVNavigationBarBorderView> borders);
    void SetNavigationBarHidden(bool hidden) { navigationBarHidden_ = hidden; }

    // True when the event is the bars' (and must not reach the canvas).
    bool HandleEvent(const platform::Event& event);

    // One frame of the bars; the data lives until the next Render.
    ImDrawData* Render();
    ImGuiContext* Context() const { return context_; }

private:
    bool OverBars(ZVPoint point) const;
    ZVPoint ToSlider(ZVPoint window) const;
    void FeedGui(const platform::Event& event);

    ImGuiContext* context_ = nullptr;
    ZVPathSlider slider_;
    ZVSize window_;
    ZVRect sliderFrame_;
    bool sliderHidden_ = false;
    ZVRect navigationBar_;
    std::vector<ZVNavigationBarBorderView> borders_;
    bool navigationBarHidden_ = true;
};

}  // namespace zavra::shell
