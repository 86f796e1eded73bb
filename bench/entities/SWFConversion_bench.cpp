// Conversion of a large generated SWF file (thousands of shapes with solid,
// gradient and stroked styles, many fonts and the static texts that use
// them, every character placed), with the time and the peak heap of one
// conversion; the floor is zlib inflating the same file's compressed body,
// the least any conversion of the file must do.
//
// Run: build/bench/entities/entities_bench

#include <benchmark/benchmark.h>

#include "SwfContent.h"

#include "entities/xvg/SWFLoader.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"

#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

// Heap accounting for the peak-memory counter: every allocation of the
// process carries its size in front of it.
namespace {
std::atomic<int64_t> gHeapNow{0};
std::atomic<int64_t> gHeapPeak{0};
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = size;
    const int64_t now = gHeapNow.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t peak = gHeapPeak.load();
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
    }
    return block + kHeader;
}

void Release(void* pointer) {
    if (!pointer) return;
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    gHeapNow.fetch_sub(static_cast<int64_t>(*reinterpret_cast<size_t*>(block)));
    std::free(block);
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace zavra::xvg {
namespace {

using swftest::Bytes;

constexpr int kShapes = 10000;
constexpr int kFonts = 100;
constexpr int kGlyphsPerFont = 60;
constexpr int kTexts = 1000;

swftest::Color Colour(int i) {
    return {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 91), static_cast<uint8_t>(i * 13), 255};
}

// A shape of a few contours: a box, a curved blob, and every third one
// stroked, every fifth filled with a gradient.
Bytes Shape(uint16_t id) {
    swftest::FillSpec fill{0x00, Colour(id)};
    if (id % 5 == 0) {
        fill.type = 0x10;
        fill.stops = {{0, Colour(id)}, {255, Colour(id + 1)}};
    }
    std::vector<swftest::LineSpec> lines;
    if (id % 3 == 0) lines.push_back({40, Colour(id + 2)});
    return swftest::DefineShape(id, 3, {fill}, lines, [&](swftest::ShapeRecords& r) {
        const int x = (id % 100) * 200, y = (id / 100) * 200;
        r.Style(std::make_pair(x, y), std::nullopt, 1, lines.empty() ? std::nullopt : std::optional<int>(1))
            .Box(150, 150);
        r.MoveTo(x + 20, y + 75).Curve(30, -60, 30, 60).Curve(30, 60, -30, 60).Curve(-30, 0, -30, -60).End();
    });
}

Bytes LargeFile() {
    std::vector<Bytes> tags;
    for (int i = 1; i <= kShapes; ++i) tags.push_back(Shape(static_cast<uint16_t>(i)));
    std::vector<Bytes> glyphs;
    for (int g = 0; g < kGlyphsPerFont; ++g) glyphs.push_back(swftest::GlyphBox(300 + g * 5, 700 + g * 3));
    for (int f = 0; f < kFonts; ++f)
        tags.push_back(swftest::DefineFont(f % 2 ? 75 : 48, static_cast<uint16_t>(20000 + f), "Font" + std::to_string(f), glyphs));
    for (int t = 0; t < kTexts; ++t) {
        swftest::TextRun run{static_cast<uint16_t>(20000 + t % kFonts), 240, Colour(t), int16_t{0}, int16_t{200}, {}};
        for (int g = 0; g < 40; ++g) run.glyphs.push_back({static_cast<uint32_t>((t + g) % kGlyphsPerFont), 150});
        tags.push_back(swftest::DefineText(33, static_cast<uint16_t>(30000 + t), {run}));
    }
    for (int i = 1; i <= kShapes; ++i) tags.push_back(swftest::PlaceObject({static_cast<uint16_t>(i), static_cast<uint16_t>(i)}));
    for (int t = 0; t < kTexts; ++t)
        tags.push_back(swftest::PlaceObject({static_cast<uint16_t>(kShapes + 1 + t), static_cast<uint16_t>(30000 + t)}));
    tags.push_back(swftest::Tag(1, {}));
    tags.push_back(swftest::Tag(0, {}));
    return swftest::MovieOf(tags, true);
}

// The file written once into a temporary folder that is also the cache root.
struct Fixture {
    Fixture() {
        folder = std::filesystem::temp_directory_path() / ("zavra-swf-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "cache");
        EngineInitParams params;
        params.rootPaths[4] = (folder / "cache").string();
        GetFileSystem().Init(params);
        bytes = LargeFile();
        path = (folder / "large.swf").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    ~Fixture() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    std::filesystem::path folder;
    std::string path;
    Bytes bytes;
};

Fixture& File() {
    static Fixture fixture;
    return fixture;
}

void BM_ConvertLargeSWF(benchmark::State& state) {
    Fixture& file = File();
    int64_t peak = 0;
    size_t shapes = 0;
    for (auto _ : state) {
        const int64_t before = gHeapNow.load();
        gHeapPeak.store(before);
        SWFLoader loader;
        if (loader.Load(Path(PathRoot::None, file.path)) != kSWFLoadConverted) state.SkipWithError("not converted");
        shapes = loader.GetOutput().shapes.size();
        benchmark::DoNotOptimize(loader.GetOutput().placements.data());
        peak = std::max(peak, gHeapPeak.load() - before);
    }
    state.counters["file_MB"] = static_cast<double>(file.bytes.size()) / 1e6;
    state.counters["shapes"] = static_cast<double>(shapes);
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.bytes.size()));
}
BENCHMARK(BM_ConvertLargeSWF)->Unit(benchmark::kMillisecond);

// The floor: inflating the compressed body of the same file.
void BM_InflateFloor(benchmark::State& state) {
    Fixture& file = File();
    const Bytes body(file.bytes.begin() + 8, file.bytes.end());
    const uint32_t length = file.bytes[4] | file.bytes[5] << 8 | file.bytes[6] << 16 | static_cast<uint32_t>(file.bytes[7]) << 24;
    Bytes out(length);
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, body.data(), static_cast<uLong>(body.size())) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["file_MB"] = static_cast<double>(file.bytes.size()) / 1e6;
    state.counters["inflated_MB"] = static_cast<double>(length) / 1e6;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.bytes.size()));
}
BENCHMARK(BM_InflateFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavra::xvg
