/*
 * Runs the viewer inside the engine's hooks and wraps it with timing, keys, logging, snapshots and
 * saved state. In a frame, Update passes the viewer its input and a time delta and then acts on
 * the filtered keys, Render draws, and PostRender samples the performance log before it serves
 * snapshot requests. Opening a file restarts that log, and later updates and frames add to it.
 * Snapshot requests come from another thread and share the service and a counter of askers with
 * the frame thread. Init and Shutdown may alternate, so what Shutdown stops is started again by
 * Init.
 */
#include "viewer/ViewerApp.h"

#include <json/json.h>

#include <memory>
#include <thread>
#include <utility>

#include "foundation/FileSystem.h"
#include "foundation/JsonParse.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "foundation/platform/RenderWindow.h"
#include "render/FrameStats.h"
#include "render/Renderer.h"
#include "render/RendererInterface.h"
#include "render/scene/Viewport.h"
#include "text/FontManager.h"
#include "viewer/navigation/INavigationSystem.h"

namespace zavra::viewer {

namespace viewer_app_detail {

// Both OnUnloadMemory and OnRestoreMemory build their path from this name, so a change makes
// states saved under the old name unreachable. The warnings there spell the name out themselves.
constexpr const char* kStateFile = "state.json";

// Exactly "true" switches an option on; "True", "1" and the rest do not.
bool OptionIsTrue(const std::map<std::string, std::string>& options, const std::string& key) {
    const auto it = options.find(key);
    return it != options.end() && it->second == "true";
}

// The switch has no default; a value outside the listed ones falls through to "unknown", so the
// log line gets a text in any case.
const char* Reason(SnapshotService::Result result) {
    switch (result) {
        case SnapshotService::Result::Written: return "written";
        case SnapshotService::Result::NoDocument: return "no document is open and none is being opened";
        case SnapshotService::Result::Stopped: return "the viewer has stopped";
        case SnapshotService::Result::FrameThread: return "asked from the frame thread, which serves snapshots";
    }
    return "unknown";
}

}  // namespace viewer_app_detail

ViewerApp::ViewerApp(std::map<std::string, std::string> launchOptions, Clock clock)
    : launchOptions_(std::move(launchOptions)), clock_(std::move(clock)) {
    // With a caller's clock, the first interval must be measured from that clock's reading at
    // construction, as it may start at any number. Without one, Now() reads the frame timer's own
    // stopwatch.
    if (clock_) {
        frameTimer_.last = clock_();
        frameTimer_.delta = 0.0;
    }
    keyRepeater_.AddRepeatableKey(platform::KeyCode::Left);
    keyRepeater_.AddRepeatableKey(platform::KeyCode::Right);
}

// Stopping comes before the wait: an asker blocked in the service leaves only after it has been
// answered, so waiting first could hang.
ViewerApp::~ViewerApp() {
    // A requester still waiting must not wait on, or wake up in, a service
    // that is gone.
    snapshots_.Stop();
    while (askers_.load() > 0) std::this_thread::yield();
}

void CreateViewerApp(const std::map<std::string, std::string>& launchOptions, IViewerApp** out) {
    if (out == nullptr) return;
    *out = new ViewerApp(launchOptions);
}

double ViewerApp::Now() { return clock_ ? clock_() : frameTimer_.timer.GetElapsedMs(); }

void ViewerApp::Init() {
    initParams_.enable_follow = viewer_app_detail::OptionIsTrue(launchOptions_, "enable_follow");
    initParams_.disable_download_to_temp = viewer_app_detail::OptionIsTrue(launchOptions_, "disable_download_to_temp");
    viewer_.Init(initParams_);
    // The engine starts the application again after a restart; the viewer's
    // status outlives that, and its observer must not be doubled.
    if (!loadingObserved_) {
        loadingObserved_ = true;
        viewer_.GetLoadingStatus().AddObserver(MakeObserver<int>([this](int status) {
            // The events lie one step behind the status names: entering "processing" means that
            // loading is over, and entering "loaded" means that processing is over.
            if (status == kLoadingProcessing) {
                performanceLog_.AddEvent(PerformanceLog::kAssetsLoaded);
            } else if (status == kLoadingLoaded) {
                performanceLog_.AddEvent(PerformanceLog::kAssetsProcessed);
            }
        }));
    }
    // Shutdown stops the service, so a start that follows one has to open it for requests again.
    snapshots_.Restart();
}

void ViewerApp::Shutdown() {
    // Requesters are released first, while the viewer still exists; after this no frame may come
    // to answer them.
    snapshots_.Stop();
    viewer_.Shutdown();
    if (FontManager* fonts = render::GetFontManager()) fonts->Reset();
}

// `open` runs before this returns, so the callers' lambdas may capture their arguments by
// reference. The closing event marks the return of `open`, whatever came of the opening.
void ViewerApp::LogOpening(const FollowParams& follow, const std::function<void()>& open) {
    performanceLog_.Start(follow[0], PerformanceLog::kDefaultMaxFrames);
    performanceLogStarted_ = true;
    performanceLog_.AddEvent(PerformanceLog::kLoadDocument);
    frameCount_ = 0;
    open();
    performanceLog_.AddEvent(PerformanceLog::kDocumentLoaded);
}

void ViewerApp::OpenDocumentFile(const Path& file, const Options& options, const FollowParams& follow) {
    LogOpening(follow, [&] { viewer_.OpenDocumentFile(file, options, follow); });
}

void ViewerApp::OpenCheckedDocument(CheckedDocument document, const Options& options, const FollowParams& follow) {
    // Moving out of the captured document is fine because LogOpening calls the lambda exactly
    // once.
    LogOpening(follow, [&] { viewer_.OpenCheckedDocument(std::move(document), options, follow); });
}

// Bypasses LogOpening, so neither the performance log nor the update count is restarted here.
void ViewerApp::OpenFromMemory(const std::string& xml, const Options& options, const FollowParams& follow,
                               const Path& folder) {
    viewer_.OpenFromMemory(xml, options, follow, folder);
}

void ViewerApp::Update(const std::vector<platform::Event>& input) {
    // The count stays at 0 until a file opening has started the log. Comparing with == records the
    // event once per opening, on the second update after it.
    if (performanceLogStarted_ && ++frameCount_ == 2) performanceLog_.AddEvent(PerformanceLog::kDocumentShown);

    // The viewer gets the interval between the two previous updates.
    const double now = Now();
    // Takes the stored interval before the new one replaces it. With a clock reading 1000 at
    // construction and updates at 1016, 1033 and 1050, the viewer gets 0, 16 and 17.
    double delta = frameTimer_.delta;
    frameTimer_.delta = now - frameTimer_.last;
    frameTimer_.last = now;
    // Replaces just the value handed over, and for one update. The timer has already advanced, so
    // the next update gets a measured interval again, and key repeats go by `now`, not by this
    // delta.
    if (deltaOverride_) {
        delta = deltaOverrideMs_;
        deltaOverride_ = false;
    }

    viewer_.Update(input, delta);
    HandleKeys(keyRepeater_.Filter(input, now));
}

void ViewerApp::HandleKeys(const std::vector<platform::Event>& events) {
    for (const platform::Event& event : events) {
        if (event.type != platform::EventType::KeyDown) continue;
        switch (event.key.keyCode) {
            case platform::KeyCode::Escape: RequestQuit(); break;
            // No null check is needed: the navigator exists for the viewer's whole life and queues
            // calls while there is no navigation system.
            case platform::KeyCode::Right: viewer_.GetNavigator()->Next(); break;
            case platform::KeyCode::Left: viewer_.GetNavigator()->Previous(); break;
            default: break;
        }
    }
}

void ViewerApp::Render(render::RendererInterface* renderer) {
    if (renderer != nullptr) viewer_.Draw(*renderer);
}

// The order matters: the viewer's Render moves the loading status on, so the frame record and the
// snapshot decision both see the status of this frame.
void ViewerApp::PostRender(render::RendererInterface* renderer) {
    if (renderer == nullptr) return;
    viewer_.Render(*renderer);
    if (viewer_.IsDocumentOpen()) AddFrameRecord(*renderer);
    // The second argument says that a document may still come. Before any opening was tried it is
    // true and a request waits; after a failed one both flags are false and the request is
    // refused.
    snapshots_.Serve(viewer_.IsDocumentOpen(), !viewer_.HasTriedToOpen(),
                     [this, renderer](const Path& screenshot, const Path& state) {
                         WriteSnapshot(*renderer, screenshot, state);
                     });
}

void ViewerApp::AddFrameRecord(render::RendererInterface& renderer) {
    PerformanceLog::Frame frame;
    // Without statistics, or without a navigation system below, the record keeps the default of
    // that field.
    if (const render::FrameStats* stats = renderer.GetStats()) frame.frameTime = float(stats->frameIntervalMs);
    const PresentationContext& context = viewer_.GetPresentationContext();
    frame.camera = context.GetCameraController().GetCamera();
    frame.viewport = IntRect{0, 0, context.GetWindowSize().x, context.GetWindowSize().y};
    if (INavigationSystem* navigation = viewer_.GetNavigationSystem()) frame.position = navigation->GetPathPosition();
    frame.loadingStatus = viewer_.GetLoadingStatus().Get();
    performanceLog_.AddFrame(frame);
}

void ViewerApp::WriteSnapshot(render::RendererInterface& renderer, const Path& screenshot, const Path& state) {
    const PresentationContext& context = viewer_.GetPresentationContext();
    // The screenshot is measured in framebuffer pixels, whereas the state file holds the window
    // size. On a display with scale 2, a window of 800 by 600 gives an image of 1600 by 1200.
    const Vector2<int>& pixels = context.GetFramebufferSize();
    if (!renderer.SaveScreenshot(screenshot, render::Viewport{0, 0, pixels.x, pixels.y})) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("ViewerApp::WriteSnapshot: couldn't write the screenshot %s",
                         GetFileSystem().GetAbsolutePath(screenshot)));
    }
    // An empty state path asks for the screenshot alone. A failed screenshot does not end the
    // method, so the state is still written after the warning.
    if (state.IsEmpty()) return;

    const Camera& camera = context.GetCameraController().GetCamera();
    PathPosition position{0, 0};
    if (INavigationSystem* navigation = viewer_.GetNavigationSystem()) position = navigation->GetPathPosition();
    const render::FrameStats* stats = renderer.GetStats();
    Json::Value root(Json::objectValue);
    root["pos_x"] = camera.x;
    root["pos_y"] = camera.y;
    root["camera_width"] = camera.width;
    root["camera_height"] = camera.height;
    root["rotation"] = double(camera.rotation);
    root["step_index"] = position.step;
    root["action_index"] = position.action;
    root["view_width"] = context.GetWindowSize().x;
    root["view_height"] = context.GetWindowSize().y;
    // Missing statistics count as not loaded, so a reader never takes an unknown state for a
    // finished one.
    root["every_asset_loaded"] = stats != nullptr && stats->IsIdle();
    const std::string text = Json::StyledWriter().write(root);
    // WriteFile returns the number of bytes written; a short write is treated as a failure too.
    if (GetFileSystem().WriteFile(state, text.data(), int32_t(text.size())) != int32_t(text.size())) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("ViewerApp::WriteSnapshot: couldn't write the camera state %s",
                         GetFileSystem().GetAbsolutePath(state)));
    }
}

SnapshotService::Result ViewerApp::RequestSnapshot(const Path& screenshot, const Path& state) {
    // Counted before the service is entered and released after the last use of a member. A return
    // added in between would leave the count above zero, and the destructor would wait forever.
    ++askers_;
    const SnapshotService::Result result = snapshots_.RequestSnapshot(screenshot, state);
    if (result != SnapshotService::Result::Written) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("ViewerApp::RequestSnapshot: nothing written to %s: %s", screenshot.GetString(),
                         viewer_app_detail::Reason(result)));
    }
    --askers_;
    return result;
}

bool ViewerApp::SaveSnapshot(const std::string& name) {
    // The suffix is appended to the full name: "shot.png" gives "shot.png.json".
    return RequestSnapshot(Path(PathRoot::None, name), Path(PathRoot::None, name + ".json")) ==
           SnapshotService::Result::Written;
}

bool ViewerApp::RequestScreenshot(const std::string& name) {
    return RequestSnapshot(Path(PathRoot::None, name), Path(PathRoot::Current, "")) ==
           SnapshotService::Result::Written;
}

// The fields are plain, so call this on the frame thread. Of several calls before one update, the
// last wins.
void ViewerApp::SetNextFrameDelta(double milliseconds) {
    deltaOverride_ = true;
    deltaOverrideMs_ = milliseconds;
}

bool ViewerApp::WritePerformanceLogJSON(const std::string& file) {
    return performanceLog_.WriteJSON(Path(PathRoot::None, file));
}

void ViewerApp::OnResize(platform::RenderWindow* window) {
    if (window != nullptr) viewer_.OnResize(*window);
}

void ViewerApp::OnUnloadMemory() {
    Json::Value root(Json::objectValue);
    root["app"] = Json::Value();
    viewer_.SaveState(root["app"]);
    const std::string text = Json::StyledWriter().write(root);
    if (GetFileSystem().WriteFile(Path(PathRoot::Current, viewer_app_detail::kStateFile), text.data(),
                                  int32_t(text.size())) != int32_t(text.size())) {
        Log(kLogWarn, kLogTagCore, "ViewerApp::OnUnloadMemory: couldn't write state.json");
    }
}

void ViewerApp::OnRestoreMemory() {
    int32_t size = 0;
    std::unique_ptr<char[]> text =
        GetFileSystem().ReadFile(Path(PathRoot::Current, viewer_app_detail::kStateFile), size, FileRole::SavedState);
    // The sign is checked before the cast to size_t below, where a negative size would become a
    // huge length.
    if (text == nullptr || size < 0) {
        Log(kLogWarn, kLogTagCore, "ViewerApp::OnRestoreMemory: could not load state.json");
        return;
    }
    Json::Value root;
    if (!ParseSavedState(std::string(text.get(), size_t(size)), root)) {
        Log(kLogWarn, kLogTagCore, "ViewerApp::OnRestoreMemory: could not parse state.json");
        return;
    }
    // A missing "app" member is inserted as null by this access, so "{}" restores the same as a
    // state saved without a document. It relies on ParseSavedState having made sure that `root` is
    // an object.
    viewer_.RestoreState(root["app"]);
}

bool ViewerApp::ParseSavedState(const std::string& text, Json::Value& root) {
    // Parsing goes into a local that is moved out after both checks. A text such as "[1, 2]"
    // parses but is no object, so it is refused. The parser's message is dropped; the caller logs
    // its own.
    Json::Value parsed;
    std::string errors;
    if (!ParseJson(text, parsed, errors) || !parsed.isObject()) return false;
    root = std::move(parsed);
    return true;
}

void ViewerApp::OnSuspend() {
    // Keys released while suspended send no key-up.
    keyRepeater_.Reset();
    viewer_.OnSuspend();
}

void ViewerApp::OnResume() { viewer_.OnResume(); }

}  // namespace zavra::viewer
