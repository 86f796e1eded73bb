/*
 * Draws the seek bar, the navigation bar and a video layer in an ImGui context of their own, and
 * decides which pointer events belong to them. HandleEvent feeds the event to ImGui and then
 * offers it to a running seek-bar drag, the navigation bar, the bars' area and the video, in that
 * order; a true result means that the canvas must not get it. Render paints from the same frames
 * that the hit tests use. Frames are measured from the window's top left corner, while the slider
 * counts upwards from its own bottom edge.
 */
#include "shell/ZVBarsOverlay.h"

#include <imgui.h>

#include <algorithm>

namespace zavra::shell {

namespace {

// Makes `context` current for the scope and restores the previous one, so
// the engine's debug panel keeps its own.
class CurrentContext {
public:
    explicit CurrentContext(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~CurrentContext() { ImGui::SetCurrentContext(previous_); }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

private:
    ImGuiContext* previous_;
};

bool IsPointerEvent(uint64_t type) {
    return type == platform::EventType::MouseDown || type == platform::EventType::MouseUp ||
           type == platform::EventType::MouseMove || type == platform::EventType::MouseWheel;
}

}  // namespace

ZVBarsOverlay::ZVBarsOverlay(const Clock& clock) : slider_(clock) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the bars keep no settings file
    io.LogFilename = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // The font atlas must exist before a frame; the back end uploads it.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui::SetCurrentContext(previous);
}

ZVBarsOverlay::~ZVBarsOverlay() {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::DestroyContext(context_);
    // When the bars' own context was the current one it no longer exists, so it is not made
    // current again.
    if (previous != context_) ImGui::SetCurrentContext(previous);
}

void ZVBarsOverlay::SetWindowSize(ZVSize size) { window_ = size; }

void ZVBarsOverlay::SetSliderFrame(const ZVRect& frame) {
    sliderFrame_ = frame;
    // The slider learns only its size; its place in the window stays here and is applied by
    // ToSlider and when drawing.
    slider_.SetBounds(ZVSize{frame.width, frame.height});
}

void ZVBarsOverlay::ShowVideo(const ZVRect& frame, Video video) {
    videoShown_ = true;
    videoFrame_ = frame;
    video_ = std::move(video);
}

// Changes only the picture, so it can be called for every new frame without losing the play action
// and button given to ShowVideo.
void ZVBarsOverlay::SetVideoPicture(void* texture, ZVSize pictureSize) {
    video_.texture = texture;
    video_.pictureSize = pictureSize;
}

void ZVBarsOverlay::HideVideo() {
    videoShown_ = false;
    // A press that is still held must not count as half a click on the next video. The reset below
    // also drops the texture pointer and the play action.
    videoPressed_ = false;
    video_ = Video{};
}

// Fits the picture into the frame with its proportions kept and centres it. A 1920 by 1080 picture
// in an 800 by 600 frame is scaled by the smaller ratio, 800 / 1920, to 800 by 450, with 75 left
// free above and below. While no picture size is known the whole frame is used.
ZVRect ZVBarsOverlay::VideoPictureFrame() const {
    const ZVSize picture = video_.pictureSize;
    if (picture.width <= 0.0 || picture.height <= 0.0 || videoFrame_.IsEmpty()) return videoFrame_;
    const double scale = std::min(videoFrame_.width / picture.width, videoFrame_.height / picture.height);
    const double width = picture.width * scale;
    const double height = picture.height * scale;
    return ZVRect{videoFrame_.x + (videoFrame_.width - width) / 2.0, videoFrame_.y + (videoFrame_.height - height) / 2.0,
                  width, height};
}

ZVRect ZVBarsOverlay::VideoPlayButtonFrame() const {
    if (!video_.playButton) return ZVRect{};
    const ZVRect picture = VideoPictureFrame();
    // The button shrinks with a small picture: one 40 high gets a button of at most 40, so it
    // never sticks out.
    const double side = std::min({kVideoPlayButtonSize, picture.width, picture.height});
    return ZVRect{picture.x + (picture.width - side) / 2.0, picture.y + (picture.height - side) / 2.0, side, side};
}

// A click needs the left press and the release both on the button; a release elsewhere only
// forgets the press. The result covers the whole video frame, black borders included, so the
// canvas behind gets nothing from there.
bool ZVBarsOverlay::HandleVideoEvent(const platform::Event& event, ZVPoint point) {
    const ZVRect button = VideoPlayButtonFrame();
    const bool onButton = WithinFromTop(button, point);
    const bool left = (event.button & platform::MouseButton::Left) != 0;
    if (event.type == platform::EventType::MouseDown && left) videoPressed_ = onButton;
    if (event.type == platform::EventType::MouseUp && left) {
        const bool click = videoPressed_ && onButton;
        videoPressed_ = false;
        if (click && video_.play) video_.play();
    }
    return WithinFromTop(videoFrame_, point);
}

ZVPoint ZVBarsOverlay::ToSlider(ZVPoint window) const {
    // Flips the vertical axis: with the slider at (20, 600) and 30 high, the window point (120,
    // 610) becomes (100, 20).
    return ZVPoint{window.x - sliderFrame_.x, sliderFrame_.y + sliderFrame_.height - window.y};
}

bool ZVBarsOverlay::OverBars(ZVPoint point) const {
    return (!sliderHidden_ && sliderFrame_.Contains(point)) || (!navigationBarHidden_ && navigationBar_.Contains(point));
}

// The left and top edges belong to the rectangle and the right and bottom ones do not, so a point
// on the border of two touching rectangles is in one of them only. An empty rectangle, such as
// that of an absent play button, contains nothing.
bool ZVBarsOverlay::WithinFromTop(const ZVRect& rect, ZVPoint point) {
    return !rect.IsEmpty() && point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y &&
           point.y < rect.y + rect.height;
}

bool ZVBarsOverlay::HandleEvent(const platform::Event& event) {
    if (!IsPointerEvent(event.type)) return false;
    // ImGui is fed before anyone can take the event, so its button state also follows releases
    // that end up elsewhere.
    FeedGui(event);
    const ZVPoint point{double(event.mouse.x), double(event.mouse.y)};
    const bool left = (event.button & platform::MouseButton::Left) != 0;
    // A drag that began on the seek bar stays the bars' wherever it goes.
    if (slider_.IsTracking()) {
        // During a drag the other pointer events are swallowed too, the wheel among them, and only
        // the left button's release ends it.
        if (event.type == platform::EventType::MouseMove) slider_.MouseDragged(ToSlider(point));
        if (event.type == platform::EventType::MouseUp && left) slider_.MouseUp(ToSlider(point));
        return true;
    }
    // The navigation bar first: its menu lies over the seek bar and the
    // canvas, and a press on a button keeps the pointer until released.
    if (!navigationBarHidden_ && navigationBar_.HandleEvent(event)) return true;
    if (!OverBars(point)) {
        const bool video = videoShown_ && HandleVideoEvent(event, point);
        // WantCaptureMouse was worked out when ImGui began its latest frame. It holds the pointer
        // for ImGui's own windows where they reach beyond the bars.
        CurrentContext current(context_);
        return video || ImGui::GetIO().WantCaptureMouse;
    }
    if (event.type == platform::EventType::MouseDown && left && !sliderHidden_ && sliderFrame_.Contains(point)) {
        slider_.MouseDown(ToSlider(point));
    }
    return true;
}

void ZVBarsOverlay::FeedGui(const platform::Event& event) {
    CurrentContext current(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(float(event.mouse.x), float(event.mouse.y));
    if (event.type == platform::EventType::MouseDown || event.type == platform::EventType::MouseUp) {
        const bool down = event.type == platform::EventType::MouseDown;
        if (event.button & platform::MouseButton::Left) io.MouseDown[0] = down;
        if (event.button & platform::MouseButton::Right) io.MouseDown[1] = down;
    }
    if (event.type == platform::EventType::MouseWheel) {
        // Added up, not assigned, because several wheel events can arrive between two frames;
        // ImGui clears the sums with each frame.
        io.MouseWheel += float(event.mouse.wheelY);
        io.MouseWheelH += float(event.mouse.wheelX);
    }
}

void ZVBarsOverlay::DrawVideo(ImDrawList& list) const {
    auto at = [](double x, double y) { return ImVec2(float(x), float(y)); };
    const ZVRect& f = videoFrame_;
    // The black ground goes first: it shows as borders around a picture of other proportions, and
    // alone while there is no texture.
    list.AddRectFilled(at(f.x, f.y), at(f.x + f.width, f.y + f.height), IM_COL32(0, 0, 0, 255));
    const ZVRect p = VideoPictureFrame();
    if (video_.texture != nullptr && !p.IsEmpty()) {
        list.AddImage(video_.texture, at(p.x, p.y), at(p.x + p.width, p.y + p.height));
    }
    const ZVRect b = VideoPlayButtonFrame();
    if (b.IsEmpty()) return;
    // A dark disc with a white triangle, as video pages show it.
    const ImVec2 centre = at(b.x + b.width / 2.0, b.y + b.height / 2.0);
    const double r = b.width / 2.0;
    list.AddCircleFilled(centre, float(r), IM_COL32(20, 20, 20, 255), 32);
    // The tip points right and the corners scale with the disc: a radius of 30 around (100, 100)
    // gives (115, 100), (91, 86.5) and (91, 113.5).
    list.AddTriangleFilled(at(centre.x + r * 0.5, centre.y), at(centre.x - r * 0.3, centre.y - r * 0.45),
                           at(centre.x - r * 0.3, centre.y + r * 0.45), IM_COL32(255, 255, 255, 255));
}

ImDrawData* ZVBarsOverlay::Render() {
    CurrentContext current(context_);
    ImGuiIO& io = ImGui::GetIO();
    // A window without a size yet still gives ImGui a display of at least 1 by 1.
    io.DisplaySize = ImVec2(float(std::max(window_.width, 1.0)), float(std::max(window_.height, 1.0)));
    // A fixed step: ImGui's clock advances by a sixtieth of a second per frame drawn, whatever
    // time has really passed.
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    // The background list lies beneath ImGui's windows, and within it later calls cover earlier
    // ones, so the order below is the stacking order.
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    if (canvasHidden_) list.AddRectFilled(ImVec2(0, 0), io.DisplaySize, IM_COL32(0, 0, 0, 255));
    if (videoShown_) DrawVideo(list);
    // The seek bar's knob stands over the navigation bar's top edge; the
    // settings menu opens over both.
    if (!navigationBarHidden_) navigationBar_.Draw(list);
    if (!sliderHidden_) slider_.Draw(list, sliderFrame_);
    if (!navigationBarHidden_) navigationBar_.DrawMenu(list);
    ImGui::Render();
    return ImGui::GetDrawData();
}

}  // namespace zavra::shell
