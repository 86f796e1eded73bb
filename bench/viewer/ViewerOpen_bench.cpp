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
// unloading the small document). The floor, in the same iterations and
// interleaved so a loaded machine slows both alike, is reading the same
// file and parsing it with bare tinyxml2 into its DOM (the load
// benchmark's floor): "x_floor" is the time to status 4 / floor time,
// "first_frame_x_floor" the time to the end of the first frame after the
// call / floor time, "x_xml_load" the time to status 4 / the time of
// loading the same file into the document model (LoadFromXml, which every
// opening pays first), "load_share" the part of the open spent inside
// OpenDocumentFile, "frames" the frames it took to reach status 4.
// Before the timed iterations one more, untimed, opens the document the
// same way: the first opening of a size in a process also grows the heap
// to it (fresh pages, faulted in one by one) and brings in code and data
// the process had not touched, which the floor, measured after it, never
// pays; "first_open_ms" keeps that opening's time.
//
// PackageOpen/<n>/<steps>: the same (warm) for packages with assets and
// text: a grid of cells of ten objects each (a frame holding a 32 x 32
// PNG picture of its own, two texts of its own and seven shapes), so a
// tenth of the objects are pictures and a fifth texts, no two texts
// alike, and a path of 50 or 5,000 steps
// that jumps about the grid; "per_unit_us" is the time to status 4 per
// object and path step, level across rows while opening grows linearly.
//
// EngineStart: the engine and viewer application started on a headless
// window up to its first two frames; its floor is creating and binding
// the headless OpenGL context alone.
//
// Frame/<n>/<view>: one engine frame per iteration with the document open
// and the renderer idle (its jobs done):
// view 0 rests on the first step's frame (zoomed in: a few objects in
// view), view 1 rests on the overview (every object in view), view 2 flies
// between the first two steps (a new flight starts, untimed, whenever one
// ends). "per_object_ns" divides by the object count.
//
// Run: build/bench/viewer/viewer_bench --benchmark_filter='ViewerOpen|PackageOpen|EngineStart|Frame'

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <tinyxml2.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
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
#include "zdom2/types/MaybeStringData.h"
#include "zdom2/types/ZavraData.h"
#include "text/Text.h"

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

// A PNG of `side` x `side` RGB pixels whose colours depend on `seed`,
// written with zlib.
std::string PngBytes(int side, int seed) {
    const auto be32 = [](std::string& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
    };
    const auto chunk = [&be32](std::string& out, const char* type, const std::string& data) {
        be32(out, static_cast<uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string header;
    be32(header, static_cast<uint32_t>(side));
    be32(header, static_cast<uint32_t>(side));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
    std::string raw;
    for (int y = 0; y < side; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < side; ++x) {
            raw.push_back(static_cast<char>((x * 8 + seed) & 0xff));
            raw.push_back(static_cast<char>((y * 8 + seed * 7) & 0xff));
            raw.push_back(static_cast<char>((seed * 13) & 0xff));
        }
    }
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                 raw.size()) != Z_OK) {
        std::abort();
    }
    packed.resize(packedSize);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

// Objects per cell of a package: a frame holding a picture, two texts and
// seven shapes.
constexpr int kPackageCell = 10;
constexpr int kPictureSide = 32;

// A classic package of `count` objects (a tenth pictures, each its own PNG
// file in the package, a fifth texts) and a path of `steps` steps that
// jumps about the grid of cells.
std::string WritePackage(const fs::path& folder, int count, int steps) {
    using namespace zdom2;
    const int cells = std::max(1, count / kPackageCell);
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells)))));
    const auto root = CreateDefaultZavraData();
    root->SetZavraType(ZavraType::ConvertedFromCore());
    const auto objects = CreateEmptyArrayZObjectData();
    fs::create_directories(folder / "images");
    for (int cell = 0; cell < cells; ++cell) {
        const double x = (cell % columns) * kCellSize;
        const double y = (cell / columns) * kCellSize;
        const std::string id = CellId(cell);
        const auto frame = CreateDefaultZRectangleFrameData(id);
        frame->SetLocalToWorld(Transform2D(x, y, 1.0, 0.0));
        frame->SetWidth(800);
        frame->SetHeight(450);
        const auto children = CreateEmptyArrayRefData();
        for (int part = 1; part < kPackageCell; ++part) children->PushBack(id + "p" + std::to_string(part));
        frame->SetChildren(children);
        objects->PushBack(frame);
        const auto place = [&](auto object, double dx, double dy) {
            object->SetLocalToWorld(Transform2D(x + dx, y + dy, 1.0, 0.0));
            objects->PushBack(object);
        };
        const std::string picture = "img" + std::to_string(cell);
        const auto image = CreateDefaultZImageData(id + "p1");
        image->SetWidth(kPictureSide);
        image->SetHeight(kPictureSide);
        image->SetImageScaleX(4);
        image->SetImageScaleY(4);
        image->SetOnlineAssetId(CreateJustMaybeStringData(picture));
        image->SetOnlineAssetUrl(CreateJustMaybeStringData("https://assets.example/" + picture + ".png"));
        place(image, -250, -100);
        std::ofstream(folder / "images" / (picture + ".png"), std::ios::binary) << PngBytes(kPictureSide, cell);
        for (int t = 0; t < 2; ++t) {
            const auto text = CreateDefaultZTextData(id + "p" + std::to_string(2 + t));
            // Every text is its own, as in a real document: no two cells
            // share a text, so nothing laid out once serves another.
            text->SetText(zavra::Text(t == 0 ? "Station " + std::to_string(cell)
                                             : "What station " + std::to_string(cell) +
                                                   " shows, in a line or two of text\nand a second paragraph of " +
                                                   std::to_string(cell % 13 + 2) + " words",
                                      {}, 300));
            place(text, 100, -150 + t * 80);
        }
        const auto square = CreateDefaultZSquareData(id + "p4");
        square->SetWidth(100 + (cell % 97) * 0.5);
        place(square, -250, 120);
        const auto circle = CreateDefaultZCircleData(id + "p5");
        circle->SetRadius(50 + (cell % 89) * 0.25);
        place(circle, -80, 120);
        const auto oval = CreateDefaultZShapeData(id + "p6", ShapeType::Oval());
        oval->SetWidth(120);
        oval->SetHeight(60);
        place(oval, 80, 120);
        const auto line = CreateDefaultZLineData(id + "p7");
        line->SetStartEndDistance(500);
        place(line, 0, 190);
        const auto triangle = CreateDefaultZTriangleData(id + "p8");
        triangle->SetWidth(80);
        triangle->SetHeight(70);
        place(triangle, 250, 120);
        const auto small = CreateDefaultZSquareData(id + "p9");
        small->SetWidth(40);
        place(small, 300, -150);
    }
    root->SetZObjects(objects);
    const auto path = CreateEmptyArrayPathStepData();
    // A stride prime to the cell count visits the cells all over the grid.
    int stride = std::max(1, cells / 3 + 1);
    while (std::gcd(stride, cells) != 1) ++stride;
    for (int step = 0; step < steps; ++step) {
        path->PushBack(CreateDefaultFlyToObjectData(CellId(static_cast<int>((int64_t(step) * stride) % cells))));
    }
    root->SetPath(path);
    std::string text;
    const Error error = SaveToXml(*root, text);
    if (error.code != 0) {
        std::cerr << "the writer refused the benchmark package: " << error.message << "\n";
        std::abort();
    }
    return text;
}

// The packages, each written once into a folder of its own beside the
// documents'.
const fs::path& PackageFile(int count, int steps) {
    static std::map<std::pair<int, int>, fs::path> files;
    auto found = files.find({count, steps});
    if (found != files.end()) return found->second;
    const fs::path folder = DocumentFile(kPerCell).parent_path().parent_path() /
                            ("package-" + std::to_string(count) + "-" + std::to_string(steps));
    fs::create_directories(folder);
    const fs::path document = folder / "zavra.xml";
    std::ofstream(document, std::ios::binary) << WritePackage(folder, count, steps);
    return files.emplace(std::make_pair(count, steps), document).first->second;
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The floor: the file read and its text parsed by bare tinyxml2 into its
// DOM, as the load benchmark's floor parses it.
double ParseXmlSeconds(const fs::path& file) {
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

// The file read and its XML loaded into the document model (LoadFromXml),
// which every opening pays first: a second reference beside the floor.
double LoadXmlSeconds(const fs::path& file) {
    const auto start = BenchClock::now();
    zdom2::shared_ptr<zdom2::IZavra> data;
    const zdom2::Error error = zdom2::LoadFromXml(ReadText(file), data);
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
    // `firstFrame` is the time from the call to the end of the first frame
    // after it.
    bool Open(const fs::path& file, double& openCall, int& frames, double* firstFrame = nullptr) {
        const auto start = BenchClock::now();
        app_->OpenDocumentFile(Path(PathRoot::None, file.string()), {}, {"bench", "", "", ""});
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

// What one opening measured.
struct OpenTimes {
    double floor = 0;      // the bare parse
    double xmlLoad = 0;    // LoadFromXml
    double call = 0;       // inside OpenDocumentFile
    double firstFrame = 0; // to the end of the first frame
    double loaded = 0;     // to loading status 4
    int frames = 0;

    void Add(const OpenTimes& o) {
        floor += o.floor;
        xmlLoad += o.xmlLoad;
        call += o.call;
        firstFrame += o.firstFrame;
        loaded += o.loaded;
        frames = o.frames;
    }
};

// One opening of `file` on a fresh engine that first opened a one-cell
// document (the driver's shader compilation on the first draws and the
// other once-per-process costs), beside the floor and the XML load of the
// same file. With `timing` the benchmark's clock runs only over the open;
// false when a document never reached status 4.
bool OpenOnce(benchmark::State& state, const fs::path& file, bool warm, bool timing, OpenTimes& times) {
    if (timing) state.PauseTiming();
    times.floor = ParseXmlSeconds(file);
    times.xmlLoad = LoadXmlSeconds(file);
    {
        HeadlessViewer viewer;
        if (warm) {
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
        if (!viewer.Open(file, times.call, times.frames, &times.firstFrame)) {
            state.SkipWithError("the document never reached loading status 4");
            return false;
        }
        times.loaded = SecondsSince(start);
        if (timing) state.PauseTiming();
    }
    if (timing) state.ResumeTiming();
    return true;
}

// Runs the openings (one untimed first, see the top) and reports the
// ratios; returns the sums over the timed ones.
OpenTimes RunOpenings(benchmark::State& state, const fs::path& file, bool warm) {
    OpenTimes first, sum;
    if (!OpenOnce(state, file, warm, false, first)) return sum;
    for (auto _ : state) {
        OpenTimes times;
        if (!OpenOnce(state, file, warm, true, times)) return sum;
        sum.Add(times);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_open_ms"] = first.loaded * 1e3;
    state.counters["x_floor"] = sum.loaded / sum.floor;
    state.counters["first_frame_x_floor"] = sum.firstFrame / sum.floor;
    state.counters["x_xml_load"] = sum.loaded / sum.xmlLoad;
    state.counters["load_share"] = sum.call / sum.loaded;
    state.counters["frames"] = sum.frames;
    state.counters["open_ms"] = sum.loaded / n * 1e3;
    state.counters["first_frame_ms"] = sum.firstFrame / n * 1e3;
    state.counters["floor_ms"] = sum.floor / n * 1e3;
    return sum;
}

void ViewerOpen(benchmark::State& state) {
    RunOpenings(state, DocumentFile(static_cast<int>(state.range(0)), state.range(2) != 0), state.range(1) != 0);
}

void PackageOpen(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    const int steps = static_cast<int>(state.range(1));
    const OpenTimes sum = RunOpenings(state, PackageFile(objects, steps), true);
    // Per object and path step: linear growth keeps it level across rows.
    state.counters["per_unit_us"] =
        sum.loaded / static_cast<double>(state.iterations()) / static_cast<double>(objects + steps) * 1e6;
}

// The engine's start: the engine and viewer application on a headless
// window, up to its first two frames, beside the floor of creating the
// headless OpenGL context alone.
void EngineStart(benchmark::State& state) {
    platform::RegisterLinuxPlatform();
    double floor = 0, start = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            const auto t0 = BenchClock::now();
            auto window = platform::HeadlessWindow::Create(kWindowWidth, kWindowHeight);
            if (!window || !window->MakeCurrent()) std::abort();
            glFinish();
            floor += SecondsSince(t0);
            window->ReleaseCurrent();
        }
        // The window's own events go with it.
        platform::Event left{};
        while (platform::PollEvent(left)) {
        }
        state.ResumeTiming();
        const auto t0 = BenchClock::now();
        {
            HeadlessViewer viewer;
            start += SecondsSince(t0);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["start_ms"] = start / n * 1e3;
    state.counters["floor_ms"] = floor / n * 1e3;
    state.counters["x_floor"] = start / floor;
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

// Packages with assets and text, so that growth in objects and in path
// steps shows.
const bool kPackageOpenRegistered = [] {
    for (const auto& [objects, turns] : {std::pair<int64_t, int64_t>{5000, 6}, {20000, 3}, {50000, 2}}) {
        benchmark::RegisterBenchmark("PackageOpen", PackageOpen)
            ->ArgsProduct({{objects}, {50, 5000}})
            ->ArgNames({"objects", "steps"})
            ->Iterations(turns)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

BENCHMARK(EngineStart)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(Frame)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1, 2}})
    ->ArgNames({"objects", "view"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zavra::viewer
