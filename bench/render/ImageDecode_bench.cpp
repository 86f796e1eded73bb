// Picture decoding as the renderer does it (decode, premultiply, halve down to
// the smallest mipmap) beside plain libpng and libjpeg decoding of the same
// files, which is the floor. Each benchmark reports megapixels of the source
// per second ("MP/s"); the pipeline's share of the floor's speed is the ratio
// of the two rates. DecodeJPEG runs the JPEG chain and the libjpeg floors in
// turn in every iteration and reports the ratios.
//
// Run: build/bench/render/render_bench --benchmark_filter=Decode

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <sys/mman.h>

#include "foundation/Path.h"
#include "render/image/ImageBuffer.h"
#include "render/image/ImageManager.h"
#include "render/image/MipmapChain.h"

namespace {

using zavra::Path;
using zavra::PathRoot;
namespace render = zavra::render;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kBandRows = 16;

// The test pictures, made once with ImageMagick in the temporary folder.
const std::string& PictureFolder() {
    static const std::string folder = [] {
        const std::string dir = (std::filesystem::temp_directory_path() / ("zavra-image-bench-" + std::to_string(kWidth))).string();
        std::filesystem::create_directories(dir);
        const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
        if (!std::filesystem::exists(dir + "/photo.jpg")) {
            const std::string make = "convert -size " + size + " plasma:fractal -seed 7 -depth 8 " + dir +
                                     "/photo.png && convert " + dir + "/photo.png -quality 90 " + dir +
                                     "/photo.jpg && convert " + dir + "/photo.png -alpha set -channel A -fx 'i/w' " +
                                     dir + "/alpha.png";
            if (std::system(make.c_str()) != 0) {
                std::fprintf(stderr, "cannot make the benchmark pictures with ImageMagick\n");
            }
        }
        return dir;
    }();
    return folder;
}

std::vector<uint8_t> ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ReportRate(benchmark::State& state, int64_t pixels) {
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(pixels) * static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
}

// Decode, premultiply, then halve down to 64 pixels, keeping every level, as
// the mipmap chain does: beside the chain's helper thread, as large pictures
// are built, or on the decoding thread alone. False when the picture cannot
// be read.
bool RunPipeline(const Path& path, bool helper = true) {
    render::MipmapChain chain({.smallestSide = 64, .premultiply = true, .helperFromPixels = helper ? 0 : -1});
    if (!render::ImageManager::LoadMipmapChain(path, chain)) {
        return false;
    }
    benchmark::DoNotOptimize(chain.GetLevel(chain.GetLevelCount() - 1));
    return true;
}

void Pipeline(benchmark::State& state, const char* name, bool helper = true) {
    const Path path(PathRoot::None, PictureFolder() + "/" + name);
    for (auto _ : state) {
        if (!RunPipeline(path, helper)) {
            state.SkipWithError("decode failed");
            return;
        }
    }
    ReportRate(state, int64_t{kWidth} * kHeight);
}

void BM_DecodePipelinePNG(benchmark::State& state) {
    Pipeline(state, "photo.png");
}
void BM_DecodePipelinePNGAlpha(benchmark::State& state) {
    Pipeline(state, "alpha.png");
}
void BM_DecodePipelineJPEG(benchmark::State& state) {
    Pipeline(state, "photo.jpg");
}
void BM_DecodePipelineJPEGWithoutHelper(benchmark::State& state) {
    Pipeline(state, "photo.jpg", false);
}

// libpng alone: the file from memory into 8-bit RGBA rows.
void PlainPNG(benchmark::State& state, const char* name) {
    const std::vector<uint8_t> bytes = ReadAll(PictureFolder() + "/" + name);
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    ReportRate(state, int64_t{kWidth} * kHeight);
}

void BM_DecodePlainLibpng(benchmark::State& state) {
    PlainPNG(state, "photo.png");
}
void BM_DecodePlainLibpngAlpha(benchmark::State& state) {
    PlainPNG(state, "alpha.png");
}

// libjpeg alone: the file from memory into rows of RGB (three bytes a pixel)
// or of RGBA (four, as the pictures hold them). The rows go into one buffer
// made and touched before the timing starts and reused by every decode, or
// into a new buffer every decode, as for a caller that keeps what it decodes
// (its pages are then faulted in by the decode, as the chain's are). The
// buffer is malloc'd, or placed on 2 MB pages as the chain places large
// pictures.
struct Output {
    bool fresh = false;
    bool hugePages = false;
};

class PlainJPEG {
public:
    PlainJPEG(J_COLOR_SPACE space, int bytesPerPixel, Output output = {})
        : bytes_(ReadAll(PictureFolder() + "/photo.jpg")),
          size_(static_cast<size_t>(kWidth) * kHeight * bytesPerPixel),
          space_(space),
          bytesPerPixel_(bytesPerPixel),
          output_(output) {
        if (!output_.fresh) {
            Allocate();
            std::memset(pixels_.get(), 0, size_);
        }
    }

    void Decode() {
        if (output_.fresh) {
            Allocate();
        }
        jpeg_decompress_struct codec;
        jpeg_error_mgr errors;
        codec.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&codec);
        jpeg_mem_src(&codec, bytes_.data(), static_cast<unsigned long>(bytes_.size()));
        jpeg_read_header(&codec, TRUE);
        codec.out_color_space = space_;
        jpeg_start_decompress(&codec);
        // A band of rows a call, as the chain asks for them.
        while (codec.output_scanline < codec.output_height) {
            JSAMPROW rows[kBandRows];
            const JDIMENSION count = std::min<JDIMENSION>(kBandRows, codec.output_height - codec.output_scanline);
            for (JDIMENSION i = 0; i < count; ++i) {
                rows[i] = pixels_.get() + static_cast<size_t>(codec.output_scanline + i) * codec.output_width *
                                              static_cast<size_t>(bytesPerPixel_);
            }
            jpeg_read_scanlines(&codec, rows, count);
        }
        jpeg_finish_decompress(&codec);
        jpeg_destroy_decompress(&codec);
        benchmark::DoNotOptimize(pixels_.get());
    }

private:
    void Allocate() {
        constexpr size_t kHugePage = size_t{2} << 20;
        if (!output_.hugePages) {
            pixels_.reset(static_cast<uint8_t*>(std::malloc(size_)));
            return;
        }
        const size_t rounded = (size_ + kHugePage - 1) / kHugePage * kHugePage;
        pixels_.reset(static_cast<uint8_t*>(std::aligned_alloc(kHugePage, rounded)));
        madvise(pixels_.get(), rounded, MADV_HUGEPAGE);
    }

    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::vector<uint8_t> bytes_;
    size_t size_;
    std::unique_ptr<uint8_t, Free> pixels_;
    J_COLOR_SPACE space_;
    int bytesPerPixel_;
    Output output_;
};

template <typename Work>
double SecondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The JPEG chain and the libjpeg floors in turn within every iteration, so
// that a loaded machine slows all alike. The reported time is the chain's;
// "x_rgb" and "x_rgba" are its ratios to the floors that reuse one malloc'd
// buffer, "x_rgba_huge" to the RGBA floor reusing a buffer on 2 MB pages (the
// strictest), "x_rgba_fresh_huge" to the RGBA floor that decodes into a new
// buffer on 2 MB pages each time. The floor into a new malloc'd buffer runs
// on its own (BM_DecodePlainLibjpegRGBAFresh): on a virtual machine its
// 12,000 page faults take several times the decode, and the freeing of its
// pages slows whatever runs next.
void BM_DecodeJPEG(benchmark::State& state) {
    const Path path(PathRoot::None, PictureFolder() + "/photo.jpg");
    PlainJPEG rgb(JCS_RGB, 3);
    PlainJPEG rgba(JCS_EXT_RGBA, 4);
    PlainJPEG huge(JCS_EXT_RGBA, 4, {.hugePages = true});
    PlainJPEG freshHuge(JCS_EXT_RGBA, 4, {.fresh = true, .hugePages = true});
    double chain = 0.0, floorRgb = 0.0, floorRgba = 0.0, floorHuge = 0.0, floorFreshHuge = 0.0;
    for (auto _ : state) {
        floorRgb += SecondsOf([&] { rgb.Decode(); });
        floorRgba += SecondsOf([&] { rgba.Decode(); });
        floorHuge += SecondsOf([&] { huge.Decode(); });
        floorFreshHuge += SecondsOf([&] { freshHuge.Decode(); });
        bool ok = true;
        const double seconds = SecondsOf([&] { ok = RunPipeline(path); });
        if (!ok) {
            state.SkipWithError("decode failed");
            return;
        }
        chain += seconds;
        state.SetIterationTime(seconds);
    }
    const double iterations = double(state.iterations());
    state.counters["rgb_ms"] = floorRgb / iterations * 1e3;
    state.counters["rgba_ms"] = floorRgba / iterations * 1e3;
    state.counters["rgba_huge_ms"] = floorHuge / iterations * 1e3;
    state.counters["rgba_fresh_huge_ms"] = floorFreshHuge / iterations * 1e3;
    state.counters["x_rgb"] = chain / floorRgb;
    state.counters["x_rgba"] = chain / floorRgba;
    state.counters["x_rgba_huge"] = chain / floorHuge;
    state.counters["x_rgba_fresh_huge"] = chain / floorFreshHuge;
}

void BM_DecodePlainLibjpeg(benchmark::State& state) {
    PlainJPEG plain(JCS_RGB, 3);
    for (auto _ : state) {
        plain.Decode();
    }
    ReportRate(state, int64_t{kWidth} * kHeight);
}
void BM_DecodePlainLibjpegRGBA(benchmark::State& state) {
    PlainJPEG plain(JCS_EXT_RGBA, 4);
    for (auto _ : state) {
        plain.Decode();
    }
    ReportRate(state, int64_t{kWidth} * kHeight);
}
void BM_DecodePlainLibjpegRGBAFresh(benchmark::State& state) {
    PlainJPEG plain(JCS_EXT_RGBA, 4, {.fresh = true});
    for (auto _ : state) {
        plain.Decode();
    }
    ReportRate(state, int64_t{kWidth} * kHeight);
}

BENCHMARK(BM_DecodePlainLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePipelinePNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlainLibpngAlpha)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePipelinePNGAlpha)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlainLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlainLibjpegRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlainLibjpegRGBAFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePipelineJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePipelineJPEGWithoutHelper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJPEG)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
