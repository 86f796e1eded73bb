#pragma once
// The base of the one application object that the engine drives (the viewer
// derives from it). The engine calls it at fixed points of its lifecycle and
// of every step; the application answers only through a pending request,
// which the engine takes after each update.
//
// Order of calls: GetFlags, GetName, Init (and OnResize once a window
// exists); then per step Update and, when a frame is drawn, OnRendererReady
// (first ready frame), Render, PostRender; lifecycle events in between;
// Shutdown last, or Shutdown, Init, OnResize, OnRendererReady for a restart.
// The application is owned by whoever created it, never by the engine.

#include <cstdint>
#include <vector>

#include "foundation/platform/Event.h"

namespace zavra {

namespace platform {
class RenderWindow;
}

namespace render {
class RendererInterface;
}

class Application {
public:
    enum Request : int32_t {
        kRequestNone = 0,
        kRequestQuit = 1,
        kRequestRestart = 2,
    };

    // Bit of GetFlags: the application draws through the renderer, so the
    // engine sets up the GL context and the renderer and draws frames.
    static constexpr uint32_t kFlagUsesRenderer = 1u;

    Application() = default;
    virtual ~Application() = default;

    // For the engine's log lines.
    virtual const char* GetName() = 0;
    // Read once, at initialisation.
    virtual uint32_t GetFlags() { return 0xFFFFFFFFu; }
    // Once per step that is not suspended (and, for an application that
    // renders, has a window), with that step's input events in queue order.
    virtual void Update(const std::vector<platform::Event>& input) = 0;
    // After the renderer objects exist; again after each restart.
    virtual void Init() = 0;
    // At engine shutdown and at the start of a restart.
    virtual void Shutdown() = 0;

    // Between the renderer's frame begin and frame end.
    virtual void Render(render::RendererInterface* /*renderer*/) {}
    // After the frame end and the frame-idle callback.
    virtual void PostRender(render::RendererInterface* /*renderer*/) {}
    // A window was created or resized, or the application restarted; the
    // sizes are read from the window.
    virtual void OnResize(platform::RenderWindow* /*window*/) {}
    virtual void OnUnloadMemory() {}
    virtual void OnRestoreMemory() {}
    // Before the renderer is suspended.
    virtual void OnSuspend() {}
    // After the renderer is resumed.
    virtual void OnResume() {}
    // Each time the renderer was set up on a ready GL context, and after a
    // restart.
    virtual void OnRendererReady() {}

    // The engine acts on a request after the Update during which it was made;
    // a later request replaces one not yet taken.
    void RequestQuit() { request_ = kRequestQuit; }
    void RequestRestart() { request_ = kRequestRestart; }
    // Returns the pending request and clears it.
    int32_t TakeRequest();

    // True for the event types that go to Update; the engine handles the
    // window and lifecycle types itself and drops every other code.
    static bool IsInputEvent(uint64_t type);

private:
    int32_t request_ = kRequestNone;
};

}  // namespace zavra
