// Conversion of a generated SWF of the size of a real drawing-heavy file
// (3,303 traced shapes, about 415,000 shape records, 2.4 MB compressed), and
// the writing of the converted result's byte form (the job result a test, a
// fuzz target or a cache stores). The floor is the SWF reader's own parse of
// the same file: every tag read and every shape record decoded, with nothing
// converted. Floor, conversion and writing run in turn in every iteration, so
// a loaded machine slows them alike: the reported time is the conversion's,
// "x_floor" its ratio to the floor, "write_x_convert" the writing's ratio to
// the conversion.
//
// Run: build/bench/entities/entities_bench --benchmark_filter=ShapeRecords

#include <benchmark/benchmark.h>

#include "ShapeRecordsFloor.h"
#include "SwfContent.h"

#include "entities/xvg/SWFLoader.h"
#include "entities/xvg/XVGLoaderJob.h"

#include <chrono>
#include <cmath>

namespace zavra::xvg {
namespace {

using swftest::Bytes;

constexpr int kShapes = 3303;
// Edges of each shape's outline: with its style change and end record, 126
// records a shape.
constexpr int kEdgesPerShape = 124;

swftest::Color Colour(int i) {
    return {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 91), static_cast<uint8_t>(i * 13), 255};
}

// A traced outline: a closed loop round a centre with a jagged radius, its
// edges straight and curved in turn; every fourth shape stroked, every
// seventh filled with a gradient.
Bytes TracedShape(uint16_t id) {
    swftest::FillSpec fill{0x00, Colour(id)};
    if (id % 7 == 0) {
        fill.type = 0x10;
        fill.stops = {{0, Colour(id)}, {255, Colour(id + 1)}};
    }
    std::vector<swftest::LineSpec> lines;
    if (id % 4 == 0) lines.push_back({30, Colour(id + 2)});
    const int cx = (id % 60) * 2000 + 1000, cy = (id / 60) * 2000 + 1000;
    std::vector<std::pair<int, int>> points;
    uint32_t seed = id * 2654435761u;
    for (int i = 0; i < kEdgesPerShape; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double angle = 2 * M_PI * i / kEdgesPerShape, radius = 600 + (seed >> 22) % 300;
        points.emplace_back(cx + static_cast<int>(radius * std::cos(angle)), cy + static_cast<int>(radius * std::sin(angle)));
    }
    return swftest::DefineShape(
        id, 3, {fill}, lines,
        [&](swftest::ShapeRecords& r) {
            r.Style(points[0], std::nullopt, 1, lines.empty() ? std::nullopt : std::optional<int>(1));
            for (int i = 0; i < kEdgesPerShape; ++i) {
                const auto [x0, y0] = points[static_cast<size_t>(i)];
                const auto [x1, y1] = points[static_cast<size_t>((i + 1) % kEdgesPerShape)];
                const int dx = x1 - x0, dy = y1 - y0;
                if (i % 2 == 0) {
                    r.Line(dx, dy);
                } else {
                    // The control point half way, pushed out from the centre.
                    const int ex = dx / 2 + (x0 - cx) / 20, ey = dy / 2 + (y0 - cy) / 20;
                    r.Curve(ex, ey, dx - ex, dy - ey);
                }
            }
            r.End();
        },
        {cx - 1000, cx + 1000, cy - 1000, cy + 1000, std::nullopt});
}

const Bytes& TracedFile() {
    static const Bytes file = [] {
        std::vector<Bytes> tags;
        for (int i = 1; i <= kShapes; ++i) tags.push_back(TracedShape(static_cast<uint16_t>(i)));
        for (int i = 1; i <= kShapes; ++i)
            tags.push_back(swftest::PlaceObject({static_cast<uint16_t>(i), static_cast<uint16_t>(i)}));
        tags.push_back(swftest::Tag(1, {}));
        tags.push_back(swftest::Tag(0, {}));
        return swftest::MovieOf(tags, true);
    }();
    return file;
}

using bench::ParseShapeRecords;

// Ours: the conversion into a job result, as the converted-SWF job does.
XVGLoaderJobResult Convert(const Bytes& file) {
    ::xvg::StreamReader source(file.data(), file.size());
    SWFLoader loader;
    XVGLoaderJobResult result;
    result.errorCode = loader.LoadTags(source);
    XVGContent& content = loader.GetOutput();
    result.shapes = std::move(content.shapes);
    result.fonts = std::move(content.fonts);
    result.texts = std::move(content.texts);
    result.images = std::move(content.images);
    result.placements = std::move(content.placements);
    return result;
}

template <typename Work>
double SecondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ConvertShapeRecords(benchmark::State& state) {
    const Bytes& file = TracedFile();
    double floor = 0, convert = 0, write = 0;
    int64_t records = 0, resultBytes = 0;
    size_t shapes = 0;
    for (auto _ : state) {
        floor += SecondsOf([&] { records = ParseShapeRecords(file); });
        XVGLoaderJobResult result;
        const double seconds = SecondsOf([&] { result = Convert(file); });
        if (result.errorCode != kSWFLoadConverted) state.SkipWithError("not converted");
        convert += seconds;
        state.SetIterationTime(seconds);
        shapes = result.shapes.size();
        write += SecondsOf([&] { resultBytes = result.GetSerializedSize(); });
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
    state.counters["records"] = static_cast<double>(records);
    state.counters["shapes"] = static_cast<double>(shapes);
    state.counters["result_MB"] = static_cast<double>(resultBytes) / 1e6;
    state.counters["floor_ms"] = floor / iterations * 1e3;
    state.counters["x_floor"] = convert / floor;
    state.counters["write_ms"] = write / iterations * 1e3;
    state.counters["write_x_convert"] = write / convert;
}
BENCHMARK(BM_ConvertShapeRecords)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace zavra::xvg
