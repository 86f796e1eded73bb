/*
 * Connects a render window, the engine and the platform event queue. SDL events are translated
 * into records; input records go onto the queue, while resizes pass through the layer, which keeps
 * the size and queues its own record. Each frame makes the window's context current and then
 * either updates the engine or clears the frame, depending on the ready flag. The shell's services
 * are kept process-wide, apart from any view, so they can be handed to a host that starts later.
 */
#include "native-viewer/bindings/ZVCoreEngineView.h"

#include <utility>

#include "engine/Engine.h"
#include "foundation/HostInterface.h"
#include "foundation/Log.h"
#include "foundation/platform/EventQueue.h"
#include "platform/linux/LinuxHost.h"

namespace zavra::shell {
namespace {

struct ShellServices {
    std::shared_ptr<platform::ZVMediaPlayerFactory> mediaPlayerFactory;
    platform::ZVURLHandler* urlHandler = nullptr;
};

ShellServices& Services() {
    static ShellServices services;
    return services;
}

// Empty when no host is registered or when the registered one is not a LinuxHost; callers must
// test for both through the one pointer.
std::shared_ptr<platform::LinuxHost> RunningHost() {
    return std::dynamic_pointer_cast<platform::LinuxHost>(HostInterface::Get());
}

}  // namespace

ZVCoreEngineLayer::ZVCoreEngineLayer(ZVCoreEngineView& view) : view_(view) {}

bool ZVCoreEngineLayer::Draw() {
    if (view_.IsEngineReady()) return GetEngine().Update();
    view_.RenderWindow()->ClearFrame();
    return true;
}

// The size is kept even while the engine is not ready. Nothing is queued then, and turning the
// flag on does not queue it either; PushResizeEvent can send the kept size afterwards.
void ZVCoreEngineLayer::SetBounds(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    PushResizeEvent();
}

void ZVCoreEngineLayer::PushResizeEvent() {
    if (!view_.IsEngineReady()) return;
    platform::Event resized;
    resized.type = platform::EventType::WindowResized;
    resized.window = view_.RenderWindow();
    // Assigning a whole Size makes it the union's active member in place of the mouse data that
    // Event's constructor sets up.
    resized.size = platform::Event::Size{0, 0, width_, height_};
    platform::PushEvent(resized);
}

std::unique_ptr<ZVCoreEngineView> ZVCoreEngineView::Create(const std::string& title, int32_t width, int32_t height,
                                                           bool hidden) {
    std::unique_ptr<platform::SDLWindow> window = platform::SDLWindow::Create(title, width, height, hidden);
    if (!window) {
        Log(kLogError, kLogTagCore, "No suitable pixel format!");
        return nullptr;
    }
    return std::make_unique<ZVCoreEngineView>(std::move(window));
}

// The layer receives a reference to a view still under construction, which is fine because its
// constructor only stores it. The ready flag is still false in the body, so SetBounds records the
// first size without queuing an event.
ZVCoreEngineView::ZVCoreEngineView(std::unique_ptr<platform::LinuxRenderWindow> window)
    : renderWindow_(std::move(window)), layer_(*this) {
    input_.window = renderWindow_.get();
    // Only an SDL window receives window events; SDL numbers its windows
    // from 1, so 0 matches none.
    if (auto* sdl = dynamic_cast<platform::SDLWindow*>(renderWindow_.get())) input_.windowId = sdl->GetWindowId();
    int32_t points[2] = {0, 0};
    renderWindow_->GetSize(points[0], points[1]);
    layer_.SetBounds(points[0], points[1]);
}

ZVCoreEngineView::~ZVCoreEngineView() = default;

void ZVCoreEngineView::SetBottomInset(int32_t points) {
    if (points == renderWindow_->BottomInset()) return;
    // The inset must be in place before the size is read, so that the layer gets the size that
    // goes with the new strip.
    renderWindow_->SetBottomInset(points);
    int32_t width = 0, height = 0;
    renderWindow_->GetSize(width, height);
    layer_.SetBounds(width, height);
}

void ZVCoreEngineView::SetMediaPlayerFactory(std::shared_ptr<platform::ZVMediaPlayerFactory> factory) {
    Services().mediaPlayerFactory = std::move(factory);
    InstallShellServices();
}

std::shared_ptr<platform::ZVMediaPlayerFactory> ZVCoreEngineView::MediaPlayerFactory() {
    return Services().mediaPlayerFactory;
}

void ZVCoreEngineView::SetURLHandler(platform::ZVURLHandler* handler) {
    Services().urlHandler = handler;
    // Clearing must reach the host too: it must not keep a handler that is
    // about to go.
    if (auto host = RunningHost(); host && handler == nullptr) host->SetURLHandler(nullptr);
    InstallShellServices();
}

platform::ZVURLHandler* ZVCoreEngineView::URLHandler() { return Services().urlHandler; }

void ZVCoreEngineView::InstallShellServices() {
    auto host = RunningHost();
    if (!host) return;
    // Until the shell has services of its own the host keeps its defaults.
    if (Services().mediaPlayerFactory) host->SetMediaPlayerFactory(Services().mediaPlayerFactory);
    if (Services().urlHandler) host->SetURLHandler(Services().urlHandler);
}

bool ZVCoreEngineView::DrawFrame() {
    if (!renderWindow_->MakeCurrent()) {
        Log(kLogError, kLogTagCore, "ZVCoreEngineView::DrawFrame: cannot make the window's context current");
        // True means "keep running": a context that cannot be made current costs this frame but
        // does not end the main loop, since false is kept for the engine's wish to stop.
        return true;
    }
    return layer_.Draw();
}

void ZVCoreEngineView::Present() { renderWindow_->Present(); }

bool ZVCoreEngineView::TranslateSDLEvent(const SDL_Event& event, std::vector<platform::Event>& records) {
    return platform::TranslateSDLEvent(event, input_, records);
}

// A window resize is not queued as it stands, because its height covers the whole window. The
// layer queues a replacement with the canvas's height, and only while the engine is ready; other
// records apart from Quit are queued regardless of that flag.
void ZVCoreEngineView::HandleEvent(const platform::Event& record) {
    switch (record.type) {
        case platform::EventType::Quit:
            return;
        case platform::EventType::WindowResized:
            // The record has the window's size; the canvas leaves out the
            // strip below it.
            layer_.SetBounds(record.size.width, renderWindow_->HeightAboveInset(record.size.height));
            return;
        default:
            platform::PushEvent(record);
            return;
    }
}

bool ZVCoreEngineView::HandleSDLEvent(const SDL_Event& event) {
    std::vector<platform::Event> records;
    // The answer is held back until the records are handled, so records that come with a close
    // request are still delivered.
    const bool open = TranslateSDLEvent(event, records);
    for (const platform::Event& record : records) HandleEvent(record);
    return open;
}

}  // namespace zavra::shell
