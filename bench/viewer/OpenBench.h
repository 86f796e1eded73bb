#pragma once
// What the open benchmark and its fresh-process opener share: the floor (a
// document file read and parsed by bare tinyxml2) and the engine with a
// viewer application on a headless window.

#include <benchmark/benchmark.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/Engine.h"
#include "foundation/EngineInitParams.h"
#include "foundation/Log.h"
#include "foundation/Path.h"
#include "foundation/platform/Event.h"
#include "foundation/platform/EventQueue.h"
#include "platform/linux/HeadlessWindow.h"
#include "platform/linux/LinuxPlatform.h"
#include "render/backend/GLHeaders.h"
#include "viewer/ZavraViewerInterface.h"
#include "viewer/navigation/AsyncNavigator.h"
#include "viewer/navigation/INavigationSystem.h"

namespace zavra::viewer::bench {

namespace fs = std::filesystem;
using BenchClock = std::chrono::steady_clock;

inline constexpr int kWindowWidth = 800;
inline constexpr int kWindowHeight = 450;

inline double SecondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

inline std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The floor: the file read and its text parsed by bare tinyxml2 into its
// DOM, as the load benchmark's floor parses it.
inline double ParseXmlSeconds(const fs::path& file) {
    const auto start = BenchClock::now();
    const std::string text = ReadText(file);
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
        std::cerr << "benchmark document is not XML\n";
        std::abort();
    }
    benchmark::DoNotOptimize(document.RootElement());
    return SecondsSince(start);
}

inline void QuietLog(unsigned level, const char* tag, const std::string& message) {
    if (level >= kLogWarn) StandardOutputLogSink(level, tag, message);
}

// The engine and a viewer application on a headless window.
class HeadlessViewer {
public:
    HeadlessViewer() {
        SetLogSink(&QuietLog);
        platform::RegisterLinuxPlatform();
        window_ = platform::HeadlessWindow::Create(kWindowWidth, kWindowHeight);
        if (!window_ || !window_->MakeCurrent()) {
            std::cerr << "no headless OpenGL context\n";
            std::abort();
        }
        EngineInitParams params;
        roots_ = fs::temp_directory_path() / ("zavra-viewer-open-roots-" + std::to_string(::getpid()));
        for (size_t i = 2; i < params.rootPaths.size(); ++i) {
            params.rootPaths[i] = (roots_ / std::to_string(i)).string();
            fs::create_directories(params.rootPaths[i]);
        }
        IViewerApp* created = nullptr;
        CreateViewerApp({}, &created);
        app_.reset(created);
        if (!GetEngine().InitWithApplication(params, app_.get())) std::abort();
        platform::SetFrameIdleCallback([this](bool idle) { idle_ = idle; });
        GetEngine().SetRenderWindow(window_.get());
        platform::Event event{};
        event.type = platform::EventType::WindowCreated;
        event.window = window_.get();
        platform::PushEvent(event);
        Frame();
        Frame();
    }
    ~HeadlessViewer() {
        platform::Event quit{};
        quit.type = platform::EventType::Quit;
        platform::PushEvent(quit);
        while (GetEngine().Update()) {
        }
        GetEngine().Shutdown();
        platform::SetFrameIdleCallback(nullptr);
        app_.reset();
        window_->ReleaseCurrent();
        window_.reset();
        std::error_code ignored;
        fs::remove_all(roots_, ignored);
        SetLogSink(&StandardOutputLogSink);
    }
    HeadlessViewer(const HeadlessViewer&) = delete;
    HeadlessViewer& operator=(const HeadlessViewer&) = delete;

    // One engine frame, finished on the GPU.
    void Frame() {
        GetEngine().Update();
        glFinish();
    }
    // The frames after OpenDocumentFile until status 4; false when it never
    // came.
    // `firstFrame` is the time from the call to the end of the first frame
    // after it. With `packageAssets` the document's assets and fonts are
    // read from its own folder, as the program opens a package.
    bool Open(const fs::path& file, double& openCall, int& frames, double* firstFrame = nullptr,
              bool packageAssets = false) {
        ZavraViewerInterface::Options options;
        options.assetsInDocumentFolder = packageAssets;
        const auto start = BenchClock::now();
        app_->OpenDocumentFile(Path(PathRoot::None, file.string()), options, {"bench", "", "", ""});
        openCall = SecondsSince(start);
        if (app_->GetNavigationSystem() == nullptr) return false;
        Frame();
        if (firstFrame != nullptr) *firstFrame = SecondsSince(start);
        for (frames = 1; app_->GetLoadingStatus().Get() != 4; ++frames) {
            if (frames > 100000 || app_->GetNavigationSystem() == nullptr) return false;
            Frame();
        }
        return true;
    }
    INavigationSystem* Navigation() { return app_->GetNavigationSystem(); }
    IAsyncNavigator* Navigator() { return app_->GetNavigator(); }
    // Frames until no flight runs and the renderer has nothing left to do
    // (the shapes' finer levels are built by jobs after the opening), so
    // that the frames measured next are the steady ones.
    void Settle() {
        for (int i = 0; i < 3 || Navigation()->GetInFlightObservable().Get() || (!idle_ && i < 20000); ++i) Frame();
    }

private:
    fs::path roots_;
    bool idle_ = false;
    std::unique_ptr<platform::HeadlessWindow> window_;
    std::unique_ptr<IViewerApp> app_;
};

}  // namespace zavra::viewer::bench
