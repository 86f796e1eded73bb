/*
 * Drives the main window pass by pass and links SDL, the canvas, the window controller and the
 * bars. Events, due timers and posted calls can set closing_, but only the end of RunOnePass acts
 * on it, so the shutdown steps run in one place and in a fixed order. Input takes one of two
 * routes: window keys are settled on the SDL event itself, while the rest becomes canvas records
 * that Dispatch offers to the bars, the controller and the canvas in turn. The helpers at the top
 * build the controller's environment and adapt the viewer bridge to it. Window size and scale are
 * cached here so that drawing and layout agree.
 */
#include "shell/ZVApplicationMain.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>


#include "foundation/HostInterface.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "native-viewer/bindings/ZVZavraViewer.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/UrlOpener.h"
#include "platform/linux/SDLWindow.h"
#include "render/Renderer.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/TextureObject.h"
#include "shell/ShellLog.h"
#include "shell/ZVNotifications.h"

namespace zavra::shell {

namespace {

// Pinch and rotate count as pointer records here, but the bars overlay declines them at once, so
// they go on to the canvas even when the pointer is over a bar.
bool IsPointerRecord(uint64_t type) {
    namespace t = platform::EventType;
    return type == t::MouseDown || type == t::MouseUp || type == t::MouseMove || type == t::MouseWheel ||
           type == t::PinchChanged || type == t::RotateChanged;
}

// Gives null when the canvas has no window or one that is not SDL's, since a dynamic_cast of null
// is null too. The callers then skip their SDL calls.
SDL_Window* SDLWindowOf(ZVCoreEngineView& canvas) {
    auto* window = dynamic_cast<platform::SDLWindow*>(canvas.RenderWindow());
    return window == nullptr ? nullptr : SDL_GetWindowFromID(window->GetWindowId());
}

// The viewer bridge as the window drives it, reporting to the controller.
class BridgedViewer final : public ZVMainWindowViewer, public ZVZavraViewerDelegate {
public:
    BridgedViewer(std::unique_ptr<ZVZavraViewer> bridge, ZVMainWindowController& controller,
                  ZVOpeningListener opening)
        : bridge_(std::move(bridge)), controller_(controller), opening_(std::move(opening)) {
        // The bridge gets a plain pointer to this object, so the object must not move and has to
        // withdraw itself before it goes.
        bridge_->SetDelegate(this);
    }
    // The members are destroyed only after this body, so the bridge has lost its delegate before
    // its own destruction starts and cannot report into a half-destroyed object.
    ~BridgedViewer() override { bridge_->SetDelegate(nullptr); }

    bool OpenZavra(const std::string& path, const std::string& oid) override {
        const bool started = bridge_->OpenZavra(path, oid);
        // The document opens on a frame of an engine that runs; without one
        // nothing will ever show.
        if (!started && opening_) {
            opening_(viewer::PackageProblem{viewer::kPackageNoRenderer, "the engine did not start"});
        }
        return started;
    }
    void GoToOverview() override { bridge_->GoToOverview(); }
    void ZoomIn() override { bridge_->ZoomIn(); }
    void ZoomOut() override { bridge_->ZoomOut(); }
    void GoToNextPathStep() override { bridge_->GoToNextPathStep(); }
    void GoToPreviousPathStep() override { bridge_->GoToPreviousPathStep(); }
    void GoToActionIndexAtPathStep(int32_t action, int32_t step) override {
        bridge_->GoToActionIndexAtPathStep(action, step);
    }
    int64_t NumberOfActionsAtPathStep(int64_t step) override {
        return bridge_->NumberOfActionsAtPathStep(static_cast<int32_t>(step));
    }
    int64_t PathLength() override { return bridge_->PathLength(); }
    int64_t CurrentPathStep() override { return bridge_->CurrentPathStep(); }
    int64_t CurrentActionIndex() override { return bridge_->CurrentActionIndex(); }
    int64_t LoadingStatus() override { return bridge_->LoadingStatus(); }
    void Stop() override { bridge_->Stop(); }

    void ZavraViewerDidNavigateToPathPosition(ZVZavraViewer&, viewer::PathPosition position) override {
        controller_.ZavraViewerDidNavigateToPathPosition(position.step, position.action);
    }
    void TransitionDidBeginForZavraViewer(ZVZavraViewer&) override { controller_.TransitionDidBeginForZavraViewer(); }
    void ZavraViewerDidChangeLoadingStatus(ZVZavraViewer&, ZVLoadingStatus status) override {
        controller_.ZavraViewerDidChangeLoadingStatus(status);
    }
    // An empty refusal is passed on as it is and means that the document opened. Together with the
    // report in OpenZavra, the listener hears of both an engine that did not start and a document
    // that was refused.
    void ZavraViewerDidOpenDocument(ZVZavraViewer&, const std::optional<viewer::PackageProblem>& refusal) override {
        if (opening_) opening_(refusal);
    }

private:
    std::unique_ptr<ZVZavraViewer> bridge_;
    ZVMainWindowController& controller_;
    ZVOpeningListener opening_;
};

// Null when no host is set or the host is of another kind, so every use tests the result first.
std::shared_ptr<platform::LinuxHost> Host() {
    return std::dynamic_pointer_cast<platform::LinuxHost>(HostInterface::Get());
}

}  // namespace

// The loop, the notification center and the textures are kept as pointers or references and must
// outlive the returned environment. The canvas is shared instead: the viewer factory holds a
// reference of its own.
ZVMainWindowEnvironment MakeMainWindowEnvironment(std::shared_ptr<ZVCoreEngineView> canvas, RunLoop& loop,
                                                  platform::NotificationCenter& center,
                                                  ZVPictureTextures& textures, ZVOpeningListener opening,
                                                  std::shared_ptr<viewer::CheckedDocument> checked) {
    ZVMainWindowEnvironment env;
    env.loop = &loop;
    env.center = &center;
    env.pictureTextures = &textures;
    // The lambda is mutable because its first call takes `checked` out of the capture. `opening`
    // is copied into each viewer, so later viewers report to it as well.
    env.makeViewer = [canvas, opening = std::move(opening), checked = std::move(checked)](
                         const ZVPathTable& paths, const std::optional<std::string>& configFile,
                         bool useSharedAssets, ZVMainWindowController& controller) mutable {
        auto bridge = std::make_unique<ZVZavraViewer>(paths, configFile, useSharedAssets, canvas);
        // The exchange leaves the captured pointer null, so a second call makes its bridge without
        // a handed-over document. The old pointer lives until the end of the statement, long
        // enough to move the document out of it.
        if (checked) bridge->HandOver(std::move(*std::exchange(checked, nullptr)));
        return std::make_unique<BridgedViewer>(std::move(bridge), controller, opening);
    };
    // Serves both registering and withdrawing: with a null controller the factory stays empty and
    // both canvas hooks are set to null.
    env.registerServices = [](ZVMainWindowController* controller) {
        // The controller is not owned: the shared pointer only hands it on.
        std::shared_ptr<platform::ZVMediaPlayerFactory> factory;
        // The deleter does nothing, so dropping the last reference leaves the controller alive.
        // Whoever owns the controller has to call this function with null before destroying it.
        if (controller != nullptr) factory.reset(controller, [](platform::ZVMediaPlayerFactory*) {});
        ZVCoreEngineView::SetMediaPlayerFactory(factory);
        ZVCoreEngineView::SetURLHandler(controller);
        // A controller that goes takes its factory from a running host too.
        if (auto host = Host(); host && controller == nullptr) host->SetMediaPlayerFactory(nullptr);
    };
    env.openURLWithSystem = [](const std::string& url) { return platform::UrlOpener().Open(url); };
    if (auto host = Host()) env.hostedVideoHost = host->HostedVideoServices();
    // Posted calls run in the RunDue step of a pass, so a report lands on the main thread between
    // event handling and drawing, not in the middle of either.
    env.deliver = [&loop](std::function<void()> call) { loop.Post(std::move(call)); };
    return env;
}

ZVRendererPictureTextures::~ZVRendererPictureTextures() { Release(); }

// An unusable picture leaves the last texture in place, which may be null. The buffer must hold
// four bytes a pixel: 640 by 360 needs 921600 bytes. The factors are widened to size_t first, so
// that large sizes do not overflow 32-bit arithmetic.
void* ZVRendererPictureTextures::Upload(const platform::ZVPlayerView::Picture& picture) {
    render::RenderBackend* backend = render::Renderer::GetBackend();
    if (backend == nullptr || picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() < size_t(picture.width) * size_t(picture.height) * 4) {
        return texture_;
    }
    // A picture of the same size reuses the texture and only replaces its pixels. When creation
    // fails the size is recorded all the same, but the null texture makes the next call try again.
    if (texture_ == nullptr || picture.width != width_ || picture.height != height_) {
        Release();
        texture_ = backend->CreateTexture(picture.width, picture.height, render::TextureFormat::RGBA, 1, false);
        width_ = picture.width;
        height_ = picture.height;
    }
    if (texture_ != nullptr) static_cast<render::TextureObject*>(texture_)->Upload(picture.rgba.data());
    return texture_;
}

// Without a back end there is nothing left to destroy the texture with, so the pointer is only
// forgotten. Clearing it in both cases makes a second call harmless and the next Upload start
// afresh.
void ZVRendererPictureTextures::Release() {
    render::RenderBackend* backend = render::Renderer::GetBackend();
    if (texture_ != nullptr && backend != nullptr) backend->DestroyTexture(static_cast<render::TextureObject*>(texture_));
    texture_ = nullptr;
    width_ = 0;
    height_ = 0;
}

// The canvas, the controller and the other parts are borrowed and must outlive this object. Only
// the notification center has a fallback.
ZVApplicationMain::ZVApplicationMain(Parts parts) : parts_(parts) {
    if (parts_.center == nullptr) parts_.center = &platform::NotificationCenter::Default();
    if (SDL_Window* window = SDLWindowOf(*parts_.canvas)) {
        SDL_SetWindowTitle(window, parts_.controller->Title().c_str());
        // The desktop flag contains the bit of ordinary full screen, so the non-zero test
        // recognizes a window that starts in either mode.
        fullScreen_ = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    }
    // backingScale_ starts at 0.0, which no visible window measures, so this first call gets past
    // the comparison with the cached values and gives the controller its layout.
    WindowChangedSize();
}

// The closing pass has released these already; this covers a main loop that is destroyed before it
// got that far.
ZVApplicationMain::~ZVApplicationMain() { barsDrawer_.ReleaseResources(); }

int ZVApplicationMain::Run() {
    while (RunOnePass()) {
    }
    return 0;
}

// closing_ asks for the end and terminated_ records that it has happened. A close that comes from
// an event or a posted call skips the drawing, while one that comes from a false frame still
// presents that frame; both then shut down in the same pass.
bool ZVApplicationMain::RunOnePass() {
    if (terminated_) return false;
    SDL_Event event;
    while (SDL_PollEvent(&event) > 0) HandleSDLEvent(event);
    // The pointer is followed once the queue is empty, so the hover zones see its latest place.
    // Due work comes next and before drawing, so what it changes shows in this pass's frame.
    FollowPointer();
    parts_.loop->RunDue();
    if (!closing_) {
        // The engine ends its run only when told to (the viewer bridge's
        // stop); a false frame means it is stopping, so the window closes.
        if (!parts_.canvas->DrawFrame()) closing_ = true;
        DrawBars();
        parts_.canvas->Present();
    }
    if (!closing_) return true;
    // GUI resources go before the engine's renderer does.
    barsDrawer_.ReleaseResources();
    // Set before the notification goes out, so an observer that runs another pass gets false at
    // once and the notification is posted only once.
    terminated_ = true;
    parts_.center->Post(kApplicationWillTerminateNotification, this);
    return false;
}

ZVApplicationMain::WindowKey ZVApplicationMain::WindowKeyFor(int32_t sdlKey) {
    switch (sdlKey) {
        case SDLK_F11: return WindowKey::ToggleFullScreen;
        case SDLK_ESCAPE: return WindowKey::Escape;
        case SDLK_PAGEDOWN: return WindowKey::SeekBarIncrement;
        case SDLK_PAGEUP: return WindowKey::SeekBarDecrement;
        default: return WindowKey::None;
    }
}

// The result decides who owns the key: on true the caller keeps the press and its release from the
// canvas, on false both go on as ordinary input.
bool ZVApplicationMain::HandleWindowKey(WindowKey key) {
    switch (key) {
        case WindowKey::ToggleFullScreen: SetFullScreen(!fullScreen_); return true;
        case WindowKey::Escape:
            // Only full screen is left with Escape; otherwise it is an
            // ordinary key of the canvas.
            if (!fullScreen_) return false;
            SetFullScreen(false);
            return true;
        case WindowKey::SeekBarIncrement: parts_.controller->SeekBarIncrement(); return true;
        case WindowKey::SeekBarDecrement: parts_.controller->SeekBarDecrement(); return true;
        case WindowKey::None: return false;
    }
    return false;
}

// The two directions use opposite orders. Entering saves the frame, covers the display without a
// border and then asks for full screen; leaving gives up full screen first and then restores
// border and frame. A window of 1280 by 720 at (100, 80) on a 1920 by 1080 display grows to (0, 0,
// 1920, 1080) and later returns to exactly its old frame. Without an SDL window only the flag and
// the notification change.
void ZVApplicationMain::SetFullScreen(bool fullScreen) {
    if (fullScreen == fullScreen_) return;
    SDL_Window* window = SDLWindowOf(*parts_.canvas);
    if (window != nullptr) {
        // Full screen is the window manager's to grant; without one the
        // window covers its display itself, without a border, and goes back
        // where it was. SDL moves and sizes only a window that is not full
        // screen, so the frame changes outside that state.
        SDL_Rect frame{windowedFrame_.x, windowedFrame_.y, windowedFrame_.w, windowedFrame_.h};
        if (fullScreen) {
            SDL_GetWindowPosition(window, &windowedFrame_.x, &windowedFrame_.y);
            SDL_GetWindowSize(window, &windowedFrame_.w, &windowedFrame_.h);
            // SDL reports a negative index when it cannot tell the display; the first display is
            // used then.
            SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &frame);
        } else if (SDL_SetWindowFullscreen(window, 0) != 0) {
            // The window is still full screen here, so the flag stays as it was and no
            // notification is posted.
            Log(kLogError, kLogTagShell, StringFormat("Failed to leave full screen, error: '%s'", SDL_GetError()));
            return;
        }
        SDL_SetWindowBordered(window, fullScreen ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowPosition(window, frame.x, frame.y);
        SDL_SetWindowSize(window, frame.w, frame.h);
        // A refusal is only logged: the borderless window already covers the display, so the state
        // still becomes full screen and Escape can undo it.
        if (fullScreen && SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            Log(kLogError, kLogTagShell, StringFormat("Failed to enter full screen, error: '%s'", SDL_GetError()));
        }
    }
    fullScreen_ = fullScreen;
    parts_.center->Post(fullScreen ? kWindowDidEnterFullScreenNotification : kWindowDidExitFullScreenNotification,
                        this);
}

void ZVApplicationMain::HandleSDLEvent(const SDL_Event& event) {
    // A key the window takes is the window's down, held and up.
    if (event.type == SDL_KEYDOWN && windowSymbols_.count(event.key.keysym.sym) != 0) return;
    // The test above drops the repeats that SDL sends for a held key, so holding F11 toggles once
    // and holding Page Down steps once, until the release takes the symbol out of the set.
    if (event.type == SDL_KEYDOWN && HandleWindowKey(WindowKeyFor(event.key.keysym.sym))) {
        windowSymbols_.insert(event.key.keysym.sym);
        // This key never becomes a record, so Dispatch does not report it; without this call the
        // activity monitor would miss it.
        parts_.activityMonitor->SendEvent();
        return;
    }
    if (event.type == SDL_KEYUP && windowSymbols_.erase(event.key.keysym.sym) != 0) return;
    // The window's share of these events is handled here without returning: the canvas translates
    // the same event below and may make records of it, such as a resize.
    if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: parts_.controller->Window().SetKeyWindow(true); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: parts_.controller->Window().SetKeyWindow(false); break;
            case SDL_WINDOWEVENT_LEAVE: parts_.controller->Window().PointerLeft(); break;
            // Another display may have another backing scale.
            case SDL_WINDOWEVENT_DISPLAY_CHANGED: WindowChangedSize(); break;
            default: break;
        }
    }
    // The vector is a member so that its storage is reused from event to event. It has to be
    // emptied first, or earlier records would be dispatched again.
    records_.clear();
    if (!parts_.canvas->TranslateSDLEvent(event, records_)) closing_ = true;
    for (const platform::Event& record : records_) Dispatch(record);
}

// The order of the tests sets the priority. Quit comes before the activity report, so closing does
// not count as activity, and a resize leaves before the bars or the video can claim it.
void ZVApplicationMain::Dispatch(const platform::Event& record) {
    namespace t = platform::EventType;
    if (record.type == t::Quit) {
        closing_ = true;
        return;
    }
    parts_.activityMonitor->SendEvent();
    ZVMainWindowController& controller = *parts_.controller;
    if (record.type == t::WindowResized) {
        parts_.canvas->HandleEvent(record);
        WindowChangedSize();
        return;
    }
    if (IsPointerRecord(record.type) && controller.Bars().HandleEvent(record)) return;
    // Behind a video the canvas has no keys: the window takes them, which
    // puts the video away. A key the window took keeps its release too, so
    // the engine never sees half a key press.
    if (record.type == t::KeyDown && controller.IsShowingVideo()) {
        // KeyDown puts the video away, so by the time of the release IsShowingVideo can be false
        // already. The remembered key code is what still keeps that release from the canvas.
        keysTakenByWindow_.insert(record.key.keyCode);
        controller.KeyDown();
        return;
    }
    if (record.type == t::KeyUp && keysTakenByWindow_.erase(record.key.keyCode) != 0) return;
    if (record.type == t::KeyUp && controller.IsShowingVideo()) return;
    parts_.canvas->HandleEvent(record);
    controller.CanvasListener().HandleEvent(record);
}

void ZVApplicationMain::FollowPointer() {
    SDL_Window* window = SDLWindowOf(*parts_.canvas);
    if (window == nullptr) return;
    // SDL gives the pointer's position relative to the window that has mouse focus, so the numbers
    // mean something here only when that window is this one.
    if (SDL_GetMouseFocus() != window) {
        parts_.controller->Window().PointerLeft();
        return;
    }
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    parts_.controller->Window().PointerMoved(double(x), double(y));
}

void ZVApplicationMain::WindowChangedSize() {
    platform::LinuxRenderWindow* window = parts_.canvas->RenderWindow();
    if (window == nullptr) return;
    int32_t width = 0, height = 0, pixelWidth = 0, pixelHeight = 0;
    window->GetWindowSize(width, height);
    window->GetFramebufferSize(pixelWidth, pixelHeight);
    const ZVSize size{double(width), double(height)};
    // Framebuffer pixels per window unit: a window 1280 wide with 2560 pixels has scale 2.0. A
    // width of zero would divide by zero and counts as 1.0.
    const double scale = width > 0 ? double(pixelWidth) / double(width) : 1.0;
    // Resize records and display changes both end up here, often with nothing new; the layout is
    // redone only when size or scale differs.
    if (size == windowSize_ && scale == backingScale_) return;
    windowSize_ = size;
    backingScale_ = scale;
    // The controller lays out first, because the inset below is taken from its new canvas frame: a
    // window 720 high with a canvas 650 high gives an inset of 70.
    parts_.controller->WindowDidResize(size, scale);
    // The canvas keeps clear of the bars below it.
    parts_.canvas->SetBottomInset(int32_t(std::lround(size.height - parts_.controller->CanvasFrame().height)));
}

void ZVApplicationMain::DrawBars() {
    // The bars need the engine's renderer, which exists only while the
    // engine runs.
    if (!parts_.canvas->IsEngineReady() || render::Renderer::GetBackend() == nullptr) return;
    ZVMainWindowController& controller = *parts_.controller;
    controller.UpdateVideoPicture();
    ZVBarsOverlay& bars = controller.Bars();
    bars.SetCanvasHidden(controller.IsCanvasHidden());
    // The draw data belongs to the bars' own context and stays valid until that context begins its
    // next frame, so the context switch below does not disturb it.
    ImDrawData* data = bars.Render();
    // Made on the first pass that has a renderer, not in the constructor, where the engine may not
    // be running yet. GetIO reads the current context, so the bars' context is made current to
    // reach their fonts, and the previous one is put back.
    if (!barsDrawer_.HasResources()) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(bars.Context());
        barsDrawer_.CreateResources(*ImGui::GetIO().Fonts);
        ImGui::SetCurrentContext(previous);
    }
    barsDrawer_.Draw(data, float(windowSize_.width), float(windowSize_.height));
}

}  // namespace zavra::shell
