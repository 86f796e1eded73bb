// What a PNG's chunks may cost the decoder: a chunk claims its own length, so a
// few bytes can ask libpng for gigabytes. Each way into the decoder (from
// memory, from a file, row by row into a mipmap chain, the header alone) is
// measured in a child process, whose peak of resident memory grows by what the
// decoding allocated and touched. The chains run without their helper
// thread, which the child does not have.

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "render/image/MipmapChain.h"
#include "tests/foundation/MessageCapture.h"
#include "tests/foundation/PeakMemory.h"
#include "tests/foundation/Sanitized.h"

namespace zavra::render {
namespace png_chunk_limits_test {

using Bytes = std::vector<uint8_t>;

using zavra::test::PngChunk;
using zavra::test::Put32;

Bytes Deflated(const Bytes& raw) {
    uLongf size = ::compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(::compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// An RGB picture of `side` x `side` pixels whose red is x, green y and blue
// x ^ y (each mod 256), written by libpng, with `extra` inserted right after
// the header chunk (before the pixels).
Bytes Picture(int side, const Bytes& extra) {
    std::vector<uint8_t> pixels(3 * static_cast<size_t>(side) * side);
    std::vector<png_bytep> rows(side);
    for (int y = 0; y < side; ++y) {
        rows[y] = &pixels[3 * static_cast<size_t>(y) * side];
        for (int x = 0; x < side; ++x) {
            rows[y][3 * x] = static_cast<uint8_t>(x);
            rows[y][3 * x + 1] = static_cast<uint8_t>(y);
            rows[y][3 * x + 2] = static_cast<uint8_t>(x ^ y);
        }
    }
    Bytes file = zavra::test::WritePNG(side, side, 8, PNG_COLOR_TYPE_RGB, false, rows, [](png_structp png, png_infop) {
        png_set_compression_level(png, 1);
    });
    constexpr size_t kAfterHeader = 8 + 25;
    file.insert(file.begin() + kAfterHeader, extra.begin(), extra.end());
    return file;
}

bool HasThePicture(const ImageBuffer& image, int side) {
    if (image.width != side || image.height != side) return false;
    for (int y = 0; y < side; y += std::max(1, side / 37)) {
        for (int x = 0; x < side; x += std::max(1, side / 41)) {
            const uint8_t* p = image.Row(y) + 4 * static_cast<size_t>(x);
            if (p[0] != static_cast<uint8_t>(x) || p[1] != static_cast<uint8_t>(y) ||
                p[2] != static_cast<uint8_t>(x ^ y) || p[3] != 255) {
                return false;
            }
        }
    }
    return true;
}

// The ways into the decoder; each gives 1 when it decoded the picture of
// `side` pixels (0 when it refused, 2 when it decoded something else).
struct Way {
    const char* name;
    std::function<int(const Bytes&, const std::string&, int)> decode;
};

const std::vector<Way>& Ways() {
    static const std::vector<Way> ways = {
        {"memory",
         [](const Bytes& bytes, const std::string&, int side) {
             ImageBufferPtr image = PNGLoader::LoadImage(bytes.data(), static_cast<int32_t>(bytes.size()), false);
             return image ? (HasThePicture(*image, side) ? 1 : 2) : 0;
         }},
        {"file",
         [](const Bytes&, const std::string& file, int side) {
             ImageBufferPtr image = zavra::test::DecodeFile(file, false);
             return image ? (HasThePicture(*image, side) ? 1 : 2) : 0;
         }},
        {"chain from memory",
         [](const Bytes& bytes, const std::string&, int side) {
             MipmapChain chain({.maxLevels = 1, .helperFromPixels = -1});
             if (!PNGLoader::LoadMipmapChain(bytes.data(), static_cast<int32_t>(bytes.size()), chain)) return 0;
             return HasThePicture(*chain.GetLevel(0), side) ? 1 : 2;
         }},
        {"chain from the file",
         [](const Bytes&, const std::string& file, int side) {
             std::unique_ptr<File> opened = zavra::test::OpenFile(file);
             MipmapChain chain({.maxLevels = 1, .helperFromPixels = -1});
             if (!opened || !PNGLoader().LoadMipmapChain(*opened, chain)) return 0;
             return HasThePicture(*chain.GetLevel(0), side) ? 1 : 2;
         }},
        {"header",
         [](const Bytes&, const std::string& file, int side) {
             std::unique_ptr<File> opened = zavra::test::OpenFile(file);
             ImageInfo info;
             if (!opened || !PNGLoader().GetImageInfo(*opened, info)) return 0;
             return info.width == side && info.height == side ? 1 : 2;
         }},
    };
    return ways;
}

// Chunks that claim or inflate to far more than they hold, or are large and
// useless to the pixels: none may cost more than a few megabytes, and a
// picture whose pixels are whole still decodes.
TEST(PNGChunkLimitsTest, AncillaryChunksCostAFewMegabytesAtMost) {
    const Bytes text24MiB = [] {
        Bytes data = {'k', 0};
        data.resize(24u << 20, 'x');
        return data;
    }();
    const Bytes zeros(64u << 20, 0);
    const Bytes inflatingText = [&] {
        Bytes data = {'k', 0, 0};
        const Bytes packed = Deflated(zeros);
        data.insert(data.end(), packed.begin(), packed.end());
        return data;
    }();
    const Bytes inflatingProfile = [&] {
        Bytes data = {'p', 0, 0};
        Bytes profile;
        Put32(profile, static_cast<uint32_t>(zeros.size()));
        profile.insert(profile.end(), zeros.begin() + 4, zeros.end());
        const Bytes packed = Deflated(profile);
        data.insert(data.end(), packed.begin(), packed.end());
        return data;
    }();
    struct Case {
        const char* name;
        Bytes file;
        int side;
        bool decodes;
    } cases[] = {
        // 44 bytes: a 1x1 header, then a text chunk claiming 1.5 GiB.
        {"text chunk claiming 1.5 GiB",
         [] {
             Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
             const Bytes header = PngChunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
             file.insert(file.end(), header.begin(), header.end());
             const Bytes text = PngChunk("tEXt", {'k', 0, 'v'}, 0x60000000);
             file.insert(file.end(), text.begin(), text.end() - 4);
             return file;
         }(),
         1, false},
        {"text chunk of 24 MiB", Picture(16, PngChunk("tEXt", text24MiB)), 16, true},
        {"twelve text chunks of 2 MiB",
         [&] {
             Bytes many;
             const Bytes one = PngChunk("tEXt", Bytes(text24MiB.begin(), text24MiB.begin() + (2 << 20)));
             for (int i = 0; i < 12; ++i) many.insert(many.end(), one.begin(), one.end());
             return Picture(16, many);
         }(),
         16, true},
        {"compressed text inflating to 64 MiB", Picture(16, PngChunk("zTXt", inflatingText)), 16, true},
        {"colour profile inflating to 64 MiB", Picture(16, PngChunk("iCCP", inflatingProfile)), 16, true},
        {"unknown chunk of 24 MiB", Picture(16, PngChunk("zaVr", text24MiB)), 16, true},
    };
    zavra::test::TestFolder folder;
    zavra::test::MessageCapture quiet;
    for (const Case& c : cases) {
        const std::string file = folder / "picture.png";
        zavra::test::WriteFileBytes(file, c.file);
        for (const Way& way : Ways()) {
            SCOPED_TRACE(std::string(c.name) + ", " + way.name);
            const zavra::test::PeakMeasure measured =
                zavra::test::MeasureInChild([&] { return way.decode(c.file, file, c.side); });
            EXPECT_EQ(measured.outcome, c.decodes ? 1 : 0);
            EXPECT_GE(measured.growthMb, 0);
            // A way through the file reads the file whole.
            if (!zavra::test::kSanitized) {
                EXPECT_LE(measured.growthMb, static_cast<long>(c.file.size() >> 20) + 12);
            }
        }
    }
}

// A picture whose pixels alone take 244 MiB decodes whole, with a large text
// chunk before them, and costs its pixels and not much more.
TEST(PNGChunkLimitsTest, LargePicturesStillDecode) {
    constexpr int kSide = 8000;
    Bytes text = {'k', 0};
    text.resize(6u << 20, 'x');
    const Bytes file = Picture(kSide, PngChunk("tEXt", text));
    zavra::test::TestFolder folder;
    zavra::test::WriteFileBytes(folder / "large.png", file);
    constexpr long kPixelsMb = 4L * kSide * kSide >> 20;
    for (const Way& way : Ways()) {
        SCOPED_TRACE(way.name);
        const auto start = std::chrono::steady_clock::now();
        const zavra::test::PeakMeasure measured =
            zavra::test::MeasureInChild([&] { return way.decode(file, folder / "large.png", kSide); });
        EXPECT_EQ(measured.outcome, 1);
        if (!zavra::test::kSanitized) {
            EXPECT_LE(measured.growthMb, kPixelsMb + 40);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
}

}  // namespace png_chunk_limits_test
}  // namespace zavra::render
