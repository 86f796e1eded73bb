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

void ZVNavigationBarBorderView::Draw(ImDrawList& list) const {
    if (frame.IsEmpty()) return;
    list.AddRectFilled(ImVec2(float(frame.x), float(frame.y)),
                       ImVec2(float(frame.x + frame.width), float(frame.y + frame.height)),
                       ZVColors::NavigationBarBorderColor().ToImGui());
}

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
    if (previous != context_) ImGui::SetCurrentContext(previous);
}

void ZVBarsOverlay::SetWindowSize(ZVSize size) { window_ = size; }

void ZVBarsOverlay::SetSliderFrame(const ZVRect& frame) {
    sliderFrame_ = frame;
    slider_.SetBounds(ZVSize{frame.width, frame.height});
}

void ZVBarsOverlay::SetNavigationBar(const ZVRect& frame, std::vector<ZVNavigationBarBorderView> borders) {
    navigationBar_ = frame;
    borders_ = std::move(borders);
}

ZVPoint ZVBarsOverlay::ToSlider(ZVPoint window) const {
    return ZVPoint{window.x - sliderFrame_.x, sliderFrame_.y + sliderFrame_.height - window.y};
}

bool ZVBarsOverlay::OverBars(ZVPoint point) const {
    return (!sliderHidden_ && sliderFrame_.Contains(point)) || (!navigationBarHidden_ && navigationBar_.Contains(point));
}

bool ZVBarsOverlay::HandleEvent(const platform::Event& event) {
    if (!IsPointerEvent(event.type)) return false;
    FeedGui(event);
    const ZVPoint point{double(event.mouse.x), double(event.mouse.y)};
    const bool left = (event.button & platform::MouseButton::Left) != 0;
    // A drag that began on the seek bar stays the bars' wherever it goes.
    if (slider_.IsTracking()) {
        if (event.type == platform::EventType::MouseMove) slider_.MouseDragged(ToSlider(point));
        if (event.type == platform::EventType::MouseUp && left) slider_.MouseUp(ToSlider(point));
        return true;
    }
    if (!OverBars(point)) {
        CurrentContext current(context_);
        return ImGui::GetIO().WantCaptureMouse;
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
        io.MouseWheel += float(event.mouse.wheelY);
        io.MouseWheelH += float(event.mouse.wheelX);
    }
}

ImDrawData* ZVBarsOverlay::Render() {
    CurrentContext current(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(std::max(window_.width, 1.0)), float(std::max(window_.height, 1.0)));
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    if (!navigationBarHidden_) {
        for (const auto& border : borders_) border.Draw(list);
    }
    if (!sliderHidden_) slider_.Draw(list, sliderFrame_);
    ImGui::Render();
    return ImGui::GetDrawData();
}

}  // namespace zavra::shell
