#pragma once
// The application object the engine runs: owns the viewer and adds what
// belongs to the application as a whole: the arrow keys (held ones repeat
// at the viewer's own pace) and Escape, the frame timing handed to the
// viewer, the saved viewer state "state.json" in the document's folder, the
// performance log of the opening of a document, and the snapshot service
// through which another thread obtains the screenshot and the camera state
// of a rendered frame.
//
// Engine hooks: the engine's Render (between frame begin and end) draws the
// viewer; its PostRender (after the frame end) moves the loading status on,
// samples the performance log and serves snapshot requests.
//
// Threads: everything runs on the frame thread except SaveSnapshot and
// RequestScreenshot, which block their (other) thread until the frame
// thread answers. They are always answered: with the next frame rendered
// with an open document, at once when no document is open and none is on
// its way (an opening was tried and failed), at once from the frame thread
// itself, and when the engine shuts the application down. Requests made
// while another waits are served after it, one per frame.

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/Path.h"
#include "foundation/Timer.h"
#include "viewer/KeyRepeatFilter.h"
#include "viewer/PerformanceLog.h"
#include "viewer/SnapshotService.h"
#include "viewer/Viewer.h"
#include "viewer/ZavraViewerInterface.h"

namespace Json {
class Value;
}

namespace zavra::viewer {

class ViewerApp final : public IViewerApp {
public:
    // Milliseconds from a fixed start; the update's current time and deltas.
    using Clock = std::function<double()>;

    static constexpr double kKeyRepeatDelayMs = 400.0;
    static constexpr double kKeyRepeatIntervalMs = 300.0;

    // `clock` empty: the wall clock from construction.
    explicit ViewerApp(std::map<std::string, std::string> launchOptions, Clock clock = {});
    ~ViewerApp() override;

    // Application.
    const char* GetName() override { return "Zavra-Viewer"; }
    void Update(const std::vector<platform::Event>& input) override;
    void Init() override;
    void Shutdown() override;
    void Render(render::RendererInterface* renderer) override;
    void PostRender(render::RendererInterface* renderer) override;
    void OnResize(platform::RenderWindow* window) override;
    // Saves the viewer's state to "state.json" in the current root (the
    // open document's folder); {"app": null} without a document.
    void OnUnloadMemory() override;
    // Restores the viewer's state from that file.
    void OnRestoreMemory() override;
    // Reads the text of "state.json" (comments allowed) into `root`; false,
    // with `root` untouched, when it is not a JSON object or the bounded
    // parser refuses it (not UTF-8, nested too deeply).
    static bool ParseSavedState(const std::string& text, Json::Value& root);
    void OnSuspend() override;
    void OnResume() override;

    // ZavraViewerInterface: forwarded to the viewer; opening a file also
    // restarts the performance log for the document id.
    void OpenDocumentFile(const Path& file, const Options& options, const FollowParams& follow) override;
    void OpenCheckedDocument(CheckedDocument document, const Options& options, const FollowParams& follow) override;
    void OpenFromMemory(const std::string& xml, const Options& options, const FollowParams& follow,
                        const Path& folder) override;
    bool HasUnknownElements() const override { return viewer_.HasUnknownElements(); }
    IAsyncNavigator* GetNavigator() override { return viewer_.GetNavigator(); }
    INavigationSystem* GetNavigationSystem() override { return viewer_.GetNavigationSystem(); }
    void* GetReserved() override { return nullptr; }
    Observable<int>& GetLoadingStatus() override { return viewer_.GetLoadingStatus(); }
    const std::optional<PackageProblem>& GetOpenFailure() const override { return viewer_.GetOpenFailure(); }

    // ZavraViewerTestInterface.
    bool SaveSnapshot(const std::string& name) override;
    bool WritePerformanceLogJSON(const std::string& file) override;

    // The screenshot alone.
    bool RequestScreenshot(const std::string& name);
    // The next update hands the viewer this delta instead of the measured
    // one.
    void SetNextFrameDelta(double milliseconds);
    // Ends the engine's run after the current update.
    void Quit() { RequestQuit(); }

    Viewer& GetViewer() { return viewer_; }
    const PerformanceLog& GetPerformanceLog() const { return performanceLog_; }
    const Viewer::InitParams& GetInitParams() const { return initParams_; }
    const SnapshotService& GetSnapshotService() const { return snapshots_; }

private:
    SnapshotService::Result RequestSnapshot(const Path& screenshot, const Path& state);
    void WriteSnapshot(render::RendererInterface& renderer, const Path& screenshot, const Path& state);
    void AddFrameRecord(render::RendererInterface& renderer);
    void HandleKeys(const std::vector<platform::Event>& events);
    // Runs `open` between the performance log's start and its "document
    // loaded" event.
    void LogOpening(const FollowParams& follow, const std::function<void()>& open);
    double Now();

    std::map<std::string, std::string> launchOptions_;
    Viewer viewer_;
    FrameTimer frameTimer_;
    Clock clock_;
    PerformanceLog performanceLog_;
    // Updates since the last opening of a file (OpenDocumentFile,
    // OpenCheckedDocument); counted only once one was called.
    int frameCount_ = 0;
    bool performanceLogStarted_ = false;
    bool loadingObserved_ = false;
    SnapshotService snapshots_;
    // Askers inside RequestSnapshot: the destructor answers them and waits
    // until they have left the service.
    std::atomic<int> askers_{0};
    bool deltaOverride_ = false;
    double deltaOverrideMs_ = 0.0;
    KeyRepeatFilter keyRepeater_{kKeyRepeatDelayMs, kKeyRepeatIntervalMs};
    Viewer::InitParams initParams_;
};

}  // namespace zavra::viewer
