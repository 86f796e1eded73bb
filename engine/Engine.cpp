/*
 * Drives one application through start, steps, restart and shutdown. Init prepares platform,
 * foundation, config and jobs; InitWithApplication adds GUI, renderer and the application itself.
 * A step drains events, delivers host replies, updates the application, acts on its request and
 * otherwise draws through the window, whose delegate calls come back to OnRender. State lives in
 * the engine's flags and borrowed pointers, which the early returns in Update and RenderFrame test
 * in a fixed order.
 */
#include "engine/Engine.h"

#include <memory>
#include <utility>

#include "engine/Application.h"
#include "entities/EntityKinds.h"
#include "foundation/Config.h"
#include "foundation/FileSystem.h"
#include "foundation/Foundation.h"
#include "foundation/HostInterface.h"
#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "foundation/platform/EventQueue.h"
#include "foundation/platform/GLImpl.h"
#include "foundation/platform/PlatformInterface.h"
#include "foundation/platform/RenderWindow.h"
#include "platform/linux/LinuxPlatform.h"
#include "render/FrameStats.h"
#include "render/Renderer.h"
#include "render/gui/Gui.h"

namespace zavra {

namespace {

// The function-local static is built on first use, so a callback can be set before the engine
// exists. It starts as a do-nothing function, which lets call sites invoke it without a test.
std::function<void()>& ReadyCallback() {
    static std::function<void()> callback = [] {};
    return callback;
}

std::function<void(bool)>& FrameIdleCallback() {
    static std::function<void(bool)> callback = [](bool) {};
    return callback;
}

void LogCore(unsigned level, const std::string& message) { Log(level, kLogTagCore, message); }

void StartJobs() {
    LogCore(kLogInfo, "parallel init");
    GetJobSystem().Start();
}

void StopJobs() {
    LogCore(kLogInfo, "parallel shutdown");
    GetJobSystem().Stop();
}

// The registered platform. A caller that registered none gets this build's
// platform, so the foundation the engine starts has files and a host.
std::shared_ptr<PlatformInterface> ThePlatform() {
    std::shared_ptr<PlatformInterface> platform = PlatformInterface::Get();
    if (!platform) {
        platform::RegisterLinuxPlatform();
        // Asked for again, because the pointer fetched above is still null after the registration.
        platform = PlatformInterface::Get();
    }
    return platform;
}

}  // namespace

Engine& GetEngine() {
    static Engine engine;
    return engine;
}

void platform::SetReadyCallback(std::function<void()> callback) {
    // An empty function would throw when called; keep the do-nothing one.
    ReadyCallback() = callback ? std::move(callback) : [] {};
}

void platform::SetFrameIdleCallback(std::function<void(bool)> callback) {
    FrameIdleCallback() = callback ? std::move(callback) : [](bool) {};
}

// Leaves initialized_ and ownsFoundation_ alone, since Init and Shutdown manage those. It also
// drops the window, so SetRenderWindow has effect only when called after Init.
void Engine::ClearState() {
    window_ = nullptr;
    renderer_ = nullptr;
    application_ = nullptr;
    usesRenderer_ = false;
    rendererReady_ = false;
    windowCreated_ = false;
    readyCallbackFired_ = false;
    applicationInitialized_ = false;
    suspended_ = false;
    quitRequested_ = false;
    restartPending_ = false;
}

bool Engine::Init(const EngineInitParams& params) {
    LogCore(kLogInfo, "======== Engine init ========");
    // Tested before ClearState, so a second Init cannot wipe the pointers and flags of a running
    // engine.
    if (initialized_) {
        LogCore(kLogError, "Engine::Init: already initialized");
        return false;
    }
    ClearState();
    ThePlatform();
    entities::RegisterEntityKinds();
    // A nonzero value means the caller started the foundation. ownsFoundation_ stays false then,
    // and Shutdown leaves the foundation running.
    if (params.foundationInitialized == 0) {
        Foundation::Init(params);
        ownsFoundation_ = true;
    }
    if (params.configFile.IsEmpty()) {
        LogCore(kLogWarn, "Config file path not configured in EngineInitParams");
    } else {
        LogCore(kLogInfo,
                StringFormat("Loading config file from %s", GetFileSystem().GetAbsolutePath(params.configFile)));
        LoadConfigFile(GetConfig(), params.configFile);
    }
    // Merged after the file is loaded, so the JSON is applied to the configuration the file left.
    if (!params.configJson.empty()) MergeConfigJson(GetConfig(), params.configJson);
    StartJobs();
    initialized_ = true;
    LogCore(kLogInfo, "Engine initialized.");
    return true;
}

bool Engine::InitWithApplication(const EngineInitParams& params, Application* application) {
    if (!Init(params)) return false;
    application_ = application;
    gui::Init();
    render::Init();
    // The default GetFlags returns 0xFFFFFFFF, and 0xFFFFFFFF & 1 is 1, so an application that
    // does not override it gets the renderer. Without an application the flag is false and no
    // frame is drawn.
    usesRenderer_ = application_ != nullptr && (application_->GetFlags() & Application::kFlagUsesRenderer) != 0;
    if (!ThePlatform()->GetHost()) return false;
    if (usesRenderer_) {
        ThePlatform()->GetGLImpl()->Init();
        // render::Init above made the renderer once; it is only taken here.
        renderer_ = render::GetRendererInterface();
    }
    // Comes last, so that the application's Init can rely on the GL layer and renderer being set
    // up.
    StartApplication();
    return true;
}

void Engine::StartApplication() {
    if (application_ == nullptr) return;
    LogCore(kLogInfo, StringFormat("Initalizing application: %s", application_->GetName()));
    application_->Init();
    applicationInitialized_ = true;
}

void Engine::StopApplication() {
    // The flag pairs each application Shutdown with an earlier Init, so a second call does
    // nothing.
    if (!applicationInitialized_ || application_ == nullptr) return;
    LogCore(kLogInfo, StringFormat("Shutting down application: %s", application_->GetName()));
    application_->Shutdown();
    applicationInitialized_ = false;
}

void Engine::Shutdown() {
    LogCore(kLogInfo, "======== Engine shutdown ========");
    if (!initialized_) {
        LogCore(kLogError, "Engine::Shutdown: engine is not initialized");
        return;
    }
    // Jobs stop first, so none is running while the objects they may use are torn down.
    StopJobs();
    if (ownsFoundation_) Foundation::Reset();
    StopApplication();
    // The renderer is borrowed from the render module: it is unloaded here and the pointer dropped
    // before render::Shutdown.
    if (renderer_ != nullptr) {
        renderer_->Unload();
        renderer_ = nullptr;
    }
    render::Shutdown();
    gui::Shutdown();
    ThePlatform()->GetGLImpl()->Shutdown();
    if (ownsFoundation_) {
        Foundation::Shutdown();
        ownsFoundation_ = false;
    }
    // A window attached now must not call back into an engine that has
    // forgotten it.
    if (window_ != nullptr) window_->SetDelegate(nullptr);
    window_ = nullptr;
    application_ = nullptr;
    initialized_ = false;
    LogCore(kLogInfo, "Engine shutdown complete.");
}

void Engine::SetRenderWindow(platform::RenderWindow* window) {
    window_ = window;
    if (window != nullptr) window->SetDelegate(this);
}

void Engine::Restart() {
    LogCore(kLogInfo, StringFormat("Restarting application: %s", application_->GetName()));
    StopJobs();
    ThePlatform()->Reset();
    StopApplication();
    // The application has already been stopped and is started again only after the renderer's Init
    // below, so its own Shutdown and Init both run with the renderer set up.
    if (usesRenderer_ && renderer_ != nullptr) renderer_->Unload();
    StartJobs();
    if (usesRenderer_ && renderer_ != nullptr) renderer_->Init();
    StartApplication();
    application_->OnResize(window_);
    application_->OnRendererReady();
    // Called directly, because a restart leaves readyCallbackFired_ set and RenderFrame would not
    // call it again.
    ReadyCallback()();
}

bool Engine::DrainEvents(std::vector<platform::Event>& input) {
    namespace type = platform::EventType;
    for (;;) {
        platform::Event event;
        if (!platform::PollEvent(event)) return true;
        switch (event.type) {
            case type::Quit:
                quitRequested_ = true;
                break;
            case type::Suspend:
                if (application_ != nullptr) application_->OnSuspend();
                if (usesRenderer_ && renderer_ != nullptr) renderer_->Suspend();
                suspended_ = true;
                // Later events stay queued for the next step. With KeyDown, Suspend, Resume
                // queued, this step ends at Suspend without an application update, and the next
                // one begins at Resume.
                return false;
            case type::Resume:
                suspended_ = false;
                // The reverse of suspending: the renderer comes back first, so OnResume may use
                // it.
                if (usesRenderer_ && renderer_ != nullptr) renderer_->Resume();
                if (application_ != nullptr) application_->OnResume();
                break;
            case type::UnloadMemory:
                if (application_ != nullptr) application_->OnUnloadMemory();
                break;
            case type::RestoreMemory:
                if (application_ != nullptr) application_->OnRestoreMemory();
                suspended_ = false;
                break;
            // A window event without its window has nobody to notify.
            case type::WindowCreated:
                if (event.window != nullptr) event.window->NotifyCreated();
                break;
            case type::WindowDestroyed:
                if (event.window != nullptr) event.window->NotifyDestroyed();
                break;
            case type::WindowResized:
                if (event.window != nullptr) event.window->NotifyResized(event.size.width, event.size.height);
                break;
            default:
                if (Application::IsInputEvent(event.type)) input.push_back(event);
                break;
        }
    }
}

bool Engine::Update() {
    if (!initialized_) {
        LogCore(kLogError, "Engine::Update: engine is not initialized");
        return false;
    }
    // A restart requested in one step runs at the start of the next, before events are drained, so
    // that step's input goes to the restarted application.
    if (restartPending_) {
        if (application_ != nullptr) Restart();
        restartPending_ = false;
    }
    std::vector<platform::Event> input;
    const bool drained = DrainEvents(input);
    // Replies belong to whoever sent the request, not to the application's
    // update: they arrive also in frames that skip that update (suspended,
    // no window yet), or a download would wait for the window to come back.
    if (!quitRequested_) {
        if (std::shared_ptr<HostInterface> host = HostInterface::Get()) host->ProcessCompletedRequests();
    }
    // Comes before the quit test: with Quit and then Suspend queued, this step returns true, and
    // the next returns false because quitRequested_ stays set.
    if (!drained) return true;
    if (quitRequested_) return false;
    // True here means keep calling: a suspended engine still has to drain events to see its
    // Resume.
    if (suspended_) return true;
    if (usesRenderer_ && window_ == nullptr) return true;
    if (application_ == nullptr) return true;
    application_->Update(input);
    // Taking the request clears it, so it is acted on once. A step that asks for a restart or quit
    // draws no frame.
    switch (application_->TakeRequest()) {
        case Application::kRequestRestart:
            restartPending_ = true;
            return true;
        case Application::kRequestQuit:
            quitRequested_ = true;
            return false;
        default:
            if (usesRenderer_) RenderFrame();
            return true;
    }
}

void Engine::RenderFrame() {
    platform::GLImpl* gl = ThePlatform()->GetGLImpl();
    int state = gl->GetState();
    if (state == platform::GLImpl::Lost) {
        // Unloads once per loss. While the context stays lost, later frames skip this and only try
        // Recover again.
        if (rendererReady_) {
            // No job may touch GPU objects while they are dropped.
            StopJobs();
            renderer_->Unload();
            StartJobs();
            rendererReady_ = false;
        }
        if (!gl->Recover()) return;
        state = gl->GetState();
    }
    if (state != platform::GLImpl::Ready || renderer_ == nullptr) return;
    // Covers the first ready frame and the first after a loss. A lost context that recovers at
    // once is unloaded, set up again and drawn within the same call.
    if (!rendererReady_) {
        rendererReady_ = true;
        renderer_->Init();
        application_->OnRendererReady();
    }
    // The renderer can be ready before the window's created event arrives; until then nothing is
    // drawn and the ready callback waits.
    if (windowCreated_) {
        if (!readyCallbackFired_) {
            readyCallbackFired_ = true;
            ReadyCallback()();
        }
        window_->Render();
    }
}

void Engine::OnRender(platform::RenderWindow* window) {
    if (renderer_ == nullptr || application_ == nullptr || window == nullptr) return;
    int32_t width = 0, height = 0;
    // Read anew for each frame, so a resize needs no stored size here.
    window->GetFramebufferSize(width, height);
    renderer_->BeginFrame(width, height);
    application_->Render(renderer_);
    renderer_->EndFrame();
    // The statistics are read after EndFrame, so the idle answer covers the frame just finished.
    FrameIdleCallback()(renderer_->GetStats()->IsIdle());
    application_->PostRender(renderer_);
}

void Engine::OnWindowCreated(platform::RenderWindow* window) {
    windowCreated_ = true;
    if (application_ != nullptr) application_->OnResize(window);
}

// Stops drawing only: window_ stays set, so the application still gets its updates.
void Engine::OnWindowDestroyed(platform::RenderWindow*) { windowCreated_ = false; }

// The sizes passed in are ignored, because OnResize reads them from the window.
void Engine::OnWindowResized(platform::RenderWindow* window, int32_t, int32_t) {
    if (application_ != nullptr) application_->OnResize(window);
}

int RunEngine(const EngineInitParams& params, Application* application) {
    Engine& engine = GetEngine();
    if (!engine.InitWithApplication(params, application)) return -1;
    // Blocks until the platform's loop ends; only then is the engine shut down.
    ThePlatform()->RunMainLoop();
    engine.Shutdown();
    return 0;
}

}  // namespace zavra
