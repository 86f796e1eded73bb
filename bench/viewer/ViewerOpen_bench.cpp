// Opening a document in the viewer application, headless, and the frames
// that follow: the whole road from OpenDocumentFile to loading status 4,
// and the engine's frame (update, draw, render, finished on the GPU) while
// the view rests and while it flies.
//
// Inputs: documents of 1,000, 10,000 and 50,000 canvas objects made with
// the document model's own writer (SaveToXml over data built with the
// model's defaults): a square grid of cells, each a frame holding a square,
// a circle, an oval and a line, and a path of ten steps to frames spread
// over the grid, as a classic document. No assets, so loading is the
// viewer's own work. In the plain documents every cell's shapes are alike
// (only their places differ); the varied ones give each cell's shapes
// sizes of their own.
//
// ViewerOpen/<n>/<warm>/<varied>: each iteration starts a fresh engine and viewer
// application on a headless window (untimed), with warm 1 opens a document
// of one cell first (untimed: the driver's shader compilation on the first
// draws and the other once-per-process costs), then times OpenDocumentFile
// and the frames until the loading status is 4 (with warm 1 that includes
// unloading the small document). The floor, in the same
// iterations and interleaved so a loaded machine slows both alike, is
// reading the same file and loading its XML into the document model
// (LoadFromXml), which every opening pays first: "x_floor" is open time /
// floor time, "load_share" the part of the open spent inside
// OpenDocumentFile, "frames" the frames it took to reach status 4.
// Before the timed iterations one more, untimed, opens the document the
// same way: the first opening of a size in a process also grows the heap
// to it (fresh pages, faulted in one by one) and brings in code and data
// the process had not touched, which the floor, measured after it, never
// pays; "first_open_ms" keeps that opening's time.
//
// Frame/<n>/<view>: one engine frame per iteration with the document open
// and the renderer idle (its jobs done):
// view 0 rests on the first step's frame (zoomed in: a few objects in
// view), view 1 rests on the overview (every object in view), view 2 flies
// between the first two steps (a new flight starts, untimed, whenever one
// ends). "per_object_ns" divides by the object count.
//
// Run: build/bench/viewer/viewer_bench --benchmark_filter='ViewerOpen|Frame'

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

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
#include "zdom2/defaults/DefaultDocumentData.h"
#include "zdom2/defaults/DefaultPathStepData.h"
#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/types/ArrayPathStepData.h"
#include "zdom2/types/ArrayRefData.h"
#include "zdom2/types/ArrayZObjectData.h"
#include "zdom2/types/ZavraData.h"

namespace zavra::viewer {
namespace {

namespace fs = std::filesystem;
using BenchClock = std::chrono::steady_clock;

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 450;
constexpr int kPathSteps = 10;
// Objects per cell: the frame and what it holds.
constexpr int kPerCell = 5;
constexpr double kCellSize = 1000.0;

double SecondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

std::string CellId(int cell) { return "cell" + std::to_string(cell); }

// A classic document of `count` objects written by the model's writer: a
// grid of cells, each a frame holding a square, a circle, an oval and a
// line. With `varied`, no two cells' shapes have the same size (as in a
// real presentation), so that nothing is shared between equal outlines.
std::string WriteDocument(int count, bool varied) {
    using namespace zdom2;
    const int cells = count / kPerCell;
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells)))));
    const auto root = CreateDefaultZavraData();
    root->SetZavraType(ZavraType::ConvertedFromCore());
    const auto objects = CreateEmptyArrayZObjectData();
    for (int cell = 0; cell < cells; ++cell) {
        const double x = (cell % columns) * kCellSize;
        const double y = (cell / columns) * kCellSize;
        const std::string id = CellId(cell);
        const auto frame = CreateDefaultZRectangleFrameData(id);
        frame->SetLocalToWorld(Transform2D(x, y, 1.0, 0.0));
        frame->SetWidth(800);
        frame->SetHeight(450);
        const auto children = CreateEmptyArrayRefData();
        for (const char* part : {"s", "c", "o", "l"}) children->PushBack(id + part);
        frame->SetChildren(children);
        objects->PushBack(frame);
        const auto square = CreateDefaultZSquareData(id + "s");
        square->SetLocalToWorld(Transform2D(x - 250, y, 1.0, 0.0));
        square->SetWidth(varied ? 150 + (cell % 997) * 0.1 : 150);
        objects->PushBack(square);
        const auto circle = CreateDefaultZCircleData(id + "c");
        circle->SetLocalToWorld(Transform2D(x - 50, y, 1.0, 0.0));
        circle->SetRadius(varied ? 75 + (cell % 991) * 0.05 : 75);
        objects->PushBack(circle);
        const auto oval = CreateDefaultZShapeData(id + "o", ShapeType::Oval());
        oval->SetLocalToWorld(Transform2D(x + 150, y, 1.0, 0.0));
        oval->SetWidth(varied ? 160 + (cell % 983) * 0.1 : 160);
        oval->SetHeight(100);
        objects->PushBack(oval);
        const auto line = CreateDefaultZLineData(id + "l");
        line->SetLocalToWorld(Transform2D(x, y + 150, 1.0, 0.0));
        line->SetStartEndDistance(varied ? 600 + (cell % 977) * 0.1 : 600);
        objects->PushBack(line);
    }
    root->SetZObjects(objects);
    const auto path = CreateEmptyArrayPathStepData();
    for (int step = 0; step < kPathSteps; ++step) {
        path->PushBack(CreateDefaultFlyToObjectData(CellId(step * (cells - 1) / (kPathSteps - 1))));
    }
    root->SetPath(path);
    std::string text;
    const Error error = SaveToXml(*root, text);
    if (error.code != 0) {
        std::cerr << "the writer refused the benchmark document: " << error.message << "\n";
        std::abort();
    }
    return text;
}

// The documents, each written once into a folder of its own that lives as
// long as the process.
const fs::path& DocumentFile(int count, bool varied = false) {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "zavra-viewer-open-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        static const struct Remover {
            fs::path folder;
            ~Remover() {
                std::error_code ignored;
                fs::remove_all(folder, ignored);
            }
        } remover{pattern};
        return fs::path(pattern);
    }();
    static std::map<std::pair<int, bool>, fs::path> files;
    auto found = files.find({count, varied});
    if (found != files.end()) return found->second;
    const fs::path document = folder / (std::to_string(count) + (varied ? "v" : "")) / "zavra.xml";
    fs::create_directories(document.parent_path());
    std::ofstream(document, std::ios::binary) << WriteDocument(count, varied);
    return files.emplace(std::make_pair(count, varied), document).first->second;
}

// The floor: the file read and its XML loaded into the document model.
double LoadXmlSeconds(const fs::path& file) {
    const auto start = BenchClock::now();
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    zdom2::shared_ptr<zdom2::IZavra> data;
    const zdom2::Error error = zdom2::LoadFromXml(text.str(), data);
    if (error.code != 0) {
        std::cerr << "benchmark document refused: " << error.message << "\n";
        std::abort();
    }
    const double seconds = SecondsSince(start);
    benchmark::DoNotOptimize(data);
    return seconds;
}

void QuietLog(unsigned level, const char* tag, const std::string& message) {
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

    // One engine frame, finished on the GPU.
    void Frame() {
        GetEngine().Update();
        glFinish();
    }
    // The frames after OpenDocumentFile until status 4; false when it never
    // came.
    bool Open(const fs::path& file, double& openCall, int& frames) {
        const auto start = BenchClock::now();
        app_->OpenDocumentFile(Path(PathRoot::None, file.string()), {}, {"bench", "", "", ""});
        openCall = SecondsSince(start);
        for (frames = 0; app_->GetLoadingStatus().Get() != 4; ++frames) {
            if (frames > 10000 || app_->GetNavigationSystem() == nullptr) return false;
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

void ViewerOpen(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool warm = state.range(1) != 0;
    const fs::path& file = DocumentFile(count, state.range(2) != 0);
    double open = 0, call = 0, floor = 0;
    int frames = 0;
    // One opening on a fresh engine: its floor, and the open from
    // OpenDocumentFile to status 4 (the engine's start and the warm-up
    // document around it are not counted); false when a document never
    // reached status 4. timing pauses the benchmark's clock around what is
    // not counted.
    const auto openOnce = [&](bool timing, double& floorSeconds, double& openSeconds, double& callSeconds) {
        if (timing) state.PauseTiming();
        floorSeconds = LoadXmlSeconds(file);
        {
            HeadlessViewer viewer;
            if (warm) {
                // A first small document pays what every process pays
                // once: the GL driver compiling the renderer's shaders on
                // their first draws, the first fonts and caches.
                double ignored = 0;
                int warmFrames = 0;
                if (!viewer.Open(DocumentFile(kPerCell), ignored, warmFrames)) {
                    state.SkipWithError("the warm-up document never reached loading status 4");
                    return false;
                }
                viewer.Settle();
            }
            if (timing) state.ResumeTiming();
            const auto start = BenchClock::now();
            if (!viewer.Open(file, callSeconds, frames)) {
                state.SkipWithError("the document never reached loading status 4");
                return false;
            }
            openSeconds = SecondsSince(start);
            if (timing) state.PauseTiming();
        }
        if (timing) state.ResumeTiming();
        return true;
    };
    double firstFloor = 0, firstOpen = 0, firstCall = 0;
    if (!openOnce(false, firstFloor, firstOpen, firstCall)) return;
    for (auto _ : state) {
        double floorSeconds = 0, openSeconds = 0, callSeconds = 0;
        if (!openOnce(true, floorSeconds, openSeconds, callSeconds)) return;
        floor += floorSeconds;
        open += openSeconds;
        call += callSeconds;
    }
    state.counters["first_open_ms"] = firstOpen * 1e3;
    state.counters["x_floor"] = open / floor;
    state.counters["load_share"] = call / open;
    state.counters["frames"] = frames;
    state.counters["open_ms"] = open / static_cast<double>(state.iterations()) * 1e3;
    state.counters["floor_ms"] = floor / static_cast<double>(state.iterations()) * 1e3;
}

void Frame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int view = static_cast<int>(state.range(1));
    HeadlessViewer viewer;
    double openCall = 0;
    int frames = 0;
    if (!viewer.Open(DocumentFile(count), openCall, frames)) {
        state.SkipWithError("the document never reached loading status 4");
        return;
    }
    if (view == 1) viewer.Navigator()->GoToOverview();
    viewer.Settle();
    bool forward = true;
    double frameSeconds = 0;
    for (auto _ : state) {
        if (view == 2 && !viewer.Navigation()->GetInFlightObservable().Get()) {
            state.PauseTiming();
            if (forward) {
                viewer.Navigator()->Next();
            } else {
                viewer.Navigator()->Previous();
            }
            forward = !forward;
            // The navigator runs a call in the second update after it.
            while (!viewer.Navigation()->GetInFlightObservable().Get()) viewer.Frame();
            state.ResumeTiming();
        }
        const auto start = BenchClock::now();
        viewer.Frame();
        frameSeconds += SecondsSince(start);
    }
    state.counters["frame_ms"] = frameSeconds / static_cast<double>(state.iterations()) * 1e3;
    state.counters["per_object_ns"] = frameSeconds / static_cast<double>(state.iterations()) / count * 1e9;
}

// The machine's speed wanders over seconds: the smaller documents, quick to
// open, take more turns, so that their ratio averages over it too.
const bool kViewerOpenRegistered = [] {
    for (const auto& [objects, turns] : {std::pair<int64_t, int64_t>{1000, 20}, {10000, 8}, {50000, 3}}) {
        benchmark::RegisterBenchmark("ViewerOpen", ViewerOpen)
            ->ArgsProduct({{objects}, {0, 1}, {0, 1}})
            ->ArgNames({"objects", "warm", "varied"})
            ->Iterations(turns)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

BENCHMARK(Frame)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1, 2}})
    ->ArgNames({"objects", "view"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zavra::viewer
