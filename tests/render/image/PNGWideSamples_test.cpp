// PNGs of 16-bit samples, interlaced or not, with and without a gamma chunk
// (the gamma series of the public PNG test suite: 0.35 to 2.5), decode to
// exactly what libpng's simplified reader gives for the same picture stored
// without interlacing, the reader that decodes every 8-bit PNG. The files are
// written here by libpng's writer.

#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "render/image/PNGLoader.h"

namespace zavra::render {
namespace png_wide_samples_test {

using Picture = zavra::test::PlainPicture;

enum class Gamma { None, Chunk, SRGB };

struct FileSpec {
    int width, height;
    int colorType;           // PNG_COLOR_TYPE_*
    Gamma gamma;
    double gammaValue;       // the file's gAMA, with Gamma::Chunk
    bool transparentColour;  // a tRNS chunk naming one colour
    bool interlaced;
};

int Channels(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY: return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        default: return 4;
    }
}

// Samples that use the whole 16-bit range, low bytes included, and hit the
// transparent colour now and then.
uint16_t Sample(int x, int y, int channel, uint16_t transparent) {
    if ((x * 7 + y * 3) % 11 == 0) return transparent;
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(channel + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<uint16_t>(h);
}

constexpr uint16_t kTransparent = 0x1234;

// libpng's writer, rows of big-endian 16-bit samples.
std::vector<uint8_t> WritePng(const FileSpec& spec) {
    auto chunks = [&spec](png_structp png, png_infop info) {
        if (spec.gamma == Gamma::Chunk) png_set_gAMA(png, info, spec.gammaValue);
        if (spec.gamma == Gamma::SRGB) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        if (spec.transparentColour) {
            png_color_16 colour{};
            colour.gray = colour.red = colour.green = colour.blue = kTransparent;
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
    };
    const int channels = Channels(spec.colorType);
    std::vector<uint8_t> pixels(static_cast<size_t>(spec.width) * spec.height * channels * 2);
    std::vector<png_bytep> rows(static_cast<size_t>(spec.height));
    for (int y = 0; y < spec.height; ++y) {
        rows[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * spec.width * channels * 2;
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const uint16_t v = Sample(x, y, c, kTransparent);
                rows[static_cast<size_t>(y)][(x * channels + c) * 2] = static_cast<uint8_t>(v >> 8);
                rows[static_cast<size_t>(y)][(x * channels + c) * 2 + 1] = static_cast<uint8_t>(v);
            }
    }
    return zavra::test::WritePNG(spec.width, spec.height, 16, spec.colorType, spec.interlaced, rows, chunks);
}

// The oracle: libpng's simplified reader, straight RGBA of 8 bits.
std::optional<Picture> SimplifiedRead(const std::vector<uint8_t>& bytes) {
    Picture picture = zavra::test::LibpngSimplifiedDecode(bytes);
    if (picture.width == 0) return std::nullopt;
    return picture;
}

// Largest difference of any sample and where it is; -1 when the sizes differ.
struct Difference {
    int largest = -1;
    int x = 0, y = 0;
};

Difference Compare(const ImageBuffer& image, const Picture& want) {
    Difference d;
    if (image.width != want.width || image.height != want.height) return d;
    d.largest = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width * 4; ++x) {
            const int got = image.Row(y)[x], expected = want.rgba[static_cast<size_t>(y * want.width * 4 + x)];
            if (std::abs(got - expected) > d.largest) d = {std::abs(got - expected), x / 4, y};
        }
    return d;
}

std::string Describe(const FileSpec& s) {
    std::string gamma = s.gamma == Gamma::None ? "no gamma" : s.gamma == Gamma::SRGB ? "sRGB" : "gamma " + std::to_string(s.gammaValue);
    return std::to_string(s.width) + "x" + std::to_string(s.height) + " colour type " + std::to_string(s.colorType) +
           ", " + gamma + (s.transparentColour ? ", tRNS" : "") + (s.interlaced ? ", interlaced" : "");
}

TEST(PNGWideSamplesTest, DecodeAsTheSimplifiedReaderDecodesThePlainFile) {
    struct GammaCase {
        Gamma kind;
        double value;
    };
    const GammaCase gammas[] = {{Gamma::None, 0},   {Gamma::Chunk, 0.35}, {Gamma::Chunk, 0.45455},
                                {Gamma::Chunk, 0.55}, {Gamma::Chunk, 0.7},  {Gamma::Chunk, 1.0},
                                {Gamma::Chunk, 2.5}, {Gamma::SRGB, 0}};
    struct Layout {
        int colorType;
        bool transparentColour;
    };
    const Layout layouts[] = {{PNG_COLOR_TYPE_GRAY, false}, {PNG_COLOR_TYPE_GRAY, true},
                              {PNG_COLOR_TYPE_GRAY_ALPHA, false}, {PNG_COLOR_TYPE_RGB, false},
                              {PNG_COLOR_TYPE_RGB, true}, {PNG_COLOR_TYPE_RGB_ALPHA, false}};
    // Odd sizes leave passes short or empty.
    const std::pair<int, int> sizes[] = {{37, 23}, {32, 32}, {1, 1}, {3, 2}, {9, 1}, {1, 9}};
    int checked = 0;
    for (const GammaCase& gamma : gammas)
        for (const Layout& layout : layouts)
            for (const auto& [width, height] : sizes) {
                FileSpec spec{width, height, layout.colorType, gamma.kind, gamma.value, layout.transparentColour, false};
                const std::vector<uint8_t> plain = WritePng(spec);
                spec.interlaced = true;
                const std::vector<uint8_t> interlaced = WritePng(spec);
                ASSERT_FALSE(plain.empty());
                ASSERT_FALSE(interlaced.empty());
                const std::optional<Picture> want = SimplifiedRead(plain);
                ASSERT_TRUE(want) << Describe(spec);
                for (const std::vector<uint8_t>* file : {&plain, &interlaced}) {
                    spec.interlaced = file == &interlaced;
                    ImageBufferPtr image =
                        PNGLoader::LoadImage(file->data(), static_cast<int32_t>(file->size()), false);
                    ASSERT_TRUE(image) << Describe(spec);
                    const Difference d = Compare(*image, *want);
                    EXPECT_EQ(d.largest, 0) << Describe(spec) << " at " << d.x << "," << d.y;
                    ++checked;
                }
            }
    EXPECT_EQ(checked, 8 * 6 * 6 * 2);
}

// A damaged interlaced 16-bit file fails with a message instead of handing
// out a half-read picture.
TEST(PNGWideSamplesTest, CutInterlacedFileFails) {
    const std::vector<uint8_t> file = WritePng({37, 23, PNG_COLOR_TYPE_RGB, Gamma::Chunk, 1.0, false, true});
    ASSERT_FALSE(file.empty());
    for (const size_t keep : {file.size() / 2, file.size() - 13, size_t{40}}) {
        const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_EQ(PNGLoader::LoadImage(cut.data(), static_cast<int32_t>(cut.size()), false), nullptr) << keep;
    }
}

}  // namespace png_wide_samples_test
}  // namespace zavra::render
