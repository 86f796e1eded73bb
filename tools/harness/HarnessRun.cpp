#include "tools/harness/HarnessRun.h"

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "foundation/EngineInitParams.h"
#include "foundation/HostInterface.h"
#include "foundation/Log.h"
#include "foundation/Path.h"
#include "foundation/platform/Event.h"
#include "foundation/platform/EventQueue.h"
#include "platform/linux/HeadlessWindow.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxPlatform.h"
#include "viewer/ZavraViewerInterface.h"
#include "viewer/navigation/AsyncNavigator.h"
#include "viewer/navigation/INavigationSystem.h"

namespace zavra::harness {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Frames without any change of the path position or the in-flight flag
// after which a move counts as ended: a command queued with the navigator
// runs in the second update after it, so a flight that a restored state
// starts shows within this many frames.
constexpr uint64_t kQuietFrames = 8;
// Frames are paced as a display refreshes them; flights and fades run on
// the clock, so the pace changes when they end, not where.
constexpr auto kFrameInterval = std::chrono::microseconds(16667);

// ---- The engine's log: a file, its errors on stderr as well ----

struct LogFile {
    std::mutex mutex;
    std::ofstream out;
};

LogFile& TheLog() {
    static LogFile log;
    return log;
}

void HarnessLogSink(unsigned level, const char* tag, const std::string& message) {
    LogFile& log = TheLog();
    std::lock_guard lock(log.mutex);
    const std::string text = EscapeLogText(message);
    if (log.out) log.out << LogLevelName(level) << '\t' << EscapeLogText(tag != nullptr ? tag : "") << '\t' << text << '\n';
    if (level >= kLogError) std::cerr << "zavra-harness: engine: " << text << '\n';
}

Json::Value PositionJson(const viewer::PathPosition& position) {
    Json::Value value(Json::objectValue);
    value["step"] = position.step;
    value["action"] = position.action;
    return value;
}

std::string PositionText(const viewer::PathPosition& position) {
    return "(" + std::to_string(position.step) + ", " + std::to_string(position.action) + ")";
}

bool WriteJsonFile(const fs::path& file, const Json::Value& value) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << value.toStyledString();
    return static_cast<bool>(out.flush());
}

bool ReadJsonFile(const fs::path& file, Json::Value& value) {
    std::ifstream in(file, std::ios::binary);
    std::string errors;
    return in && Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors);
}

// What the frame thread publishes to the driver: written by the viewer's
// observers and the frame loop, read by the driver under the mutex.
struct FrameState {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t frame = 0;
    // The frame in which the path position or the in-flight flag last
    // changed.
    uint64_t lastChangeFrame = 0;
    int status = 0;
    int totalDownloads = -1;
    int completedDownloads = -1;
    // Published loading statuses and download counts, in order.
    Json::Value loading{Json::arrayValue};
    viewer::PathPosition position{-1, -1};
    bool inFlight = false;
    // Set once the ready callback has tried the opening.
    bool openTried = false;
    // Why nothing opened (the viewer's words), and the status it ends with.
    std::string refusal;
    int refusalStatus = kExitOk;
    bool unknownElements = false;
    int pathLength = 0;
    viewer::PathPosition last{-1, -1};
    viewer::IAsyncNavigator* navigator = nullptr;
    // Tasks for the frame thread, run between two updates.
    std::deque<std::function<void()>> tasks;
    bool driverDone = false;
    bool frameLoopEnded = false;
};

class Run {
public:
    // Takes the checked document out of `files`.
    Run(const Options& options, PackageFiles& files)
        : options_(options), files_(files), checked_(std::exchange(files.checked, {})) {}

    int Execute();

private:
    // Frame thread.
    void OpenDocument();
    void FrameLoop();
    void RunTasks();

    // Driver thread.
    int Drive();
    // Runs `task` on the frame thread between two updates; false when the
    // frame loop has ended and nothing runs any more.
    bool OnFrameThread(std::function<void()> task);
    // Waits until `done` holds (checked under the state's lock after every
    // frame); false after `seconds` or when the frame loop has ended.
    bool WaitFor(const std::function<bool()>& done, double seconds);
    // Waits until no flight runs and nothing changed for kQuietFrames.
    bool WaitUntilQuiet(double seconds);
    bool WaitFrames(uint64_t count);
    // A snapshot of the current frame, taken again while the renderer still
    // has assets to load (until the time-out); adds its entry to the steps.
    bool Shoot(const std::string& name);
    int Fail(int code, const std::string& message);
    void WriteManifest();

    const Options& options_;
    const PackageFiles& files_;
    // Until the engine's first frame opens it.
    std::optional<viewer::CheckedDocument> checked_;
    std::unique_ptr<platform::HeadlessWindow> window_;
    std::unique_ptr<viewer::IViewerApp> app_;
    FrameState state_;
    Json::Value manifest_{Json::objectValue};
    std::string documentId_;
};

// ---- Frame thread ----

void Run::OpenDocument() {
    viewer::ZavraViewerInterface::Options open;
    // A package keeps its assets (and its web fonts) in its own folder.
    open.assetsInDocumentFolder = true;
    const viewer::ZavraViewerInterface::FollowParams follow{documentId_, "", "", ""};
    if (checked_) {
        app_->OpenCheckedDocument(std::move(*std::exchange(checked_, std::nullopt)), open, follow);
    } else {
        app_->OpenDocumentFile(Path(PathRoot::None, files_.document.string()), open, follow);
    }

    viewer::INavigationSystem* system = app_->GetNavigationSystem();
    std::lock_guard lock(state_.mutex);
    state_.openTried = true;
    state_.unknownElements = app_->HasUnknownElements();
    if (const std::optional<viewer::PackageProblem>& failure = app_->GetOpenFailure()) {
        state_.refusal = failure->reason;
        state_.refusalStatus = failure->status;
    } else if (system == nullptr || app_->GetLoadingStatus().Get() == 0) {
        state_.refusal = "the viewer opened nothing";
        state_.refusalStatus = kExitDocumentRefused;
    }
    if (!state_.refusal.empty()) {
        state_.changed.notify_all();
        return;
    }
    state_.navigator = app_->GetNavigator();
    state_.position = system->GetPathPosition();
    state_.inFlight = system->GetInFlightObservable().Get();
    state_.pathLength = system->GetPathLength();
    if (state_.pathLength > 0) {
        const int lastStep = state_.pathLength - 1;
        state_.last = viewer::PathPosition(lastStep, system->GetActionCount(lastStep));
    }
    system->GetPathPositionObservable().AddObserver(
        MakeObserver<viewer::PathPosition>([this](const viewer::PathPosition& position) {
            std::lock_guard inner(state_.mutex);
            state_.position = position;
            state_.lastChangeFrame = state_.frame;
            state_.changed.notify_all();
        }));
    system->GetInFlightObservable().AddObserver(MakeObserver<bool>([this](const bool& inFlight) {
        std::lock_guard inner(state_.mutex);
        state_.inFlight = inFlight;
        state_.lastChangeFrame = state_.frame;
        state_.changed.notify_all();
    }));
    state_.changed.notify_all();
}

void Run::RunTasks() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(state_.mutex);
        tasks.swap(state_.tasks);
    }
    for (std::function<void()>& task : tasks) task();
}

void Run::FrameLoop() {
    Engine& engine = GetEngine();
    auto next = Clock::now();
    for (;;) {
        RunTasks();
        const bool running = engine.Update();
        {
            std::lock_guard lock(state_.mutex);
            ++state_.frame;
            state_.changed.notify_all();
            if (!running || state_.driverDone) break;
        }
        next += kFrameInterval;
        const auto now = Clock::now();
        if (next < now) next = now;
        std::this_thread::sleep_until(next);
    }
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_.mutex);
        state_.frameLoopEnded = true;
        dropped.swap(state_.tasks);
        state_.changed.notify_all();
    }
    // Tasks never run: their waiters see the ended loop.
    dropped.clear();
}

// ---- Driver thread ----

bool Run::OnFrameThread(std::function<void()> task) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    {
        std::lock_guard lock(state_.mutex);
        if (state_.frameLoopEnded) return false;
        state_.tasks.push_back([task = std::move(task), done] {
            task();
            done->set_value();
        });
    }
    for (;;) {
        if (ran.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) return true;
        std::lock_guard lock(state_.mutex);
        if (state_.frameLoopEnded) return false;
    }
}

bool Run::WaitFor(const std::function<bool()>& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::unique_lock lock(state_.mutex);
    return state_.changed.wait_until(lock, deadline, [&] { return state_.frameLoopEnded || done(); }) &&
           !state_.frameLoopEnded;
}

bool Run::WaitUntilQuiet(double seconds) {
    return WaitFor([this] { return !state_.inFlight && state_.frame >= state_.lastChangeFrame + kQuietFrames; },
                   seconds);
}

bool Run::WaitFrames(uint64_t count) {
    uint64_t until = 0;
    {
        std::lock_guard lock(state_.mutex);
        until = state_.frame + count;
    }
    return WaitFor([this, until] { return state_.frame >= until; }, options_.timeoutSeconds);
}

bool Run::Shoot(const std::string& name) {
    const fs::path picture = options_.output / name;
    const fs::path camera = options_.output / (name + ".json");
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(options_.timeoutSeconds));
    Json::Value entry(Json::objectValue);
    Json::Value cameraState;
    int attempts = 0;
    for (;;) {
        std::error_code ignored;
        fs::remove(picture, ignored);
        fs::remove(camera, ignored);
        ++attempts;
        app_->SaveSnapshot(picture.string());
        if (!fs::is_regular_file(picture) || !ReadJsonFile(camera, cameraState)) return false;
        const bool settled = cameraState.get("every_asset_loaded", false).asBool();
        if (settled || Clock::now() > deadline) {
            entry["settled"] = settled;
            break;
        }
        if (!WaitFrames(4)) return false;
    }
    {
        std::lock_guard lock(state_.mutex);
        entry["position"] = PositionJson(state_.position);
        entry["frame"] = Json::UInt64(state_.frame);
    }
    entry["snapshot"] = name;
    entry["state"] = name + ".json";
    entry["attempts"] = attempts;
    manifest_["steps"].append(entry);
    return true;
}

int Run::Fail(int code, const std::string& message) {
    std::cerr << "zavra-harness: " << EscapeLogText(message) << '\n';
    manifest_["error"] = message;
    manifest_["exit_code"] = code;
    return code;
}

int Run::Drive() {
    if (!WaitFor([this] { return state_.openTried; }, options_.timeoutSeconds)) {
        return Fail(kExitTimeout, "the engine drew no first frame, so the document was never opened");
    }
    std::string refusal;
    int refusalStatus = kExitOk;
    {
        std::lock_guard lock(state_.mutex);
        refusal = state_.refusal;
        refusalStatus = state_.refusalStatus;
        manifest_["unknown_elements"] = state_.unknownElements;
        manifest_["path_length"] = state_.pathLength;
        manifest_["last_position"] = PositionJson(state_.last);
    }
    if (!refusal.empty()) {
        return Fail(refusalStatus, viewer::DocumentRefusedReason(files_.document.string(), refusal));
    }
    if (manifest_["unknown_elements"].asBool()) {
        std::cerr << "zavra-harness: the document holds elements this viewer does not know; they are not shown\n";
    }
    if (!WaitFor([this] { return state_.status == 4; }, options_.timeoutSeconds)) {
        std::lock_guard lock(state_.mutex);
        return Fail(kExitTimeout, "loading did not end within the time-out (status " + std::to_string(state_.status) +
                                      ", " + std::to_string(state_.completedDownloads) + " of " +
                                      std::to_string(state_.totalDownloads) + " downloads)");
    }

    if (options_.restoreState) {
        const bool pushed = OnFrameThread([] {
            platform::Event restore{};
            restore.type = platform::EventType::RestoreMemory;
            platform::PushEvent(restore);
        });
        // The event is taken by the next update; then whatever it replays
        // must come to rest.
        if (!pushed || !WaitFrames(2) || !WaitUntilQuiet(options_.timeoutSeconds)) {
            return Fail(kExitTimeout, "the restored state did not come to rest within the time-out");
        }
        manifest_["restored"] = true;
    } else if (!WaitUntilQuiet(options_.timeoutSeconds)) {
        return Fail(kExitTimeout, "the first view did not come to rest within the time-out");
    }

    int shot = 0;
    auto nextName = [&shot] {
        char name[32];
        std::snprintf(name, sizeof name, "step-%03d.png", shot++);
        return std::string(name);
    };
    if (!Shoot(nextName())) return Fail(kExitShotFailed, "the first snapshot was not written");

    for (int moves = 0; options_.moves < 0 || moves < options_.moves; ++moves) {
        viewer::PathPosition before;
        viewer::PathPosition last;
        viewer::IAsyncNavigator* navigator = nullptr;
        int pathLength = 0;
        {
            std::lock_guard lock(state_.mutex);
            before = state_.position;
            last = state_.last;
            navigator = state_.navigator;
            pathLength = state_.pathLength;
        }
        // A path without steps has nowhere to go: Next would change nothing.
        if (pathLength <= 0 || before == last) break;
        uint64_t asked = 0;
        {
            std::lock_guard lock(state_.mutex);
            asked = state_.frame;
        }
        // From this thread, as the shell calls it: the navigator queues the
        // move for the frame thread.
        navigator->Next();
        // A move changes the position, or only flies: off the path (a
        // restored free camera, a step or topic the document lacks) the first
        // Next may fly back onto it where it was.
        if (!WaitFor([this, before, asked] { return state_.position != before || state_.lastChangeFrame > asked; },
                     options_.timeoutSeconds)) {
            return Fail(kExitTimeout, "the move on from " + PositionText(before) + " did not arrive within the time-out");
        }
        if (!WaitUntilQuiet(options_.timeoutSeconds)) {
            return Fail(kExitTimeout, "the move on from " + PositionText(before) + " did not end within the time-out");
        }
        if (!Shoot(nextName())) return Fail(kExitShotFailed, "a snapshot was not written");
    }

    if (options_.unloadState) {
        const fs::path stateFile = files_.contents / "state.json";
        std::error_code ignored;
        fs::remove(stateFile, ignored);
        const bool pushed = OnFrameThread([] {
            platform::Event unload{};
            unload.type = platform::EventType::UnloadMemory;
            platform::PushEvent(unload);
        });
        if (!pushed || !WaitFrames(2)) return Fail(kExitTimeout, "the engine stopped before the memory unload");
        if (!fs::is_regular_file(stateFile)) {
            return Fail(kExitShotFailed, "the memory unload wrote no " + stateFile.string());
        }
        manifest_["state_file"] = stateFile.string();
    }

    const fs::path performance = options_.output / "performance.json";
    std::error_code ignored;
    fs::remove(performance, ignored);
    if (!OnFrameThread([this, &performance] { app_->WritePerformanceLogJSON(performance.string()); }) ||
        !fs::is_regular_file(performance)) {
        return Fail(kExitShotFailed, "the performance log was not written");
    }
    manifest_["performance_log"] = "performance.json";
    return kExitOk;
}

void Run::WriteManifest() {
    {
        std::lock_guard lock(state_.mutex);
        manifest_["loading"] = state_.loading;
    }
    if (!WriteJsonFile(options_.output / "harness.json", manifest_)) {
        std::cerr << "zavra-harness: cannot write " << (options_.output / "harness.json").string() << '\n';
    }
}

int Run::Execute() {
    manifest_["package"] = files_.contents.string();
    manifest_["window"]["width"] = options_.width;
    manifest_["window"]["height"] = options_.height;
    manifest_["steps"] = Json::Value(Json::arrayValue);
    documentId_ = ReadDocumentId(files_.metadata);
    manifest_["document_id"] = documentId_;

    platform::RegisterLinuxPlatform();
    window_ = platform::HeadlessWindow::Create(options_.width, options_.height);
    if (!window_ || !window_->MakeCurrent()) {
        const int code = Fail(kExitNoRenderer, "no headless OpenGL context (EGL surfaceless, Mesa)");
        WriteManifest();
        return code;
    }

    EngineInitParams params;
    const fs::path roots = options_.output / "engine";
    params.rootPaths[1] = options_.resources;
    params.rootPaths[2] = (roots / "documents").string();
    params.rootPaths[3] = (roots / "appdata").string();
    params.rootPaths[4] = (roots / "cache").string();
    params.rootPaths[5] = (roots / "temporary").string();
    for (size_t i = 2; i < params.rootPaths.size(); ++i) {
        std::error_code error;
        fs::create_directories(params.rootPaths[i], error);
    }
    if (!files_.configuration.empty()) params.configFile = Path(PathRoot::None, files_.configuration.string());

    viewer::IViewerApp* created = nullptr;
    viewer::CreateViewerApp({}, &created);
    app_.reset(created);
    Engine& engine = GetEngine();
    if (!app_ || !engine.InitWithApplication(params, app_.get())) {
        const int code = Fail(kExitNoRenderer, "the engine did not start");
        if (engine.IsInitialized()) engine.Shutdown();
        WriteManifest();
        return code;
    }
    if (auto host = std::dynamic_pointer_cast<platform::LinuxHost>(HostInterface::Get())) {
        host->SetDownloadCountListener([this](bool total, unsigned count) {
            std::lock_guard lock(state_.mutex);
            (total ? state_.totalDownloads : state_.completedDownloads) = static_cast<int>(count);
            if (state_.driverDone) return;
            Json::Value event(Json::objectValue);
            event[total ? "total" : "completed"] = count;
            event["frame"] = Json::UInt64(state_.frame);
            state_.loading.append(event);
            state_.changed.notify_all();
        });
    }
    app_->GetLoadingStatus().AddObserver(MakeObserver<int>([this](const int& status) {
        std::lock_guard lock(state_.mutex);
        state_.status = status;
        // What the engine's shutdown unloads is not part of the run.
        if (state_.driverDone) return;
        Json::Value event(Json::objectValue);
        event["status"] = status;
        event["frame"] = Json::UInt64(state_.frame);
        state_.loading.append(event);
        state_.changed.notify_all();
    }));
    // As the shell does: the document opens on the first frame drawn.
    platform::SetReadyCallback([this] { OpenDocument(); });
    engine.SetRenderWindow(window_.get());
    platform::Event created_event{};
    created_event.type = platform::EventType::WindowCreated;
    created_event.window = window_.get();
    platform::PushEvent(created_event);

    std::atomic<int> result{kExitOk};
    std::thread driver([this, &result] {
        result = Drive();
        std::lock_guard lock(state_.mutex);
        state_.driverDone = true;
    });
    FrameLoop();
    // The engine stops: a driver still waiting on a snapshot is answered.
    platform::Event quit{};
    quit.type = platform::EventType::Quit;
    platform::PushEvent(quit);
    while (engine.Update()) {
    }
    if (auto host = std::dynamic_pointer_cast<platform::LinuxHost>(HostInterface::Get())) {
        host->SetDownloadCountListener(nullptr);
    }
    engine.Shutdown();
    driver.join();
    platform::SetReadyCallback(nullptr);
    app_.reset();
    window_->ReleaseCurrent();
    window_.reset();
    WriteManifest();
    return result;
}

}  // namespace

int RunHarness(const Options& options) {
    PackageFiles files;
    if (const std::optional<viewer::PackageProblem> problem = FindPackageFiles(options.package, files)) {
        std::cerr << "zavra-harness: " << EscapeLogText(problem->reason) << '\n';
        return problem->status;
    }
    std::error_code error;
    fs::create_directories(options.output, error);
    {
        LogFile& log = TheLog();
        std::lock_guard lock(log.mutex);
        log.out.open(options.output / "engine.log", std::ios::binary | std::ios::trunc);
        if (!log.out) {
            std::cerr << "zavra-harness: cannot write into the output folder " << options.output.string() << '\n';
            return kExitOutput;
        }
    }
    SetLogSink(&HarnessLogSink);
    // Headless in sound too: music and voice-over play into SDL's silent
    // device, unless the caller names another driver.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    Run run(options, files);
    const int code = run.Execute();
    SetLogSink(&StandardOutputLogSink);
    return code;
}

}  // namespace zavra::harness
