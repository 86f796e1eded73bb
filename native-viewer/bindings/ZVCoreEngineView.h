#pragma once
// The canvas: the view the engine draws the presentation into, and through
// which all canvas input reaches the engine. It owns the render window the
// engine renders into (an SDL window with its OpenGL 2.1 context, or any
// other Linux render window, such as a headless one for tests and
// harnesses) and its layer, which draws the frames; SDL input becomes
// platform event records on the engine's event queue.
//
// Frames: there is no compositor thread. The program's main loop calls
// DrawFrame once per pass: while the engine is ready (set by the viewer
// bridge once the engine runs) the layer runs one engine update, which
// drains the event queue, updates the application and renders the frame;
// before and after that it clears the frame to transparent black. The loop
// draws its own controls over the frame, then calls Present.
//
// Threads: main thread only. Input, engine updates, the viewer bridge's
// direct navigation calls and its stop all run on that one thread, so no
// two of them overlap and the event queue is never pushed and polled at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/platform/Event.h"
#include "platform/linux/LinuxRenderWindow.h"
#include "platform/linux/SDLWindow.h"
#include "platform/linux/ZVMediaPlayerFactory.h"
#include "platform/linux/ZVURLHandler.h"

namespace zavra::shell {

class ZVCoreEngineView;

// The drawing half of the canvas: one engine update per frame once the
// engine is ready, a transparent black frame otherwise, and the resize
// records for the engine.
class ZVCoreEngineLayer {
public:
    explicit ZVCoreEngineLayer(ZVCoreEngineView& view);

    ZVCoreEngineView& View() const { return view_; }

    // One frame into the current context: an engine update when the view's
    // engine is ready (its result is returned: false once the engine wants
    // to stop), else a clear to (0, 0, 0, 0) and true.
    bool Draw();

    // The layer's size in points changed: kept, and queued as a resize
    // record when the engine is ready.
    void SetBounds(int32_t width, int32_t height);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Queues a resize record with the view's render window and the layer's
    // size, only while the view's engine is ready.
    void PushResizeEvent();

private:
    ZVCoreEngineView& view_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

class ZVCoreEngineView {
public:
    // An on-screen canvas: an SDL window with an OpenGL 2.1 compatibility
    // context (RGBA8, 24-bit depth, 8-bit stencil, double buffered), current
    // on the calling thread. Null, after logging "No suitable pixel format!",
    // when no such window can be made. A `hidden` canvas's window shows only
    // when SDL_ShowWindow shows it.
    static std::unique_ptr<ZVCoreEngineView> Create(const std::string& title, int32_t width, int32_t height,
                                                    bool hidden = false);
    // A canvas over a render window made elsewhere (headless for tests and
    // harnesses), which it owns from now on. The window must not be null.
    explicit ZVCoreEngineView(std::unique_ptr<platform::LinuxRenderWindow> window);
    virtual ~ZVCoreEngineView();

    ZVCoreEngineView(const ZVCoreEngineView&) = delete;
    ZVCoreEngineView& operator=(const ZVCoreEngineView&) = delete;

    // The shell's player factory and link handler, process-wide, set by the
    // main window controller; null until then. Each reaches the platform host
    // running at the time, and the viewer bridge hands both to the host of
    // every engine it starts. The handler is not owned: whoever sets it
    // clears it before it goes.
    static void SetMediaPlayerFactory(std::shared_ptr<platform::ZVMediaPlayerFactory> factory);
    static std::shared_ptr<platform::ZVMediaPlayerFactory> MediaPlayerFactory();
    static void SetURLHandler(platform::ZVURLHandler* handler);
    static platform::ZVURLHandler* URLHandler();
    // Hands both to the running platform host, if there is one.
    static void InstallShellServices();

    platform::LinuxRenderWindow* RenderWindow() const { return renderWindow_.get(); }
    ZVCoreEngineLayer& Layer() { return layer_; }

    // The canvas's place in its window: all of it but a strip of `points`
    // along the bottom edge, where the window's own controls are. The
    // presentation (its viewport, letterbox and logo) stays above the strip;
    // a change reaches the engine as a resize.
    void SetBottomInset(int32_t points);

    // The engine is running and is updated by the layer's frames.
    bool IsEngineReady() const { return engineReady_; }
    void SetEngineReady(bool ready) { engineReady_ = ready; }

    // Makes the window's context current and draws one frame (see the
    // layer); false once the engine wants to stop.
    bool DrawFrame();
    // Shows the frame drawn (and whatever was drawn over it since).
    void Present();

    // Input, in two halves so that the window's own controls can take
    // events before the canvas sees them:
    // TranslateSDLEvent turns an SDL event of this window into the records
    // it maps to (none, one, or a pinch and a rotation) and keeps the
    // last-known pointer state; false when it asks to close the window.
    bool TranslateSDLEvent(const SDL_Event& event, std::vector<platform::Event>& records);
    // HandleEvent is the canvas's handler of one such record: input records
    // are queued for the engine, a resize gives the layer the canvas's new
    // size (queued only while the engine is ready), and a close request is
    // not canvas input
    // (the viewer bridge's stop queues the engine's quit).
    void HandleEvent(const platform::Event& record);
    // Both at once, for a canvas without controls over it.
    bool HandleSDLEvent(const SDL_Event& event);

private:
    std::unique_ptr<platform::LinuxRenderWindow> renderWindow_;
    platform::SDLEventTarget input_;
    ZVCoreEngineLayer layer_;
    bool engineReady_ = false;
};

}  // namespace zavra::shell
