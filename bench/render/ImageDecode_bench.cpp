// Picture decoding as the renderer does it (decode, premultiply, halve down to
// the smallest mipmap) beside plain libpng and libjpeg decoding of the same
// files, which is the floor. Each benchmark reports megapixels of the source
// per second ("MP/s"); the pipeline's share of the floor's speed is the ratio
// of the two rates. DecodeJPEG and DecodePNG run the chain and the library's
// floors in turn in every iteration and report the ratios, with the chain
// beside its helper thread or ("WithoutHelper") on the decoding thread alone.
//
// Run: build/bench/render/render_bench --benchmark_filter=Decode

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <functional>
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

// Where a floor decodes to: one buffer made and touched before the timing
// starts and reused by every decode, or a new buffer every decode, as for a
// caller that keeps what it decodes (its pages are then faulted in by the
// decode, as the chain's are). The buffer is malloc'd, or placed on 2 MB pages
// as the chain places large pictures.
struct Output {
    bool fresh = false;
    bool hugePages = false;
};

class PixelBuffer {
public:
    PixelBuffer(size_t size, Output output) : size_(size), output_(output) {
        if (!output_.fresh) {
            Allocate();
            std::memset(pixels_.get(), 0, size_);
        }
    }

    // The buffer the next decode writes to.
    uint8_t* Next() {
        if (output_.fresh) {
            Allocate();
        }
        return pixels_.get();
    }

    size_t Size() const { return size_; }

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
    size_t size_;
    Output output_;
    std::unique_ptr<uint8_t, Free> pixels_;
};

// libpng alone: the file from memory into 8-bit RGBA rows with the simplified
// reader, as the PNG loader decodes 8-bit pictures. False when the picture is
// not the benchmark's size or cannot be read.
class PlainPNG {
public:
    explicit PlainPNG(const char* name, Output output = {})
        : bytes_(ReadAll(PictureFolder() + "/" + name)), pixels_(size_t{kWidth} * kHeight * 4, output) {}

    bool Decode() {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes_.data(), bytes_.size())) {
            return false;
        }
        image.format = PNG_FORMAT_RGBA;
        if (PNG_IMAGE_SIZE(image) != pixels_.Size()) {
            png_image_free(&image);
            return false;
        }
        uint8_t* out = pixels_.Next();
        const bool read = png_image_finish_read(&image, nullptr, out, 0, nullptr) != 0;
        benchmark::DoNotOptimize(out);
        return read;
    }

private:
    std::vector<uint8_t> bytes_;
    PixelBuffer pixels_;
};

void PlainPNGRate(benchmark::State& state, const char* name) {
    PlainPNG plain(name);
    for (auto _ : state) {
        if (!plain.Decode()) {
            state.SkipWithError("decode failed");
            return;
        }
    }
    ReportRate(state, int64_t{kWidth} * kHeight);
}

void BM_DecodePlainLibpng(benchmark::State& state) {
    PlainPNGRate(state, "photo.png");
}
void BM_DecodePlainLibpngAlpha(benchmark::State& state) {
    PlainPNGRate(state, "alpha.png");
}

// libjpeg alone: the file from memory into rows of RGB (three bytes a pixel)
// or of RGBA (four, as the pictures hold them). False when the picture is not
// the benchmark's size.
class PlainJPEG {
public:
    PlainJPEG(J_COLOR_SPACE space, int bytesPerPixel, Output output = {})
        : bytes_(ReadAll(PictureFolder() + "/photo.jpg")),
          pixels_(static_cast<size_t>(kWidth) * kHeight * bytesPerPixel, output),
          space_(space),
          bytesPerPixel_(bytesPerPixel) {}

    bool Decode() {
        uint8_t* out = pixels_.Next();
        jpeg_decompress_struct codec;
        jpeg_error_mgr errors;
        codec.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&codec);
        jpeg_mem_src(&codec, bytes_.data(), static_cast<unsigned long>(bytes_.size()));
        jpeg_read_header(&codec, TRUE);
        codec.out_color_space = space_;
        jpeg_start_decompress(&codec);
        if (static_cast<int>(codec.output_width) != kWidth || static_cast<int>(codec.output_height) != kHeight) {
            jpeg_destroy_decompress(&codec);
            return false;
        }
        // A band of rows a call, as the chain asks for them.
        while (codec.output_scanline < codec.output_height) {
            JSAMPROW rows[kBandRows];
            const JDIMENSION count = std::min<JDIMENSION>(kBandRows, codec.output_height - codec.output_scanline);
            for (JDIMENSION i = 0; i < count; ++i) {
                rows[i] = out + static_cast<size_t>(codec.output_scanline + i) * codec.output_width *
                                    static_cast<size_t>(bytesPerPixel_);
            }
            jpeg_read_scanlines(&codec, rows, count);
        }
        jpeg_finish_decompress(&codec);
        jpeg_destroy_decompress(&codec);
        benchmark::DoNotOptimize(out);
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
    PixelBuffer pixels_;
    J_COLOR_SPACE space_;
    int bytesPerPixel_;
};

template <typename Work>
double SecondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A floor run beside the chain: "<name>_ms" is its mean time, "x_<name>" the
// chain's time over its time. False when the floor cannot decode.
struct Floor {
    std::string name;
    std::function<bool()> decode;
    double seconds = 0.0;
};

// The floors and the chain in turn within every iteration, so that a loaded
// machine slows all alike. The reported time is the chain's: beside its
// helper thread, or on the decoding thread alone (the chain's own cost, which
// a machine without a free core for the helper sees).
void Interleave(benchmark::State& state, const char* picture, std::vector<Floor> floors, bool helper) {
    const Path path(PathRoot::None, PictureFolder() + "/" + picture);
    double chain = 0.0;
    for (auto _ : state) {
        bool ok = true;
        for (Floor& floor : floors) {
            floor.seconds += SecondsOf([&] { ok = floor.decode() && ok; });
        }
        const double seconds = SecondsOf([&] { ok = RunPipeline(path, helper) && ok; });
        if (!ok) {
            state.SkipWithError("decode failed");
            return;
        }
        chain += seconds;
        state.SetIterationTime(seconds);
    }
    const double iterations = double(state.iterations());
    for (const Floor& floor : floors) {
        state.counters[floor.name + "_ms"] = floor.seconds / iterations * 1e3;
    }
    for (const Floor& floor : floors) {
        state.counters["x_" + floor.name] = chain / floor.seconds;
    }
}

// The JPEG chain beside the libjpeg floors. "x_rgb" and "x_rgba" are its
// ratios to the floors that reuse one malloc'd buffer, "x_rgba_huge" to the
// RGBA floor reusing a buffer on 2 MB pages (the strictest),
// "x_rgba_fresh_huge" to the RGBA floor that decodes into a new buffer on
// 2 MB pages each time. The floor into a new malloc'd buffer runs on its own
// (BM_DecodePlainLibjpegRGBAFresh): on a virtual machine its 12,000 page
// faults take several times the decode, and the freeing of its pages slows
// whatever runs next.
void DecodeJPEG(benchmark::State& state, bool helper) {
    PlainJPEG rgb(JCS_RGB, 3);
    PlainJPEG rgba(JCS_EXT_RGBA, 4);
    PlainJPEG huge(JCS_EXT_RGBA, 4, {.hugePages = true});
    PlainJPEG freshHuge(JCS_EXT_RGBA, 4, {.fresh = true, .hugePages = true});
    auto run = [](PlainJPEG& plain) { return [&plain] { return plain.Decode(); }; };
    Interleave(state, "photo.jpg",
               {{"rgb", run(rgb)}, {"rgba", run(rgba)}, {"rgba_huge", run(huge)}, {"rgba_fresh_huge", run(freshHuge)}},
               helper);
}

void BM_DecodeJPEG(benchmark::State& state) {
    DecodeJPEG(state, true);
}
void BM_DecodeJPEGWithoutHelper(benchmark::State& state) {
    DecodeJPEG(state, false);
}

// The PNG chain beside the libpng floors, with the same columns as the JPEG
// RGBA ones: "x_rgba" and "x_rgba_huge" against a buffer made and touched
// before the timing and reused, "x_rgba_fresh_huge" against a new buffer on
// 2 MB pages each decode.
void DecodePNG(benchmark::State& state, const char* picture, bool helper = true) {
    PlainPNG rgba(picture);
    PlainPNG huge(picture, {.hugePages = true});
    PlainPNG freshHuge(picture, {.fresh = true, .hugePages = true});
    auto run = [](PlainPNG& plain) { return [&plain] { return plain.Decode(); }; };
    Interleave(state, picture, {{"rgba", run(rgba)}, {"rgba_huge", run(huge)}, {"rgba_fresh_huge", run(freshHuge)}},
               helper);
}

void BM_DecodePNG(benchmark::State& state) {
    DecodePNG(state, "photo.png");
}
void BM_DecodePNGAlpha(benchmark::State& state) {
    DecodePNG(state, "alpha.png");
}
void BM_DecodePNGWithoutHelper(benchmark::State& state) {
    DecodePNG(state, "photo.png", false);
}
void BM_DecodePNGAlphaWithoutHelper(benchmark::State& state) {
    DecodePNG(state, "alpha.png", false);
}

void PlainJPEGRate(benchmark::State& state, PlainJPEG plain) {
    for (auto _ : state) {
        if (!plain.Decode()) {
            state.SkipWithError("decode failed");
            return;
        }
    }
    ReportRate(state, int64_t{kWidth} * kHeight);
}

void BM_DecodePlainLibjpeg(benchmark::State& state) {
    PlainJPEGRate(state, PlainJPEG(JCS_RGB, 3));
}
void BM_DecodePlainLibjpegRGBA(benchmark::State& state) {
    PlainJPEGRate(state, PlainJPEG(JCS_EXT_RGBA, 4));
}
void BM_DecodePlainLibjpegRGBAFresh(benchmark::State& state) {
    PlainJPEGRate(state, PlainJPEG(JCS_EXT_RGBA, 4, {.fresh = true}));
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
BENCHMARK(BM_DecodeJPEGWithoutHelper)->Unit(benchmark::kMillisecond)->UseManualTime();
// A PNG decode takes a few hundred milliseconds: two seconds of the chain give
// about ten interleaved rounds.
BENCHMARK(BM_DecodePNG)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_DecodePNGAlpha)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_DecodePNGWithoutHelper)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_DecodePNGAlphaWithoutHelper)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace
