#pragma once
// The process-wide engine: starts and stops the foundation, configuration,
// job system, debug panel, renderer and application, and turns one Update
// into one step of the program: drain the platform events, update the
// application with this step's input, render one frame. Whoever drives
// frames calls Update once per displayed frame; to stop, it pushes a quit
// event, calls Update until it returns false and calls Shutdown.
//
// Takes no locks: every call must come from one thread at a time, and the
// render window's callbacks arrive on the calling thread.

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/EngineInitParams.h"
#include "foundation/platform/Event.h"
#include "foundation/platform/RenderWindowDelegate.h"

namespace zavra {

class Application;

namespace render {
class RendererInterface;
}

namespace platform {
class RenderWindow;
}

class IEngine {
public:
    virtual bool Init(const EngineInitParams& params) = 0;
    virtual bool InitWithApplication(const EngineInitParams& params, Application* application) = 0;
    virtual void Shutdown() = 0;
    // False once the engine wants to stop or when it is not initialised.
    virtual bool Update() = 0;
    virtual bool IsSuspended() = 0;
    virtual void SetRenderWindow(platform::RenderWindow* window) = 0;
    virtual void OnWindowCreated(platform::RenderWindow* window) = 0;
    virtual void OnWindowDestroyed(platform::RenderWindow* window) = 0;
    virtual void OnWindowResized(platform::RenderWindow* window, int32_t width, int32_t height) = 0;
    virtual void OnRender(platform::RenderWindow* window) = 0;

protected:
    ~IEngine() = default;
};

class Engine final : public IEngine, public platform::RenderWindowDelegate {
public:
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool Init(const EngineInitParams& params) override;
    bool InitWithApplication(const EngineInitParams& params, Application* application) override;
    void Shutdown() override;
    bool Update() override;
    bool IsSuspended() override { return suspended_; }
    // Null detaches; a window becomes the engine's delegate.
    void SetRenderWindow(platform::RenderWindow* window) override;

    void OnWindowCreated(platform::RenderWindow* window) override;
    void OnWindowDestroyed(platform::RenderWindow* window) override;
    void OnWindowResized(platform::RenderWindow* window, int32_t width, int32_t height) override;
    void OnRender(platform::RenderWindow* window) override;

    bool IsInitialized() const { return initialized_; }

private:
    void ClearState();
    void StartApplication();
    void StopApplication();
    void Restart();
    // False when the update ends at a suspend event.
    bool DrainEvents(std::vector<platform::Event>& input);
    void RenderFrame();

    bool ownsFoundation_ = false;
    bool initialized_ = false;
    platform::RenderWindow* window_ = nullptr;
    render::RendererInterface* renderer_ = nullptr;
    Application* application_ = nullptr;
    bool usesRenderer_ = false;
    bool rendererReady_ = false;
    bool windowCreated_ = false;
    bool readyCallbackFired_ = false;
    bool applicationInitialized_ = false;
    bool suspended_ = false;
    bool quitRequested_ = false;
    bool restartPending_ = false;
};

// The engine singleton, built on first use and never deleted.
Engine& GetEngine();

// InitWithApplication on the singleton (-1 when it fails), the platform's
// main loop, Shutdown; 0.
int RunEngine(const EngineInitParams& params, Application* application);

namespace platform {
// Run once, on the first frame drawn with a window, and again after each
// restart.
void SetReadyCallback(std::function<void()> callback);
// Told after every frame whether it was idle (nothing would change in the next).
void SetFrameIdleCallback(std::function<void(bool)> callback);
}  // namespace platform

}  // namespace zavra
