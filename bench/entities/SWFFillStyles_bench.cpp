// Conversion of one shape that uses many fill styles: a grid of triangles,
// each filled with its own solid style, the styles used in the order of the
// table (as a traced picture with one colour per region writes them). The
// shape's size grows with its fill styles, and so must the conversion's
// time: the rows of 1,024, 8,192 and 32,767 styles (the most a shape's
// 15-bit style index reaches) show the time per style staying the same.
//
// The floor is the SWF reader's own parse of the same file: the tag and its
// style table read and every shape record decoded, with nothing converted.
// Floor and conversion run in turn in every iteration, so a loaded machine
// slows them alike: the reported time is the conversion's, "x_floor" its
// ratio to the floor, "ns_per_style" the conversion's time per fill style.
//
// Run: build/bench/entities/entities_bench --benchmark_filter=FillStyles

#include <benchmark/benchmark.h>

#include "ShapeRecordsFloor.h"
#include "SwfContent.h"

#include "entities/xvg/SWFLoader.h"

#include <chrono>
#include <map>

namespace zavra::xvg {
namespace {

using swftest::Bytes;

// A file of one shape with `styles` fill styles, triangle i filled with
// style i + 1, on a grid of 40-twip cells.
Bytes FillStylesFile(int styles) {
    std::vector<swftest::FillSpec> fills;
    for (int i = 0; i < styles; ++i)
        fills.push_back({0x00, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 128, 255}});
    constexpr int kColumns = 256, kCell = 40;
    const Bytes shape = swftest::DefineShape(
        1, 3, fills, {},
        [&](swftest::ShapeRecords& r) {
            for (int i = 0; i < styles; ++i) {
                const int x = (i % kColumns) * kCell, y = (i / kColumns) * kCell;
                r.Style(std::make_pair(x, y), std::nullopt, i + 1, std::nullopt)
                    .Line(kCell / 2, kCell - 10)
                    .Line(kCell / 2, 10 - kCell)
                    .Line(-kCell, 0);
            }
            r.End();
        },
        {0, kColumns * kCell, 0, (styles / kColumns + 1) * kCell, std::nullopt});
    return swftest::MovieOf({shape, swftest::PlaceObject({1, 1}), swftest::Tag(1, {}), swftest::Tag(0, {})}, true);
}

const Bytes& File(int styles) {
    static std::map<int, Bytes> files;
    auto it = files.find(styles);
    if (it == files.end()) it = files.emplace(styles, FillStylesFile(styles)).first;
    return it->second;
}

using bench::ParseShapeRecords;

template <typename Work>
double SecondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ConvertFillStyles(benchmark::State& state) {
    const int styles = static_cast<int>(state.range(0));
    const Bytes& file = File(styles);
    double floor = 0, convert = 0;
    int64_t records = 0;
    size_t subPaths = 0;
    for (auto _ : state) {
        floor += SecondsOf([&] { records = ParseShapeRecords(file); });
        ::xvg::StreamReader source(file.data(), file.size());
        SWFLoader loader;
        int32_t status = 0;
        const double seconds = SecondsOf([&] { status = loader.LoadTags(source); });
        if (status != kSWFLoadConverted) state.SkipWithError("not converted");
        convert += seconds;
        state.SetIterationTime(seconds);
        const auto& shapes = loader.GetOutput().shapes;
        subPaths = shapes.empty() || !shapes.begin()->second.shape ? 0 : shapes.begin()->second.shape->GetSubPaths().size();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["styles"] = styles;
    state.counters["records"] = static_cast<double>(records);
    state.counters["sub_paths"] = static_cast<double>(subPaths);
    state.counters["floor_ms"] = floor / iterations * 1e3;
    state.counters["x_floor"] = convert / floor;
    state.counters["ns_per_style"] = convert / iterations / styles * 1e9;
}
BENCHMARK(BM_ConvertFillStyles)->Arg(1024)->Arg(8192)->Arg(32767)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace zavra::xvg
