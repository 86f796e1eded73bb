/*
 * Checks pixel buffer allocation, alpha conversion, flipping, edge extension, halving and
 * rectangle copies against results worked out independently in plain arithmetic. Images are laid
 * out either as exhaustive colour by alpha tables or as seeded noise, then passed to an image
 * function and read back pixel by pixel through the small helpers. Noise also fills the area
 * between the picture and its allocation, which lets the tests see writes to the margin. The
 * halving tests extend the picture's edge by one pixel first, because an odd side makes a 2 x 2
 * block reach one column or row past the picture. Refused operations are checked through their
 * return value or logged message, and in some tests through the destination staying unchanged.
 */
#include "render/image/ImageBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/foundation/MessageCapture.h"

namespace zavra::render {
namespace image_buffer_test {

using Pixel = std::array<int, 4>;

// Four bytes per pixel, found through Row so the buffer's own stride applies. There is no bounds
// check: x and y may run into the margin, but must stay below the allocated size, not merely the
// visible one.
Pixel GetPixel(const ImageBuffer& b, int x, int y) {
    const uint8_t* p = b.Row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// Each channel is narrowed to a byte, so a value outside 0 to 255 would wrap (256 becomes 0).
// Callers keep their values in range.
void SetPixel(ImageBuffer& b, int x, int y, Pixel v) {
    uint8_t* p = b.Row(y) + 4 * x;
    for (int c = 0; c < 4; ++c) {
        p[c] = static_cast<uint8_t>(v[c]);
    }
}

// Equal arguments give byte-identical buffers, so tests call this twice to get a picture and an
// untouched twin to compare with. The kind is fixed to PNG, and the size must be one that
// CreateImage accepts, as the result is used without a check.
ImageBufferPtr RandomImage(int w, int h, int format, bool powerOfTwo, unsigned seed) {
    ImageBufferPtr b = image::CreateImage(w, h, format, kImageKindPNG, powerOfTwo);
    std::mt19937 rng(seed);
    // Sized by stride and allocated height, not by width and height, so that the margin holds
    // noise too. A 5 x 3 picture with even rounding gets 24 * 4 = 96 bytes, of which 60 are
    // visible.
    std::vector<uint8_t> noise(static_cast<size_t>(b->stride) * b->allocatedHeight);
    for (auto& v : noise) {
        // Keeps the low eight bits of each draw. The C++ standard fixes the output sequence of
        // mt19937, so a seed means the same picture on every platform.
        v = static_cast<uint8_t>(rng());
    }
    std::memcpy(b->Pixels(), noise.data(), noise.size());
    return b;
}

// The source pixel the halving reads for (x, y): the picture with its last
// column and row repeated past the edge.
Pixel ClampedPixel(const ImageBuffer& b, int x, int y) {
    // For a width of 5, the last halved column x = 2 reads source columns 4 and 5, and 5 is
    // clamped back to 4, so the edge pixel counts twice.
    return GetPixel(b, std::min(x, b.width - 1), std::min(y, b.height - 1));
}

// The block is a 28-byte header followed by stride times allocated height. With power-of-two
// rounding 5 x 3 becomes 8 x 4, so 28 + 32 * 4 = 156 bytes; otherwise sides round up to even,
// giving 6 x 4 and 28 + 24 * 4 = 124. A zero side stays zero and leaves the header alone, while 1
// x 1 stays 1 x 1 under power-of-two rounding but becomes 2 x 2 under even rounding.
TEST(ImageBufferTest, AllocationRoundingAndSizes) {
    struct Case {
        int w, h;
        bool pow2;
        int allocW, allocH, stride, bytes;
    } cases[] = {
        {5, 3, true, 8, 4, 32, 156},   {5, 3, false, 6, 4, 24, 124}, {0, 0, true, 0, 0, 0, 28},
        {0, 7, false, 0, 8, 0, 28},    {1, 1, true, 1, 1, 4, 32},    {1, 1, false, 2, 2, 8, 44},
        {300, 200, true, 512, 256, 2048, 28 + 4 * 512 * 256},         {256, 256, true, 256, 256, 1024, 262172},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " pow2=" << c.pow2);
        ImageBufferPtr b = image::CreateImage(c.w, c.h, kImageFormatRGBA, kImageKindPNG, c.pow2);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->width, c.w);
        EXPECT_EQ(b->height, c.h);
        EXPECT_EQ(b->format, kImageFormatRGBA);
        EXPECT_EQ(b->kind, kImageKindPNG);
        EXPECT_EQ(b->allocatedWidth, c.allocW);
        EXPECT_EQ(b->allocatedHeight, c.allocH);
        EXPECT_EQ(b->stride, c.stride);
        EXPECT_EQ(image::GetByteSize(*b), c.bytes);
        // The size predicted from the dimensions alone must agree with the size of the buffer
        // actually made.
        EXPECT_EQ(image::GetBufferSize(c.w, c.h, c.pow2), c.bytes);
        // The header is the first 28 bytes of the block, little-endian int32s.
        int32_t header[7];
        std::memcpy(header, b.get(), sizeof header);
        // Indices 4 and 6 pin the allocated width to byte 16 and the stride to byte 24. Reordering
        // the members would pass the checks by name above but fail here.
        EXPECT_EQ(header[4], c.allocW);
        EXPECT_EQ(header[6], c.stride);
    }
}

// The total has to fit a signed 32-bit size after rounding. 23170 x 23170 takes 2147395600 bytes
// plus the header and just fits, but with power-of-two rounding the sides become 32768 and the
// pixels need 2^32 bytes. 16384 x 32767 rounds to exactly 2^31 bytes, one more than the largest
// int32. Negative sides are refused as well.
TEST(ImageBufferTest, SizesThatOverflowTheBlockAreRefused) {
    struct Case {
        int w, h;
        bool pow2;
        bool fits;
    } cases[] = {
        {65535, 65535, true, false}, {65535, 65535, false, false}, {-1, 4, false, false},
        {4, -1, true, false},        {23170, 23170, false, true},  {23170, 23170, true, false},
        {0x7FFFFFFF, 1, false, false}, {16384, 32767, true, false}, {8192, 8191, false, true},
        // Sides whose product overflows 64 bits (2^31 x 2^31 x 4 wraps to 0).
        {0x40000001, 0x40000001, true, false}, {1852142702, 1764717428, false, false},
        {0x7FFFFFFF, 0x7FFFFFFF, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " pow2=" << c.pow2);
        EXPECT_EQ(image::FitsBuffer(c.w, c.h, c.pow2), c.fits);
        // A refused size is reported as zero or less, so callers can tell it from a real one; even
        // an empty picture would count its 28 header bytes.
        EXPECT_EQ(image::GetBufferSize(c.w, c.h, c.pow2) > 0, c.fits);
        if (!c.fits) {
            EXPECT_FALSE(image::CreateImage(c.w, c.h, kImageFormatRGBA, 0, c.pow2));
        }
    }
}

TEST(ImageBufferTest, KindExtensions) {
    // Kinds beyond either end of the known range must still yield a string: EXPECT_STREQ treats a
    // null pointer as different from every string.
    EXPECT_STREQ(image::GetKindExtension(0), "tga");
    EXPECT_STREQ(image::GetKindExtension(1), "jpg");
    EXPECT_STREQ(image::GetKindExtension(2), "png");
    EXPECT_STREQ(image::GetKindExtension(3), "gif");
    EXPECT_STREQ(image::GetKindExtension(4), "");
    EXPECT_STREQ(image::GetKindExtension(-1), "");
}

// Every (colour, alpha) pair against the exact rounded product.
TEST(ImageBufferTest, PremultiplyRoundsToNearestOverAllValues) {
    // The column is the colour and the row is the alpha, so 256 x 256 pixels hold all 65536 pairs.
    ImageBufferPtr b = image::CreateImage(256, 256, kImageFormatRGBA, 0, false);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            // The three colour channels carry different values, so swapped channels would show up
            // as well as wrong rounding.
            SetPixel(*b, c, a, {c, 255 - c, c / 2, a});
        }
    }
    image::PremultiplyAlphaInPlace(*b);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            const Pixel p = GetPixel(*b, c, a);
            // The product is exact in int, and c * a / 255 can never end in exactly one half
            // because 255 is odd. Nearest is therefore unambiguous: 200 * 128 / 255 = 100.39 gives
            // 100.
            const Pixel want = {static_cast<int>(std::lround(c * a / 255.0)),
                                static_cast<int>(std::lround((255 - c) * a / 255.0)),
                                static_cast<int>(std::lround((c / 2) * a / 255.0)), a};
            ASSERT_EQ(p, want) << "c=" << c << " a=" << a;
        }
    }
    // The doubled parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(GetPixel(*b, 255, 255), (Pixel{255, 0, 127, 255}));
}


// Rows of every width up to a few vector blocks, in place and into another
// buffer of a different stride: pixels beside a block's end get the same
// rounded product, and the destination's margin stays as it was.
TEST(ImageBufferTest, PremultiplyRowsOfAnyWidth) {
    for (int width = 1; width <= 21; ++width) {
        SCOPED_TRACE("width " + std::to_string(width));
        ImageBufferPtr source = RandomImage(width, 3, kImageFormatRGBA, false, static_cast<unsigned>(width));
        // The same seed as the source makes this an identical twin. The in-place result can then
        // be checked against the source, which PremultiplyAlpha must leave unmodified.
        ImageBufferPtr inPlace = RandomImage(width, 3, kImageFormatRGBA, false, static_cast<unsigned>(width));
        ImageBufferPtr copy = RandomImage(32, 4, kImageFormatRGB, false, 99);
        // Saved before the call, since the copy's noise is the only record of what the first
        // column past the picture held. The widest picture is 21 pixels and the copy has 32, so
        // this column exists for each width.
        const Pixel margin = GetPixel(*copy, width, 0);
        image::PremultiplyAlphaInPlace(*inPlace);
        image::PremultiplyAlpha(*source, *copy);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x) {
                const Pixel p = GetPixel(*source, x, y);
                // Starting from the source pixel carries its alpha over: only the three colour
                // channels are multiplied.
                Pixel want = p;
                for (int c = 0; c < 3; ++c) {
                    want[c] = static_cast<int>(std::lround(p[c] * p[3] / 255.0));
                }
                ASSERT_EQ(GetPixel(*inPlace, x, y), want) << "x=" << x << " y=" << y;
                ASSERT_EQ(GetPixel(*copy, x, y), want) << "x=" << x << " y=" << y;
            }
        }
        EXPECT_EQ(GetPixel(*copy, width, 0), margin);
    }
}
// Alpha 128 takes 200, 100, 50 to 100, 50, 25 where the format has alpha. Grey and RGB keep the
// bytes as they are, even though the fourth byte holds 128.
TEST(ImageBufferTest, PremultiplyOnlyTouchesFormatsWithAlpha) {
    struct Case {
        int format;
        Pixel want;
    } cases[] = {{kImageFormatGrey, {200, 100, 50, 128}},
                 {kImageFormatGreyAlpha, {100, 50, 25, 128}},
                 {kImageFormatRGB, {200, 100, 50, 128}},
                 {kImageFormatRGBA, {100, 50, 25, 128}}};
    for (const Case& c : cases) {
        ImageBufferPtr b = image::CreateImage(1, 1, c.format, 0, false);
        SetPixel(*b, 0, 0, {200, 100, 50, 128});
        image::PremultiplyAlphaInPlace(*b);
        EXPECT_EQ(GetPixel(*b, 0, 0), c.want) << "format " << c.format;

        ImageBufferPtr src = image::CreateImage(1, 1, c.format, 3, false);
        SetPixel(*src, 0, 0, {200, 100, 50, 128});
        // The destination starts with another size, format and kind. Afterwards its header must
        // describe the source picture (1 x 1, the source's format, kind 3), while the allocated
        // width of 4 stays, since the memory itself has not changed.
        ImageBufferPtr dst = image::CreateImage(4, 4, kImageFormatRGB, 0, true);
        image::PremultiplyAlpha(*src, *dst);
        EXPECT_EQ(GetPixel(*dst, 0, 0), c.want);
        EXPECT_EQ(dst->width, 1);
        EXPECT_EQ(dst->format, c.format);
        EXPECT_EQ(dst->kind, 3);
        EXPECT_EQ(dst->allocatedWidth, 4);
    }
}

TEST(ImageBufferTest, PremultiplyIntoSmallDestinationLogsAndLeavesItAlone) {
    test::MessageCapture log;
    ImageBufferPtr src = image::CreateImage(5, 2, kImageFormatRGBA, 0, false);
    // Four columns cannot take five, although the height is sufficient. One side being too small
    // is enough for a refusal.
    ImageBufferPtr dst = image::CreateImage(4, 4, kImageFormatRGB, 1, false);
    std::memset(src->Pixels(), 7, src->stride * src->allocatedHeight);
    // The fills differ so that any write shows: copied pixels would read 7, and premultiplied ones
    // 0 in the colours (7 * 7 / 255 rounds to 0), never 9.
    std::memset(dst->Pixels(), 9, dst->stride * dst->allocatedHeight);
    image::PremultiplyAlpha(*src, *dst);
    EXPECT_TRUE(log.Contains("image::PremultiplyAlpha: output size is smaller than input size.", kLogError));
    EXPECT_EQ(dst->width, 4);
    EXPECT_EQ(dst->format, kImageFormatRGB);
    EXPECT_EQ(dst->kind, 1);
    EXPECT_EQ(GetPixel(*dst, 0, 0), (Pixel{9, 9, 9, 9}));
}

// Covers pairs that premultiplying cannot produce, where the colour exceeds the alpha. For c = 200
// and a = 100 the quotient is 510 and must stop at 255 instead of wrapping to 254; c = 1 and a = 2
// gives 127.5, which rounds up to 128. Alpha 0 has no quotient, so the colour is expected to be 0.
TEST(ImageBufferTest, UnpremultiplyRoundsClampsAndNeverWraps) {
    ImageBufferPtr b = image::CreateImage(256, 256, kImageFormatRGBA, 0, false);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            SetPixel(*b, c, a, {c, c, c, a});
        }
    }
    image::UnpremultiplyAlpha(*b);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            const int want = a == 0 ? 0 : static_cast<int>(std::min(255L, std::lround(c * 255.0 / a)));
            ASSERT_EQ(GetPixel(*b, c, a), (Pixel{want, want, want, a})) << "c=" << c << " a=" << a;
        }
    }
}

// Premultiplying and then unpremultiplying loses at most what the alpha's
// quantisation loses, and nothing at full opacity.
TEST(ImageBufferTest, PremultiplyRoundTrip) {
    ImageBufferPtr b = image::CreateImage(256, 256, kImageFormatRGBA, 0, false);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            SetPixel(*b, c, a, {c, c, c, a});
        }
    }
    image::PremultiplyAlphaInPlace(*b);
    image::UnpremultiplyAlpha(*b);
    // Starts at 1 because alpha 0 turns every colour into 0, from which nothing can be recovered.
    for (int a = 1; a < 256; ++a) {
        // Premultiplying is off by up to 0.5, which the division magnifies by 255 / a, and the
        // second rounding adds up to 0.5 more. That allows 128 at alpha 1 and 1 at alpha 255, so
        // full opacity gets its own exact check below.
        const double tolerance = 0.5 * 255.0 / a + 0.5;
        for (int c = 0; c < 256; ++c) {
            ASSERT_LE(std::abs(GetPixel(*b, c, a)[0] - c), tolerance) << "c=" << c << " a=" << a;
        }
    }
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(GetPixel(*b, c, 255)[0], c);
    }
}

TEST(ImageBufferTest, FlipVertically) {
    for (int h : {1, 2, 3, 6}) {
        ImageBufferPtr b = image::CreateImage(3, h, kImageFormatRGBA, 0, true);
        for (int y = 0; y < b->allocatedHeight; ++y) {
            for (int x = 0; x < b->allocatedWidth; ++x) {
                // Each pixel stores its own coordinates, so after the flip it tells where it came
                // from.
                SetPixel(*b, x, y, {x, y, 0, 255});
            }
        }
        image::FlipVertically(*b);
        // The mirror axis belongs to the visible height, not the allocated one: 3 rows sit in an
        // allocation of 4, and row 0 must receive row 2 rather than row 3. The column loop runs
        // over the allocated width because whole rows move, margin included.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < b->allocatedWidth; ++x) {
                ASSERT_EQ(GetPixel(*b, x, y), (Pixel{x, h - 1 - y, 0, 255})) << "h=" << h;
            }
        }
    }
}

// The margin stops at the allocation. For 5 x 3 in 8 x 4 with n = 2, columns 5 and 6 and row 3 are
// filled while column 7 of the picture rows keeps its noise; with n = 9 the fill ends at the last
// allocated column and row. The 2 x 2 and 1 x 1 cases have no margin, so nothing may change.
TEST(ImageBufferTest, ExtendEdgesFillsOnlyTheAskedMargin) {
    struct Case {
        int w, h, n;
        bool pow2;
    } cases[] = {{3, 3, 1, true}, {5, 3, 2, true}, {5, 3, 9, true}, {2, 2, 1, false}, {1, 1, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " n=" << c.n);
        ImageBufferPtr b = RandomImage(c.w, c.h, kImageFormatRGBA, c.pow2, 1);
        ImageBufferPtr before = RandomImage(c.w, c.h, kImageFormatRGBA, c.pow2, 1);
        image::ExtendEdges(*b, c.n);
        for (int y = 0; y < b->allocatedHeight; ++y) {
            for (int x = 0; x < b->allocatedWidth; ++x) {
                // Rows below copy the whole last row, margin columns included.
                const int sy = y >= c.h && y < c.h + c.n ? c.h - 1 : y;
                // Testing sy rather than y brings in the corner: pixel (5, 3) of a 5 x 3 picture
                // maps to row 2 and so takes the value at (4, 2). Rows beyond the asked margin
                // keep sy at or past the picture height and are left out.
                const bool extendedColumn = x >= c.w && x < c.w + c.n && sy < c.h;
                const Pixel want = extendedColumn ? GetPixel(*before, c.w - 1, sy) : GetPixel(*before, x, sy);
                ASSERT_EQ(GetPixel(*b, x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(ImageBufferTest, MipMapSimpleIsTheFloorOfTheBoxMean) {
    // The reference averages each channel on its own over the edge-clamped
    // picture. Widths from 8 on run the four-pixel vector loop and its tail.
    struct Case {
        int w, h;
        bool pow2;
    } cases[] = {{1, 1, true},  {1, 1, false},   {3, 3, true},   {5, 2, false},
                 {7, 9, true},  {16, 16, false}, {33, 1, true},  {37, 21, false},
                 {64, 5, true}, {19, 3, false},  {255, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " pow2=" << c.pow2);
        ImageBufferPtr src = RandomImage(c.w, c.h, kImageFormatRGBA, c.pow2, 7);
        // Must come before halving, so that the second column and row of a block at an odd edge
        // repeat the picture instead of reading noise.
        image::ExtendEdges(*src, 1);
        ImageBufferPtr half = image::HalveSimple(*src);
        ASSERT_TRUE(half);
        ASSERT_EQ(half->width, (c.w + 1) / 2);
        ASSERT_EQ(half->height, (c.h + 1) / 2);
        // Holds even for a 1 x 1 result, which power-of-two rounding would allocate one pixel
        // wide. The even width leaves a spare column for extending the edge before the next
        // halving.
        EXPECT_EQ(half->allocatedWidth % 2, 0);
        for (int y = 0; y < half->height; ++y) {
            for (int x = 0; x < half->width; ++x) {
                Pixel want{};
                for (int ch = 0; ch < 4; ++ch) {
                    const int sum = ClampedPixel(*src, 2 * x, 2 * y)[ch] + ClampedPixel(*src, 2 * x + 1, 2 * y)[ch] +
                                    ClampedPixel(*src, 2 * x, 2 * y + 1)[ch] +
                                    ClampedPixel(*src, 2 * x + 1, 2 * y + 1)[ch];
                    want[ch] = sum / 4;
                }
                ASSERT_EQ(GetPixel(*half, x, y), want) << x << "," << y;
            }
        }
    }
}

// A mipmap chain halved in place, level after level, gives every level the
// header and pixels of the chain of new buffers, for the plain box (RGB) and
// the alpha-weighted mean alike.
TEST(ImageBufferTest, HalvingInPlaceMatchesHalvingIntoNewBuffers) {
    struct Case {
        int w, h, format;
        bool pow2;
    } cases[] = {{4000 / 8, 3000 / 8, kImageFormatRGB, false}, {37, 21, kImageFormatRGB, true},
                 {1, 9, kImageFormatRGB, false},               {61, 45, kImageFormatRGBA, false},
                 {8, 8, kImageFormatGrey, true},               {300, 200, kImageFormatGreyAlpha, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format << " pow2=" << c.pow2);
        ImageBufferPtr chained = RandomImage(c.w, c.h, c.format, c.pow2, 5);
        ImageBufferPtr inPlace = RandomImage(c.w, c.h, c.format, c.pow2, 5);
        // Sides go from n to (n + 1) / 2, so the loop ends at 1 x 1: 37 x 21 passes through 19 x
        // 11, 10 x 6, 5 x 3, 3 x 2 and 2 x 1. A side that has reached 1 stays there while the
        // other shrinks.
        for (int level = 1; chained->width > 1 || chained->height > 1; ++level) {
            image::ExtendEdges(*chained, 1);
            chained = image::Halve(*chained);
            ASSERT_TRUE(chained);
            image::ExtendEdges(*inPlace, 1);
            image::HalveInPlace(*inPlace);
            // Comparing the whole header means halving in place must also rewrite the allocated
            // size and the stride, as if the smaller picture had been allocated afresh.
            ASSERT_EQ(std::memcmp(inPlace.get(), chained.get(), ImageBuffer::kHeaderSize), 0) << "level " << level;
            for (int y = 0; y < chained->height; ++y) {
                // Only the visible bytes are compared, since nothing requires the two margins to
                // agree.
                ASSERT_EQ(std::memcmp(inPlace->Row(y), chained->Row(y), 4 * static_cast<size_t>(chained->width)), 0)
                    << "level " << level << " row " << y;
            }
        }
    }
}

TEST(ImageBufferTest, MipMapSimpleSmallValues) {
    ImageBufferPtr src = image::CreateImage(2, 2, kImageFormatRGB, 2, false);
    SetPixel(*src, 0, 0, {1, 3, 255, 0});
    SetPixel(*src, 1, 0, {1, 3, 255, 1});
    SetPixel(*src, 0, 1, {1, 3, 255, 2});
    SetPixel(*src, 1, 1, {2, 3, 254, 3});
    ImageBufferPtr half = image::Halve(*src);  // RGB: the plain box
    // The sums are 5, 12, 1019 and 6, and dividing by 4 drops the remainder. Rounding to nearest
    // would give 255 and 2 in the last two channels.
    EXPECT_EQ(GetPixel(*half, 0, 0), (Pixel{1, 3, 254, 1}));
    EXPECT_EQ(half->format, kImageFormatRGB);
    EXPECT_EQ(half->kind, 2);
}

TEST(ImageBufferTest, MipMapSimpleIntoSmallDestinationLogs) {
    test::MessageCapture log;
    ImageBufferPtr src = RandomImage(9, 4, kImageFormatRGBA, false, 3);
    // 9 x 4 halves to 5 x 2, one column more than this destination has.
    ImageBufferPtr dst = image::CreateImage(4, 2, kImageFormatRGB, 0, false);
    image::MipMapSimple(*src, *dst);
    EXPECT_TRUE(log.Contains("image::MipMapSimple: output size is too small.", kLogError));
    EXPECT_EQ(dst->width, 4);
    EXPECT_EQ(dst->format, kImageFormatRGB);
}

// Colours are averaged in proportion to alpha, so a transparent pixel does not tint its
// neighbours. A red of 200 at alpha 255 beside three pixels of alpha 0 stays 200, whereas a plain
// mean would make it 50.
TEST(ImageBufferTest, HalveAlphaWeightedAgainstReference) {
    for (auto [w, h] : {std::pair{8, 6}, {5, 7}, {1, 1}}) {
        ImageBufferPtr src = RandomImage(w, h, kImageFormatRGBA, true, 11);
        image::ExtendEdges(*src, 1);
        ImageBufferPtr half = image::Halve(*src);
        ASSERT_TRUE(half);
        for (int y = 0; y < half->height; ++y) {
            for (int x = 0; x < half->width; ++x) {
                double sums[3] = {0, 0, 0};
                int alpha = 0;
                for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
                    const Pixel p = ClampedPixel(*src, 2 * x + dx, 2 * y + dy);
                    alpha += p[3];
                    for (int c = 0; c < 3; ++c) {
                        sums[c] += p[c] * p[3];
                    }
                }
                Pixel want{};
                for (int c = 0; c < 3; ++c) {
                    want[c] = alpha == 0 ? 0 : static_cast<int>(std::floor(sums[c] / alpha + 0.5));
                }
                // Adding 1 rounds a quarter sum ending in .75 up, but .5 down: a sum of 3 gives 1
                // and a sum of 2 gives 0. The maximum, 1020, gives 1021 / 4 = 255, so opaque stays
                // opaque.
                want[3] = (alpha + 1) / 4;
                ASSERT_EQ(GetPixel(*half, x, y), want) << x << "," << y;
            }
        }
    }
}

// A uniform picture must keep its value at both levels, 2 x 2 and 1 x 1. For alpha 128 the sum is
// 512 and (512 + 1) / 4 is 128 again. Colour under zero alpha has no weight, so {90, 180, 30, 0}
// comes out as all zeros.
TEST(ImageBufferTest, HalveAlphaWeightedKeepsWhiteAndTransparent) {
    struct Case {
        Pixel in, out;
    } cases[] = {{{0, 0, 0, 0}, {0, 0, 0, 0}},
                 {{255, 255, 255, 255}, {255, 255, 255, 255}},
                 {{90, 180, 30, 0}, {0, 0, 0, 0}},
                 {{255, 0, 0, 128}, {255, 0, 0, 128}}};
    for (const Case& c : cases) {
        ImageBufferPtr src = image::CreateImage(4, 4, kImageFormatGreyAlpha, 0, false);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                SetPixel(*src, x, y, c.in);
            }
        }
        // Repeated halving must not drift: white stays white down to 1 x 1.
        ImageBufferPtr current = std::move(src);
        while (current->width > 1) {
            image::ExtendEdges(*current, 1);
            current = image::Halve(*current);
            ASSERT_TRUE(current);
            EXPECT_EQ(GetPixel(*current, 0, 0), c.out);
        }
    }
}

TEST(ImageBufferTest, CopyRectInsideAndOutside) {
    ImageBufferPtr src = RandomImage(6, 5, kImageFormatRGBA, false, 5);
    ImageBufferPtr dst = image::CreateImage(4, 4, kImageFormatRGBA, 0, true);
    std::memset(dst->Pixels(), 0, dst->stride * dst->allocatedHeight);
    // The arguments are the source corner, the size and then the destination corner. Source (2, 1)
    // lands on (1, 2), hence the x + 1 and y - 1 below, and the rectangle ends exactly at the
    // destination's right and bottom edges.
    ASSERT_TRUE(image::CopyRect(*src, 2, 1, 3, 2, *dst, 1, 2));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
            const Pixel want = inside ? GetPixel(*src, x + 1, y - 1) : Pixel{0, 0, 0, 0};
            EXPECT_EQ(GetPixel(*dst, x, y), want);
        }
    }
    test::MessageCapture log;
    // Each call breaks one bound: source columns 4 to 6 of a width of 6, destination columns 2 to
    // 4 of a width of 4, and a negative source column.
    EXPECT_FALSE(image::CopyRect(*src, 4, 0, 3, 1, *dst, 0, 0));
    EXPECT_FALSE(image::CopyRect(*src, 0, 0, 3, 1, *dst, 2, 0));
    EXPECT_FALSE(image::CopyRect(*src, -1, 0, 1, 1, *dst, 0, 0));
    EXPECT_TRUE(log.ContainsText("image::CopyRect"));
}

}  // namespace image_buffer_test
}  // namespace zavra::render
