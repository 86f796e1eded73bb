#pragma once
// What the main window draws over the canvas, in a Dear ImGui context of its
// own, apart from the engine's debug panel: a video's picture where a video
// shows (under the bars), the navigation bar with its buttons, border lines
// and settings menu, and the seek bar. The main loop offers it every pointer
// event before the engine's queue: an event over a shown bar or the video,
// any event of a drag that began on the seek bar or of a press that began on
// a button, belongs to the overlay and never reaches the canvas. Render
// builds the draw data for the window's GUI back end.
//
// Frames are in window points from the top left (as pointer events are).
// Main thread only; one overlay at a time may be current in Dear ImGui.

#include <functional>
#include <vector>

#include "foundation/platform/Event.h"
#include "shell/ZVGeometry.h"
#include "shell/ZVNavigationBarView.h"
#include "shell/ZVPathSlider.h"

struct ImGuiContext;
struct ImDrawData;

namespace zavra::shell {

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
    bool IsSliderHidden() const { return sliderHidden_; }
    // While the canvas is hidden (nothing loaded yet), the window shows its
    // black background under the bars instead of the canvas's frame.
    void SetCanvasHidden(bool hidden) { canvasHidden_ = hidden; }
    ZVNavigationBarView& NavigationBar() { return navigationBar_; }
    void SetNavigationBarHidden(bool hidden) { navigationBarHidden_ = hidden; }

    // A video shown over the canvas: its picture (a texture of the window's
    // GUI back end, null while there is none yet) fills `frame`; with a play
    // button, a click on it runs `play`. Pointer events over the frame are
    // the video's.
    struct Video {
        void* texture = nullptr;
        ZVSize pictureSize;  // pixels, for the aspect ratio
        bool playButton = false;
        std::function<void()> play;
    };
    void ShowVideo(const ZVRect& frame, Video video);
    void MoveVideo(const ZVRect& frame) { videoFrame_ = frame; }
    void SetVideoPicture(void* texture, ZVSize pictureSize);
    void SetVideoPlayButton(bool shown) { video_.playButton = shown; }
    void HideVideo();
    bool IsShowingVideo() const { return videoShown_; }
    const Video& ShownVideo() const { return video_; }
    // Where the picture and the play button are drawn (letterboxed).
    ZVRect VideoPictureFrame() const;
    ZVRect VideoPlayButtonFrame() const;

    // True when the event is the bars' (and must not reach the canvas).
    bool HandleEvent(const platform::Event& event);

    // One frame of the bars; the data lives until the next Render.
    ImDrawData* Render();
    ImGuiContext* Context() const { return context_; }

private:
    static constexpr double kVideoPlayButtonSize = 72.0;

    bool OverBars(ZVPoint point) const;
    static bool WithinFromTop(const ZVRect& rect, ZVPoint point);
    bool HandleVideoEvent(const platform::Event& event, ZVPoint point);
    void DrawVideo(ImDrawList& list) const;
    ZVPoint ToSlider(ZVPoint window) const;
    void FeedGui(const platform::Event& event);

    ImGuiContext* context_ = nullptr;
    ZVPathSlider slider_;
    ZVSize window_;
    ZVRect sliderFrame_;
    bool sliderHidden_ = false;
    ZVNavigationBarView navigationBar_;
    bool navigationBarHidden_ = true;
    bool canvasHidden_ = false;
    bool videoShown_ = false;
    ZVRect videoFrame_;
    Video video_;
    bool videoPressed_ = false;
};

}  // namespace zavra::shell
