#include "render/image/MipmapChain.h"

#include <gtest/gtest.h>

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>  // the test pictures are written by libjpeg itself
#include <png.h>      // and by libpng
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ImageTestSupport.h"
#include "render/image/ImageManager.h"
#include "render/image/JPEGLoader.h"
#include "render/image/MipmapHelper.h"
#include "render/image/PNGLoader.h"
#include "tests/foundation/MessageCapture.h"

namespace zavra::render {
namespace mipmap_chain_test {

using zavra::test::CorpusDir;

using Plain = zavra::test::PlainPicture;

enum class Colour { kRGB, kGrey, kCMYK };

// A JPEG of a smooth pattern with some noise, written by libjpeg itself.
std::vector<uint8_t> EncodeJPEG(int width, int height, Colour colour, bool progressive) {
    jpeg_compress_struct codec;
    jpeg_error_mgr errors;
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&codec, &out, &size);
    codec.image_width = static_cast<JDIMENSION>(width);
    codec.image_height = static_cast<JDIMENSION>(height);
    const int components = colour == Colour::kGrey ? 1 : colour == Colour::kRGB ? 3 : 4;
    codec.input_components = components;
    codec.in_color_space = colour == Colour::kGrey ? JCS_GRAYSCALE : colour == Colour::kRGB ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, 90, TRUE);
    if (progressive) {
        jpeg_simple_progression(&codec);
    }
    jpeg_start_compress(&codec, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * components);
    uint32_t noise = 12345;
    while (codec.next_scanline < codec.image_height) {
        const int y = static_cast<int>(codec.next_scanline);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                noise = noise * 1103515245u + 12345u;
                row[static_cast<size_t>(x) * components + c] =
                    static_cast<uint8_t>((x * (3 + c) + y * (5 - c) + static_cast<int>((noise >> 16) % 24)) & 0xFF);
            }
        }
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&codec, &rows, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

Plain Premultiplied(Plain p) {
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            p.rgba[i + c] = static_cast<uint8_t>((p.rgba[i + c] * p.rgba[i + 3] + 127) / 255);
        }
    }
    return p;
}

// Half size, rounded up; an odd last column or row pairs with itself. Either
// the floor of the mean of each 2 x 2 block, or (alpha-weighted) colour as
// the alpha-weighted mean rounded to nearest and alpha as the mean rounded.
Plain Halved(Plain& p, bool alphaWeighted) {
    Plain half;
    half.width = (p.width + 1) / 2;
    half.height = (p.height + 1) / 2;
    half.rgba.resize(4 * static_cast<size_t>(half.width) * half.height);
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            const uint8_t* block[4] = {p.At(2 * x, 2 * y), p.At(std::min(2 * x + 1, p.width - 1), 2 * y),
                                       p.At(2 * x, std::min(2 * y + 1, p.height - 1)),
                                       p.At(std::min(2 * x + 1, p.width - 1), std::min(2 * y + 1, p.height - 1))};
            uint8_t* out = half.At(x, y);
            int alpha = 0;
            for (const uint8_t* q : block) {
                alpha += q[3];
            }
            for (int c = 0; c < 4; ++c) {
                int sum = 0, weighted = 0;
                for (const uint8_t* q : block) {
                    sum += q[c];
                    weighted += q[c] * q[3];
                }
                if (!alphaWeighted) {
                    out[c] = static_cast<uint8_t>(sum / 4);
                } else if (c == 3) {
                    out[c] = static_cast<uint8_t>((alpha + 1) / 4);
                } else {
                    out[c] = alpha == 0 ? 0 : static_cast<uint8_t>((weighted + alpha / 2) / alpha);
                }
            }
        }
    }
    return half;
}

// Compares every pixel inside the level (margins are not pictures).
void ExpectLevel(const ImageBuffer& level, const Plain& want, int index) {
    SCOPED_TRACE("level " + std::to_string(index));
    ASSERT_EQ(level.width, want.width);
    ASSERT_EQ(level.height, want.height);
    for (int y = 0; y < want.height; ++y) {
        ASSERT_EQ(std::memcmp(level.Row(y), &want.rgba[4 * static_cast<size_t>(y) * want.width],
                              4 * static_cast<size_t>(want.width)),
                  0)
            << "row " << y;
    }
}

struct JPEGCase {
    int width, height;
    Colour colour;
    bool progressive;
};

// Sizes odd and even, smaller and larger than a band of scanlines, in every
// colour kind, baseline and progressive.
const std::vector<JPEGCase> kJPEGCases = {
    {1, 1, Colour::kRGB, false},    {3, 5, Colour::kRGB, false},     {33, 17, Colour::kRGB, false},
    {17, 33, Colour::kRGB, true},   {401, 299, Colour::kRGB, false}, {64, 48, Colour::kRGB, true},
    {37, 21, Colour::kGrey, false}, {40, 31, Colour::kGrey, true},   {29, 19, Colour::kCMYK, false},
    {130, 67, Colour::kCMYK, true},
};

std::string Describe(const JPEGCase& c, bool premultiply) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " colour " +
           std::to_string(static_cast<int>(c.colour)) + (c.progressive ? " progressive" : "") +
           (premultiply ? " premultiplied" : "");
}

// Level 0 is libjpeg's own decode, every further level the box (or, for grey
// pictures not premultiplied, the alpha-weighted) halving of the one before.
TEST(MipmapChainTest, JPEGChainIsLibjpegsDecodeHalvedLevelByLevel) {
    for (const JPEGCase& c : kJPEGCases) {
        for (bool premultiply : {false, true}) {
            SCOPED_TRACE(Describe(c, premultiply));
            const std::vector<uint8_t> bytes = EncodeJPEG(c.width, c.height, c.colour, c.progressive);
            MipmapChain chain({.premultiply = premultiply});
            ASSERT_TRUE(JPEGLoader::LoadMipmapChain(bytes.data(), static_cast<int32_t>(bytes.size()), chain));
            ASSERT_EQ(chain.GetLevelCount(), MipmapChain::CountLevels(chain.GetPlan(), c.width, c.height));
            EXPECT_EQ(chain.GetLevel(chain.GetLevelCount() - 1)->width, 1);
            EXPECT_EQ(chain.GetLevel(chain.GetLevelCount() - 1)->height, 1);
            // Opaque pictures: premultiplying changes nothing, and grey ones
            // keep the alpha-weighted halving unless premultiplied.
            const bool alphaWeighted = c.colour == Colour::kGrey && !premultiply;
            Plain want = zavra::test::LibjpegDecode(bytes);
            for (int32_t i = 0; i < chain.GetLevelCount(); ++i) {
                ExpectLevel(*chain.GetLevel(i), want, i);
                EXPECT_EQ(chain.GetLevel(i)->kind, kImageKindJPEG);
                EXPECT_EQ(chain.GetLevel(i)->format, c.colour == Colour::kGrey ? kImageFormatGrey : kImageFormatRGB);
                want = Halved(want, alphaWeighted);
            }
        }
    }
}

// Pictures with alpha (the PNG corpus, decoded whole and adopted by the
// chain): premultiplied, then box-halved.
TEST(MipmapChainTest, PremultipliedChainOfPicturesWithAlpha) {
    for (const char* name : {"rgba8.png", "grey_alpha.png", "interlaced.png"}) {
        SCOPED_TRACE(name);
        ImageBufferPtr decoded = zavra::test::DecodeFile(CorpusDir() + "/" + name, false);
        ASSERT_TRUE(decoded);
        Plain plain;
        plain.width = decoded->width;
        plain.height = decoded->height;
        for (int y = 0; y < plain.height; ++y) {
            plain.rgba.insert(plain.rgba.end(), decoded->Row(y), decoded->Row(y) + 4 * plain.width);
        }
        Plain want = Premultiplied(plain);
        MipmapChain chain({.maxLevels = 5, .premultiply = true});
        ASSERT_TRUE(ImageManager::LoadMipmapChain(Path(PathRoot::None, CorpusDir() + "/" + name), chain));
        ASSERT_EQ(chain.GetLevelCount(), 5);
        for (int32_t i = 0; i < chain.GetLevelCount(); ++i) {
            ExpectLevel(*chain.GetLevel(i), want, i);
            want = Halved(want, false);
        }
    }
}

// Not premultiplied, the chain gives exactly what decoding whole and halving
// in place level by level gives (the mipmap writer's former way), for every
// picture of the corpus, whatever its format; the plan's limits stop it.
TEST(MipmapChainTest, ChainEqualsHalvingInPlaceForEveryCorpusPicture) {
    for (const zavra::test::CorpusEntry& e : zavra::test::LoadManifest()) {
        SCOPED_TRACE(e.file);
        const Path path(PathRoot::None, CorpusDir() + "/" + e.file);
        MipmapChain chain({.maxLevels = 6, .smallestSide = 2});
        ASSERT_TRUE(ImageManager::LoadMipmapChain(path, chain));
        ImageBufferPtr picture = ImageManager::LoadImage(path, false);
        ASSERT_TRUE(picture);
        for (int32_t i = 0; i < chain.GetLevelCount(); ++i) {
            const ImageBuffer& level = *chain.GetLevel(i);
            SCOPED_TRACE("level " + std::to_string(i));
            ASSERT_EQ(level.width, picture->width);
            ASSERT_EQ(level.height, picture->height);
            EXPECT_EQ(level.format, picture->format);
            for (int y = 0; y < level.height; ++y) {
                ASSERT_EQ(std::memcmp(level.Row(y), picture->Row(y), 4 * static_cast<size_t>(level.width)), 0)
                    << "row " << y;
            }
            image::ExtendEdges(*picture, 1);
            image::HalveInPlace(*picture);
        }
        const ImageBuffer& last = *chain.GetLevel(chain.GetLevelCount() - 1);
        EXPECT_TRUE(chain.GetLevelCount() == 6 || std::max(last.width, last.height) <= 2);
        EXPECT_TRUE(chain.GetLevelCount() == 1 ||
                    std::max(chain.GetLevel(chain.GetLevelCount() - 2)->width,
                             chain.GetLevel(chain.GetLevelCount() - 2)->height) > 2);
    }
}

// A PNG of every layout the format has, written by libpng; level 0 of its
// chain is checked against libpng's simplified reader.
struct PNGCase {
    int width, height;
    int colorType;  // PNG_COLOR_TYPE_*
    int depth;      // bits a sample (an index, for palette pictures)
    bool interlaced;
    double gamma;   // the gAMA chunk's value; 0 for none
    bool sRGB;      // an sRGB chunk
    bool transparency;  // tRNS: alpha of palette entries, or one transparent colour
};

// Samples of a pattern with noise over the whole range of the depth; every
// few pixels are the transparent colour (all samples 1).
std::vector<uint8_t> EncodePNG(const PNGCase& c, bool interlaced) {
    const int channels = c.colorType == PNG_COLOR_TYPE_GRAY || c.colorType == PNG_COLOR_TYPE_PALETTE ? 1
                         : c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA                                  ? 2
                         : c.colorType == PNG_COLOR_TYPE_RGB                                         ? 3
                                                                                                     : 4;
    const uint32_t top = (1u << c.depth) - 1;
    std::vector<png_color> palette(top + 1);
    std::vector<png_byte> paletteAlpha(top + 1);
    for (uint32_t i = 0; i <= top; ++i) {
        palette[i] = {static_cast<png_byte>(i * 97 + 13), static_cast<png_byte>(255 - i * 31),
                      static_cast<png_byte>(i * i)};
        paletteAlpha[i] = static_cast<png_byte>(i * 53 + 7);
    }
    auto chunks = [&](png_structp png, png_infop info) {
        if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
            png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        }
        if (c.gamma > 0) {
            png_set_gAMA(png, info, c.gamma);
        }
        if (c.sRGB) {
            png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        }
        if (c.transparency) {
            png_color_16 colour{};
            colour.gray = colour.red = colour.green = colour.blue = 1;
            png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()),
                         c.colorType == PNG_COLOR_TYPE_PALETTE ? nullptr : &colour);
        }
    };
    const size_t rowBytes = (static_cast<size_t>(c.width) * channels * c.depth + 7) / 8;
    std::vector<uint8_t> pixels(rowBytes * c.height);
    std::vector<png_bytep> rows(static_cast<size_t>(c.height));
    uint32_t noise = 777;
    for (int y = 0; y < c.height; ++y) {
        rows[static_cast<size_t>(y)] = &pixels[rowBytes * y];
        for (int x = 0; x < c.width; ++x) {
            for (int k = 0; k < channels; ++k) {
                noise = noise * 1103515245u + 12345u;
                uint32_t v = (static_cast<uint32_t>(x * (5 + k) + y * (9 - k)) * (top / 255 + 1) + (noise >> 16)) & top;
                if ((x + 2 * y) % 7 == 0) {
                    v = 1;
                }
                const size_t bit = (static_cast<size_t>(x) * channels + k) * c.depth;
                if (c.depth == 16) {
                    rows[static_cast<size_t>(y)][bit / 8] = static_cast<uint8_t>(v >> 8);
                    rows[static_cast<size_t>(y)][bit / 8 + 1] = static_cast<uint8_t>(v);
                } else {
                    rows[static_cast<size_t>(y)][bit / 8] |= static_cast<uint8_t>(v << (8 - c.depth - bit % 8));
                }
            }
        }
    }
    return zavra::test::WritePNG(c.width, c.height, c.depth, c.colorType, interlaced, rows, chunks);
}

std::string Describe(const PNGCase& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " colour type " + std::to_string(c.colorType) +
           " depth " + std::to_string(c.depth) + (c.interlaced ? " interlaced" : "") +
           (c.gamma > 0 ? " gamma " + std::to_string(c.gamma) : "") + (c.sRGB ? " sRGB" : "") +
           (c.transparency ? " tRNS" : "");
}

// Level 0 of a PNG's chain is what libpng's simplified reader decodes (of
// the same picture stored without interlacing, as it mixes up interlaced
// 16-bit rows), every further level the halving of the one before, for
// every colour type and depth, with and without gamma, sRGB and
// transparency chunks, odd sizes and pictures many bands tall; with and
// without the helper thread, premultiplied or not.
TEST(MipmapChainTest, PNGChainIsTheSimplifiedReadersDecodeHalvedLevelByLevel) {
    const PNGCase cases[] = {
        {1, 1, PNG_COLOR_TYPE_RGB, 8, false, 0, false, false},
        {37, 41, PNG_COLOR_TYPE_RGB, 8, false, 0.45455, false, false},
        {37, 41, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0.45455, false, false},
        {33, 35, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 1.0, false, false},
        {39, 20, PNG_COLOR_TYPE_RGB, 8, true, 0, true, true},
        {40, 17, PNG_COLOR_TYPE_GRAY, 1, false, 0, false, false},
        {19, 23, PNG_COLOR_TYPE_GRAY, 2, true, 0, false, true},
        {21, 19, PNG_COLOR_TYPE_GRAY, 4, false, 0.8, false, true},
        {30, 33, PNG_COLOR_TYPE_GRAY, 8, false, 0.35, false, true},
        {29, 31, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 0, true, false},
        {25, 27, PNG_COLOR_TYPE_PALETTE, 8, false, 0, false, true},
        {23, 21, PNG_COLOR_TYPE_PALETTE, 4, true, 2.5, false, true},
        {17, 40, PNG_COLOR_TYPE_PALETTE, 2, false, 0, false, false},
        {11, 3, PNG_COLOR_TYPE_PALETTE, 1, false, 0, false, false},
        {31, 29, PNG_COLOR_TYPE_RGB, 16, false, 2.5, false, true},
        {27, 25, PNG_COLOR_TYPE_RGB_ALPHA, 16, true, 0.45455, false, false},
        {26, 25, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 0, false, false},
        {24, 23, PNG_COLOR_TYPE_GRAY, 16, true, 0, false, true},
        {301, 203, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0.6, false, false},
        {517, 1203, PNG_COLOR_TYPE_RGB, 8, false, 0.45455, false, false},
    };
    for (const PNGCase& c : cases) {
        SCOPED_TRACE(Describe(c));
        const std::vector<uint8_t> bytes = EncodePNG(c, c.interlaced);
        const Plain decoded = zavra::test::LibpngSimplifiedDecode(EncodePNG(c, false));
        ASSERT_EQ(decoded.width, c.width);
        const bool alpha = (c.colorType & PNG_COLOR_MASK_ALPHA) != 0 || c.transparency;
        const int32_t format = 1 + (alpha ? 1 : 0) + ((c.colorType & PNG_COLOR_MASK_COLOR) != 0 ? 2 : 0);
        for (int64_t helperFromPixels : {int64_t{-1}, int64_t{0}}) {
            for (bool premultiply : {false, true}) {
                SCOPED_TRACE(std::string(helperFromPixels == 0 ? "helper" : "alone") +
                             (premultiply ? " premultiplied" : ""));
                MipmapChain chain({.premultiply = premultiply, .helperFromPixels = helperFromPixels});
                ASSERT_TRUE(PNGLoader::LoadMipmapChain(bytes.data(), static_cast<int32_t>(bytes.size()), chain));
                ASSERT_EQ(chain.GetLevelCount(), MipmapChain::CountLevels(chain.GetPlan(), c.width, c.height));
                Plain want = premultiply && alpha ? Premultiplied(decoded) : decoded;
                for (int32_t i = 0; i < chain.GetLevelCount(); ++i) {
                    ExpectLevel(*chain.GetLevel(i), want, i);
                    EXPECT_EQ(chain.GetLevel(i)->format, format);
                    EXPECT_EQ(chain.GetLevel(i)->kind, kImageKindPNG);
                    want = Halved(want, !premultiply && format != kImageFormatRGB);
                }
            }
        }
    }
}

// A PNG cut anywhere, or damaged in its header or image data, fails with a
// message and leaves no level behind, with and without the helper; no bytes
// at all fail too.
TEST(MipmapChainTest, DamagedPNGFailsCleanly) {
    const PNGCase c{301, 203, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, false, false};
    const std::vector<uint8_t> whole = EncodePNG(c, false);
    std::vector<std::vector<uint8_t>> inputs;
    for (size_t keep : {size_t{4}, size_t{8}, size_t{30}, whole.size() / 3, whole.size() - 20}) {
        inputs.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    }
    std::vector<uint8_t> badHeader = whole;
    badHeader[16] = 0xFF;  // the width's top byte: past libpng's limit, and the CRC no longer matches
    inputs.push_back(badHeader);
    std::vector<uint8_t> badData = whole;
    badData[whole.size() / 2] ^= 0x55;  // inside the image data: its CRC no longer matches
    inputs.push_back(badData);
    for (const std::vector<uint8_t>& input : inputs) {
        SCOPED_TRACE("input of " + std::to_string(input.size()) + " bytes");
        for (int64_t helperFromPixels : {int64_t{-1}, int64_t{0}}) {
            zavra::test::MessageCapture log;
            MipmapChain chain({.premultiply = true, .helperFromPixels = helperFromPixels});
            EXPECT_FALSE(PNGLoader::LoadMipmapChain(input.data(), static_cast<int32_t>(input.size()), chain));
            EXPECT_EQ(chain.GetLevelCount(), 0);
            EXPECT_TRUE(log.ContainsText("PNGLoader::LoadMipmapChain: cannot read the"));
            EXPECT_TRUE(log.ContainsText("PNG error: "));
        }
    }
    zavra::test::MessageCapture log;
    MipmapChain chain({});
    EXPECT_FALSE(PNGLoader::LoadMipmapChain(nullptr, 10, chain));
    EXPECT_TRUE(log.ContainsText("PNGLoader::LoadMipmapChain: no data"));
}

TEST(MipmapChainTest, LevelCountsOfPlans) {
    struct Case {
        MipmapChain::Plan plan;
        int width, height, levels;
    } cases[] = {
        {{}, 1, 1, 1},
        {{}, 4000, 3000, 13},  // 4000 2000 1000 500 250 125 63 32 16 8 4 2 1
        {{.smallestSide = 64}, 4000, 3000, 7},
        {{.smallestSide = 64}, 64, 10, 1},
        {{.maxLevels = 3}, 4000, 3000, 3},
        {{.maxLevels = 4, .smallestSide = 0}, 1, 1, 4},
        {{.maxLevels = 2, .smallestSide = 0}, 0, 0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MipmapChain::CountLevels(c.plan, c.width, c.height), c.levels) << c.width << "x" << c.height;
    }
}

// Bad input: a JPEG cut short still decodes (grey where its data ended) into
// the same level 0 as a plain decode; a damaged or foreign one fails with a
// message and leaves no level behind; nothing to adopt is a failure.
TEST(MipmapChainTest, DamagedInputFailsCleanly) {
    std::vector<uint8_t> bytes = EncodeJPEG(65, 40, Colour::kRGB, false);
    bytes.resize(bytes.size() * 6 / 10);
    {
        zavra::test::MessageCapture log;
        MipmapChain chain({});
        ASSERT_TRUE(JPEGLoader::LoadMipmapChain(bytes.data(), static_cast<int32_t>(bytes.size()), chain));
        EXPECT_TRUE(log.ContainsText("JPEG: Premature end of JPEG file"));
        ImageBufferPtr plain = JPEGLoader::LoadImage(bytes.data(), static_cast<int32_t>(bytes.size()), false);
        ASSERT_TRUE(plain);
        for (int y = 0; y < plain->height; ++y) {
            ASSERT_EQ(std::memcmp(chain.GetLevel(0)->Row(y), plain->Row(y), 4 * 65), 0);
        }
    }
    std::vector<uint8_t> damaged = EncodeJPEG(65, 40, Colour::kRGB, false);
    for (size_t i = 0; i + 4 < damaged.size(); ++i) {
        if (damaged[i] == 0xFF && damaged[i + 1] == 0xC0) {
            damaged[i + 4] = 7;  // a sample precision libjpeg refuses
            break;
        }
    }
    for (const std::vector<uint8_t>& input : {damaged, std::vector<uint8_t>{0xFF, 0xD8, 0xFF}}) {
        zavra::test::MessageCapture log;
        MipmapChain chain({});
        EXPECT_FALSE(JPEGLoader::LoadMipmapChain(input.data(), static_cast<int32_t>(input.size()), chain));
        EXPECT_EQ(chain.GetLevelCount(), 0);
        EXPECT_TRUE(log.ContainsText("JPEG: "));
    }
    MipmapChain chain({});
    EXPECT_FALSE(JPEGLoader::LoadMipmapChain(nullptr, 10, chain));
    EXPECT_FALSE(chain.Adopt(nullptr));
    EXPECT_FALSE(ImageManager::LoadMipmapChain(Path(PathRoot::None, CorpusDir() + "/missing.jpg"), chain));
}

// Every level of a chain against libjpeg's own decode of the same bytes and
// the test's halving of it, level after level.
void ExpectLibjpegsLevels(const MipmapChain& chain, const std::vector<uint8_t>& bytes, bool alphaWeighted) {
    Plain want = zavra::test::LibjpegDecode(bytes);
    ASSERT_EQ(chain.GetLevelCount(), MipmapChain::CountLevels(chain.GetPlan(), want.width, want.height));
    for (int32_t i = 0; i < chain.GetLevelCount(); ++i) {
        ExpectLevel(*chain.GetLevel(i), want, i);
        want = Halved(want, alphaWeighted);
    }
}

MipmapChain::Plan WithHelper(MipmapChain::Plan plan) {
    plan.helperFromPixels = 0;
    return plan;
}

// With the helper thread that faults pages in ahead of the decoder and halves
// the rows delivered while the next ones decode, the levels are the same, for
// the sizes and colours above and for pictures many bands tall, wide and
// large enough to get the helper by default; a power-of-two picture of one
// level too.
TEST(MipmapChainTest, HelperThreadGivesTheSameLevels) {
    std::vector<JPEGCase> cases = kJPEGCases;
    cases.insert(cases.end(), {{1201, 901, Colour::kRGB, false},
                               {2049, 131, Colour::kGrey, false},
                               {517, 1203, Colour::kCMYK, true}});
    for (const JPEGCase& c : cases) {
        const std::vector<uint8_t> bytes = EncodeJPEG(c.width, c.height, c.colour, c.progressive);
        for (bool premultiply : {false, true}) {
            SCOPED_TRACE(Describe(c, premultiply));
            MipmapChain chain(WithHelper({.premultiply = premultiply}));
            ASSERT_TRUE(JPEGLoader::LoadMipmapChain(bytes.data(), static_cast<int32_t>(bytes.size()), chain));
            ExpectLibjpegsLevels(chain, bytes, c.colour == Colour::kGrey && !premultiply);
        }
    }
    const std::vector<uint8_t> large = EncodeJPEG(1201, 901, Colour::kRGB, false);
    MipmapChain byDefault({.smallestSide = 64});
    ASSERT_TRUE(JPEGLoader::LoadMipmapChain(large.data(), static_cast<int32_t>(large.size()), byDefault));
    ExpectLibjpegsLevels(byDefault, large, false);
    ImageBufferPtr powerOfTwo = JPEGLoader::LoadImage(large.data(), static_cast<int32_t>(large.size()), true);
    ASSERT_TRUE(powerOfTwo);
    EXPECT_EQ(powerOfTwo->allocatedWidth, 2048);
    EXPECT_EQ(powerOfTwo->allocatedHeight, 1024);
    ExpectLevel(*powerOfTwo, zavra::test::LibjpegDecode(large), 0);
}

// Bad input while the helper is at work: a JPEG cut short decodes what it
// has (grey after), every level as libjpeg and the test make it; a JPEG whose
// damage libjpeg finds only after its last row (a bogus table after the scan)
// fails with a message and leaves no level; a decode abandoned half way, or
// begun again, stops the helper and leaves no level behind.
TEST(MipmapChainTest, HelperStopsCleanlyOnBadInput) {
    std::vector<uint8_t> cut = EncodeJPEG(1201, 901, Colour::kRGB, false);
    cut.resize(cut.size() / 2);
    {
        zavra::test::MessageCapture log;
        MipmapChain chain(WithHelper({}));
        ASSERT_TRUE(JPEGLoader::LoadMipmapChain(cut.data(), static_cast<int32_t>(cut.size()), chain));
        EXPECT_TRUE(log.ContainsText("JPEG: Premature end of JPEG file"));
        ExpectLibjpegsLevels(chain, cut, false);
    }
    std::vector<uint8_t> bogusTable = EncodeJPEG(1201, 901, Colour::kRGB, false);
    ASSERT_EQ(bogusTable[bogusTable.size() - 1], 0xD9);  // the end marker
    bogusTable.resize(bogusTable.size() - 2);
    // A table of 200 one-bit codes in a segment with room for none.
    const uint8_t table[] = {0xFF, 0xC4, 0x00, 0x13, 0x00, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bogusTable.insert(bogusTable.end(), std::begin(table), std::end(table));
    bogusTable.insert(bogusTable.end(), {0xFF, 0xD9});
    {
        zavra::test::MessageCapture log;
        MipmapChain chain(WithHelper({}));
        EXPECT_FALSE(JPEGLoader::LoadMipmapChain(bogusTable.data(), static_cast<int32_t>(bogusTable.size()), chain));
        EXPECT_EQ(chain.GetLevelCount(), 0);
        EXPECT_TRUE(log.ContainsText("JPEG: Bogus Huffman table definition"));
    }
    for (bool takeLevels : {false, true}) {
        MipmapChain chain(WithHelper({}));
        ASSERT_TRUE(chain.Begin(300, 200, kImageFormatRGB, kImageKindJPEG));
        for (int32_t y = 0; y < 100; ++y) {
            std::memset(chain.Row(y), y, 4 * 300);
        }
        chain.RowsDone(100);
        if (takeLevels) {
            EXPECT_EQ(static_cast<int32_t>(chain.TakeLevels().size()), MipmapChain::CountLevels({}, 300, 200));
            EXPECT_EQ(chain.GetLevelCount(), 0);
        }
    }
    const std::vector<uint8_t> second = EncodeJPEG(65, 40, Colour::kGrey, false);
    MipmapChain chain(WithHelper({}));
    ASSERT_TRUE(chain.Begin(300, 200, kImageFormatRGB, kImageKindJPEG));
    chain.RowsDone(0);
    ASSERT_TRUE(JPEGLoader::LoadMipmapChain(second.data(), static_cast<int32_t>(second.size()), chain));
    ExpectLibjpegsLevels(chain, second, true);
}

// An RGB picture of a pattern, filled into a chain by hand and kept beside it
// as the test's own copy, to halve with the test's reference.
struct Pattern {
    Plain plain;
    Pattern(int width, int height) {
        plain.width = width;
        plain.height = height;
        plain.rgba.resize(4 * static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t pixel[4] = {static_cast<uint8_t>(x * 7 + y * 3), static_cast<uint8_t>(x ^ y),
                                          static_cast<uint8_t>(y * 5), 255};
                std::memcpy(plain.At(x, y), pixel, 4);
            }
        }
    }
    // Rows [from, to) into level 0 of the chain, handed over.
    void Fill(MipmapChain& chain, int from, int to) {
        for (int y = from; y < to; ++y) {
            std::memcpy(chain.Row(y), plain.At(0, y), 4 * static_cast<size_t>(plain.width));
        }
        chain.RowsDone(to);
    }
    void ExpectLevels(const MipmapChain& chain) {
        Plain want = plain;
        ASSERT_EQ(chain.GetLevelCount(), MipmapChain::CountLevels(chain.GetPlan(), want.width, want.height));
        for (int32_t i = 0; i < chain.GetLevelCount(); ++i) {
            ExpectLevel(*chain.GetLevel(i), want, i);
            want = Halved(want, false);
        }
    }
};

// With application segments the decoder skips (APP3, 65,533 bytes each)
// after the start marker, so that libjpeg skips past blocks not read yet.
std::vector<uint8_t> WithSkippedSegments(std::vector<uint8_t> bytes, int count) {
    std::vector<uint8_t> segments;
    for (int i = 0; i < count; ++i) {
        segments.insert(segments.end(), {0xFF, 0xE3, 0xFF, 0xFF});
        segments.insert(segments.end(), 65533, static_cast<uint8_t>(i));
    }
    bytes.insert(bytes.begin() + 2, segments.begin(), segments.end());
    return bytes;
}

// Files of large pictures are read ahead of the decoder by the decoding
// thread's helper: the levels are libjpeg's, with and without the helper,
// for a file whose skipped segments cross the blocks read, the same file cut
// short (decoded up to the cut, with the warning), and files smaller and
// larger than the one before (the helper's buffer kept, then grown).
TEST(MipmapChainTest, HelperReadsTheFileAheadOfTheDecoder) {
    const std::string folder =
        std::string(zavra::test::TestBinaryDir()) + "/mipmap-read-ahead-" + std::to_string(::getpid());
    const std::vector<uint8_t> whole = WithSkippedSegments(EncodeJPEG(1201, 901, Colour::kRGB, false), 6);
    std::vector<uint8_t> cut = whole;
    cut.resize(whole.size() - (whole.size() - 6 * 65537) / 2);
    const std::vector<uint8_t> small = EncodeJPEG(301, 1203, Colour::kGrey, true);
    const std::vector<uint8_t> large = WithSkippedSegments(EncodeJPEG(1601, 1203, Colour::kCMYK, false), 3);
    struct Case {
        const char* name;
        const std::vector<uint8_t>& bytes;
        bool warns;
        bool grey;
    };
    const Case cases[] = {{"whole.jpg", whole, false, false},
                          {"cut.jpg", cut, true, false},
                          {"small.jpg", small, false, true},
                          {"large.jpg", large, false, false}};
    for (int64_t helperFromPixels : {int64_t{0}, int64_t{-1}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (helperFromPixels < 0 ? " without the helper" : " with the helper"));
            ASSERT_GE(c.bytes.size(), size_t{128} << 10);  // large enough to be read ahead
            zavra::test::WriteFileBytes(folder + "/" + c.name, c.bytes);
            zavra::test::MessageCapture log;
            MipmapChain chain({.helperFromPixels = helperFromPixels});
            ASSERT_TRUE(ImageManager::LoadMipmapChain(Path(PathRoot::None, folder + "/" + c.name), chain));
            EXPECT_EQ(log.ContainsText("JPEG: Premature end of JPEG file"), c.warns);
            ExpectLibjpegsLevels(chain, c.bytes, c.grey);
        }
    }
    std::filesystem::remove_all(folder);
}

// A helper is held by a decoding thread for its decode and serves one chain
// at a time: decodes on more threads at once than the pool has helpers, each
// thread's pictures one after the other, give libjpeg's levels; a second
// chain begun on a thread whose helper serves a first one works alone, and
// both come out right; a chain begun on a thread that has ended since is
// finished on another.
TEST(MipmapChainTest, HelperIsHeldPerDecodeAndServesOneChainAtATime) {
    const std::vector<std::vector<uint8_t>> pictures = {EncodeJPEG(401, 299, Colour::kRGB, false),
                                                        EncodeJPEG(160, 703, Colour::kCMYK, true),
                                                        EncodeJPEG(517, 33, Colour::kGrey, false)};
    std::vector<std::thread> decoders;
    for (int t = 0; t < 3; ++t) {
        decoders.emplace_back([&pictures, t] {
            for (int i = 0; i < 6; ++i) {
                const std::vector<uint8_t>& bytes = pictures[static_cast<size_t>(t + i) % pictures.size()];
                MipmapChain chain(WithHelper({}));
                ASSERT_TRUE(JPEGLoader::LoadMipmapChain(bytes.data(), static_cast<int32_t>(bytes.size()), chain));
                ExpectLibjpegsLevels(chain, bytes, bytes == pictures[2]);
            }
        });
    }
    for (std::thread& decoder : decoders) {
        decoder.join();
    }

    Pattern first(300, 201), second(97, 402);
    MipmapChain a(WithHelper({})), b(WithHelper({}));
    ASSERT_TRUE(a.Begin(first.plain.width, first.plain.height, kImageFormatRGB, kImageKindJPEG));
    ASSERT_TRUE(b.Begin(second.plain.width, second.plain.height, kImageFormatRGB, kImageKindJPEG));
    first.Fill(a, 0, 100);
    second.Fill(b, 0, 402);
    first.Fill(a, 100, 201);
    b.Finish();
    a.Finish();
    second.ExpectLevels(b);
    first.ExpectLevels(a);

    MipmapChain orphan(WithHelper({}));
    std::thread([&] {
        ASSERT_TRUE(orphan.Begin(first.plain.width, first.plain.height, kImageFormatRGB, kImageKindJPEG));
        first.Fill(orphan, 0, 120);
    }).join();
    first.Fill(orphan, 120, 201);
    orphan.Finish();
    first.ExpectLevels(orphan);
}

// Helpers come from a pool of kPoolSize shared by every thread: threads that
// want one at the same time get at most that many, distinct, and a thread
// asking again gets its own back; once they let go, as many others get one.
// A thread that has decoded a file read ahead keeps nothing: its helper is
// back in the pool, for another thread, without the file's buffer.
TEST(MipmapChainTest, HelpersAreLentFromASmallPoolAndComeBackEmpty) {
    if (std::thread::hardware_concurrency() < 2) {
        GTEST_SKIP() << "one core: no helpers";
    }
    auto lendToThreads = [](int threads) {
        std::vector<MipmapHelper*> lent(static_cast<size_t>(threads), nullptr);
        std::latch asked(threads), done(1);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                std::shared_ptr<MipmapHelper> helper = MipmapHelper::ForThisThread();
                lent[static_cast<size_t>(t)] = helper.get();
                EXPECT_EQ(MipmapHelper::ForThisThread(), helper);
                asked.count_down();
                done.wait();
            });
        }
        asked.wait();
        done.count_down();
        for (std::thread& worker : workers) {
            worker.join();
        }
        std::vector<MipmapHelper*> held;
        std::copy_if(lent.begin(), lent.end(), std::back_inserter(held), [](MipmapHelper* h) { return h != nullptr; });
        std::sort(held.begin(), held.end());
        EXPECT_EQ(std::unique(held.begin(), held.end()), held.end()) << "a helper lent twice";
        return held;
    };
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(lendToThreads(MipmapHelper::kPoolSize + 3).size(), size_t{MipmapHelper::kPoolSize}) << round;
    }

    const std::string folder =
        std::string(zavra::test::TestBinaryDir()) + "/mipmap-pool-" + std::to_string(::getpid());
    const std::vector<uint8_t> bytes = EncodeJPEG(1201, 901, Colour::kRGB, false);
    ASSERT_GE(bytes.size(), size_t{128} << 10);  // large enough to be read ahead
    zavra::test::WriteFileBytes(folder + "/picture.jpg", bytes);
    std::thread([&] {
        MipmapChain chain({.helperFromPixels = 0});
        ASSERT_TRUE(ImageManager::LoadMipmapChain(Path(PathRoot::None, folder + "/picture.jpg"), chain));
        ExpectLibjpegsLevels(chain, bytes, false);
    }).join();
    const std::vector<MipmapHelper*> after = lendToThreads(MipmapHelper::kPoolSize);
    EXPECT_EQ(after.size(), size_t{MipmapHelper::kPoolSize});
    for (MipmapHelper* helper : after) {
        EXPECT_FALSE(helper->HoldsBuffer());
    }
    std::filesystem::remove_all(folder);
}

}  // namespace mipmap_chain_test
}  // namespace zavra::render
