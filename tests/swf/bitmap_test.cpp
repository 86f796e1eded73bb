// Bitmap tags and bitmap streams: lossless pixels of every format decoded
// against pixels the test encodes itself from the file format, and JPEG
// data that libjpeg-turbo must decode to the pixels of the JPEG the test
// made, whether the file stores it whole, with stray marker pairs, apart
// from its tables, or with an alpha channel.
#include "JpegCodec.h"
#include "SwfFixture.h"

#include "swf/bitmap/DEFINEBITS.h"
#include "swf/bitmap/DEFINEBITSJPEG.h"
#include "swf/bitmap/DEFINEBITSLOSSLESS.h"
#include "swf/bitmap/ImageData.h"
#include "swf/bitmap/LosslessBitmapStream.h"
#include "swf/stream/BufferedStreamReader.h"
#include "swf/stream/ZStreamReader.h"

#include <gtest/gtest.h>

#include <random>

namespace bitmap_test {

using swftest::BitWriter;
using swftest::Bytes;
using swftest::Concat;
using swftest::RgbImage;
using swftest::TestPicture;
using namespace xvg::swf;

// ---- Lossless ---------------------------------------------------------------

struct Pixel {
    // Eight bits a channel even where the source has five, because expected pixels are compared
    // after widening. a counts only in images with alpha; elsewhere it never reaches the expected
    // bytes.
    uint8_t r, g, b, a;
};

// Source bytes of one pixel as the file format stores them, and the pixel a
// decoder must deliver for it.
struct LosslessFixture {
    // Format 3 puts its colour table first, unpadded, then rows of indexes; the other formats have
    // rows alone. Rows are padded to a multiple of four bytes.
    Bytes data;      // before compression
    Bytes expected;  // R, G, B(, A) rows
    // Stays 0 outside format 3, where no table exists and LosslessTag writes no count.
    int colorCount = 0;
};

// Writes source bytes and expected pixels in the same walk, so the two agree without the decoder
// under test taking part. The generator is seeded by the caller and mt19937 gives the same
// sequence on every platform, so a failing case repeats exactly.
LosslessFixture MakeLossless(int format, bool alpha, int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    auto byte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
    LosslessFixture f;
    std::vector<Pixel> table;
    if (format == 3) {
        // The range 1 to 200 lets an index fit one byte and the count less one fit the single
        // header byte that LosslessTag writes. It also leaves values above 199 free to stand for
        // no entry.
        f.colorCount = 1 + static_cast<int>(random() % 200);
        for (int i = 0; i < f.colorCount; ++i) {
            // Braced initialisers run left to right, so the four draws land in r, g, b, a in a
            // fixed order. Function arguments would not promise that.
            Pixel p{byte(), byte(), byte(), byte()};
            table.push_back(p);
            f.data.insert(f.data.end(), {p.r, p.g, p.b});
            if (alpha) f.data.push_back(p.a);
        }
    }
    const int sourceBytes = format == 3 ? 1 : format == 4 ? (alpha ? 4 : 2) : 4;
    // The outer modulo turns a full 4 back into 0. With one-byte pixels, width 3 gives 4 - 3 = 1
    // byte of padding and width 301 gives 3, while a row of 4 bytes gives 4 % 4 = 0.
    const int padding = (4 - (width * sourceBytes) % 4) % 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Pixel p{};
            if (format == 3) {
                // Indexes stay inside the table here; an index outside it has its own case in
                // StoredValuesBadIndexesAndShortData.
                const uint8_t index = static_cast<uint8_t>(random() % static_cast<uint32_t>(f.colorCount));
                f.data.push_back(index);
                p = table[index];
            } else if (format == 4 && !alpha) {
                // All 16 bits are random, the unused top one included, so a decoder that let it
                // leak into red would miss the expected pixel.
                const uint16_t v = static_cast<uint16_t>(random() & 0xFFFF);
                // Low byte first, unlike the 32-bit pixels below, which are stored as plain bytes
                // in channel order.
                f.data.insert(f.data.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
                // 5-bit channels widen by repeating their top bits: 0 stays 0, 31 becomes 255.
                auto widen = [](uint32_t c) { return static_cast<uint8_t>(c << 3 | c >> 2); };
                // Red sits in bits 10 to 14, green in 5 to 9, blue in 0 to 4. A channel of 17
                // widens to 136 | 4 = 140. The 255 is dropped below, since this branch has no
                // alpha.
                p = {widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31), 255};
            } else {
                // Format 4 with alpha and format 5 share this four-byte layout.
                p = {byte(), byte(), byte(), byte()};
                // The leading byte is alpha when there is one. Otherwise it gets a fresh random
                // value that appears nowhere in the expected pixels, so a decoder that passed it
                // on or lost its place by a byte would fail.
                f.data.insert(f.data.end(), {alpha ? p.a : byte(), p.r, p.g, p.b});
            }
            f.expected.insert(f.expected.end(), {p.r, p.g, p.b});
            if (alpha) f.expected.push_back(p.a);
        }
        // The filler is nonzero so that padding taken for pixels shows. As an index, 0xEE is 238,
        // past the largest table of 200. The last row is padded too.
        for (int i = 0; i < padding; ++i) f.data.push_back(0xEE);
    }
    return f;
}

// Builds the tag around data that is already compressed, which lets a test pass bytes that are no
// zlib stream at all. The character id is fixed at 7, and alpha selects tag code 36 instead of 20.
Bytes LosslessTag(int format, bool alpha, int width, int height, int colorCount, const Bytes& compressed) {
    BitWriter w;
    w.U16(7).U8(static_cast<uint32_t>(format)).U16(static_cast<uint32_t>(width)).U16(static_cast<uint32_t>(height));
    // The count is stored less one, so 1 becomes 0 and 200 becomes 199. Other formats have no such
    // byte, and their pixel data starts one byte earlier.
    if (format == 3) w.U8(static_cast<uint32_t>(colorCount - 1));
    w.Raw(compressed);
    return swftest::Tag(alpha ? 36 : 20, w.Take());
}

struct DecodedLossless {
    // Holds just the bytes the stream delivered, so a decode that stops early shows as a shorter
    // vector rather than as zeros.
    Bytes pixels;
    uint8_t state = 0;
    DEFINEBITSLOSSLESS header;
};

// Walks to the first tag and decodes it as the converter does: a lossless
// stream over the inflated body window, read row by row.
DecodedLossless DecodeFirstLossless(const Bytes& file) {
    swftest::OpenedFile opened(file);
    TagAndBody next = opened.reader.NextTag();
    DecodedLossless out;
    auto* tag = dynamic_cast<DEFINEBITSLOSSLESS*>(next.tag.get());
    // A tag of another class leaves pixels empty, and the comparison with the expected pixels then
    // fails in the caller instead of crashing here.
    if (!tag) return out;
    out.header = *tag;
    // The readers form a chain in which each is handed the address of the one before. They must be
    // declared in this order, so that destruction in reverse never leaves one pointing at a dead
    // source.
    xvg::BufferedStreamReader compressed(next.body.get());
    xvg::ZStreamReader inflated(&compressed);
    LosslessBitmapStream pixels(&inflated, tag->width, tag->height, tag->format, tag->hasAlpha, tag->ColorCount());
    const int32_t rowBytes = tag->width * (tag->hasAlpha ? 4 : 3);
    Bytes row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < tag->height; ++y) {
        // Asking for one row at a time makes the stream keep its position between calls, including
        // the step over the row padding, which a single large read would not test in the same way.
        const int32_t got = pixels.Read(row.data(), rowBytes);
        // Takes just the bytes delivered: after a short read the rest of row still holds the
        // previous row.
        out.pixels.insert(out.pixels.end(), row.begin(), row.begin() + got);
        if (got < rowBytes) break;
    }
    // Read after the last row, since the state tells how the whole decode ended.
    out.state = pixels.GetState();
    return out;
}

TEST(LosslessBitmap, EveryFormatWithAndWithoutAlphaDecodesToItsPixels) {
    struct Case {
        int format;
        bool alpha;
        int width, height;
    };
    // Odd widths exercise every row padding; the large one spans many
    // decoded blocks and inflater blocks.
    const Case cases[] = {
        {3, false, 3, 2}, {3, true, 5, 3},   {3, false, 1, 1},  {3, true, 301, 97},
        {4, false, 3, 2}, {4, false, 7, 5},  {4, true, 3, 3},   {4, false, 255, 90},
        {5, false, 1, 4}, {5, true, 2, 2},   {5, false, 333, 61}, {5, true, 257, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << (c.alpha ? " with" : " without") << " alpha, "
                                        << c.width << "x" << c.height);
        // The seed depends on format and width alone, as in 3 * 1000 + 301 = 3301, so a case keeps
        // its pixels when others are added or reordered.
        const LosslessFixture f = MakeLossless(c.format, c.alpha, c.width, c.height,
                                               static_cast<uint32_t>(c.format * 1000 + c.width));
        const Bytes file = swftest::FileOfTags(LosslessTag(c.format, c.alpha, c.width, c.height, f.colorCount, swftest::Deflate(f.data)));
        const DecodedLossless decoded = DecodeFirstLossless(file);
        EXPECT_EQ(decoded.header.format, c.format);
        EXPECT_EQ(decoded.header.hasAlpha, c.alpha);
        // The version follows from the tag code: 20 gives 1 and 36, the code with alpha, gives 2.
        EXPECT_EQ(decoded.header.version, c.alpha ? 2 : 1);
        EXPECT_EQ(decoded.state, BitmapStream::kComplete);
        EXPECT_EQ(decoded.pixels, f.expected);
    }
}

// Decodes `data` (uncompressed source bytes) straight through the stream.
std::pair<Bytes, uint8_t> DecodeSource(const Bytes& data, int format, bool alpha, int width, int height, int colors) {
    // No inflater in this chain, so the cases can spell out source bytes by hand and cut them at
    // an exact byte.
    xvg::StreamReader source(data.data(), data.size());
    xvg::BufferedStreamReader buffered(&source);
    LosslessBitmapStream pixels(&buffered, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                static_cast<uint8_t>(format), alpha, colors);
    // Sixteen bytes more than the image takes even with four bytes a pixel, so one read asks past
    // the end and the stream must stop by itself at the last pixel.
    Bytes out(static_cast<size_t>(width * height * 4 + 16));
    out.resize(static_cast<size_t>(pixels.Read(out.data(), static_cast<int32_t>(out.size()))));
    return {out, pixels.GetState()};
}

TEST(LosslessBitmap, StoredValuesBadIndexesAndShortData) {
    struct Case {
        const char* name;
        Bytes data;
        int format;
        bool alpha;
        int width, height, colors;
        Bytes expected;
        uint8_t state;
    };
    // The two 15-bit cases work out as follows. Bytes 1F 7C make 0x7C1F: red 31, green 0, blue 31,
    // hence FF 00 FF. Bytes 00 83 make 0x8300: green is 24, which widens to 192 | 6 = 0xC6, and
    // the top bit adds nothing.
    const Case cases[] = {
        {"argbBecomesRgba", {0x80, 0x40, 0x20, 0x10}, 5, true, 1, 1, 0, {0x40, 0x20, 0x10, 0x80}, BitmapStream::kComplete},
        {"reservedByteDropped", {0x80, 0x40, 0x20, 0x10}, 5, false, 1, 1, 0, {0x40, 0x20, 0x10}, BitmapStream::kComplete},
        {"rgb15Magenta", {0x1F, 0x7C, 0, 0}, 4, false, 1, 1, 0, {0xFF, 0x00, 0xFF}, BitmapStream::kComplete},
        {"rgb15TopBitIgnored", {0x00, 0x80 | 0x03, 0, 0}, 4, false, 1, 1, 0, {0x00, 0xC6, 0x00}, BitmapStream::kComplete},
        // Five entries, then indexes 1 and 5: the second is outside.
        {"indexOutsideTable", {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 1, 5, 0, 0}, 3, false, 2, 1, 5,
         {2, 2, 2}, BitmapStream::kBadColorIndex},
        {"tableThenNothing", {9, 9, 9}, 3, false, 1, 1, 1, {}, BitmapStream::kSourceShort},
        {"shortTable", {9, 9}, 3, false, 1, 1, 1, {}, BitmapStream::kSourceShort},
        // Row padding after the last row is never needed.
        {"lastPaddingNotRead", {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 1, 2, 3, 0}, 5, false, 1, 4, 0,
         {2, 3, 0, 5, 6, 0, 8, 9, 0, 2, 3, 0}, BitmapStream::kComplete},
        {"cutInSecondRow", {0, 1, 2, 3, 0, 4, 5}, 5, false, 1, 2, 0, {1, 2, 3}, BitmapStream::kSourceShort},
        {"unknownFormat", {1, 2, 3, 4}, 6, false, 1, 1, 0, {}, BitmapStream::kDecoding},
    };
    for (const Case& c : cases) {
        // Pixels finished before an error are still delivered: the bad index 5 comes after one
        // good pixel, and the cut row after a whole one. An unfinished pixel delivers no bytes.
        const auto [pixels, state] = DecodeSource(c.data, c.format, c.alpha, c.width, c.height, c.colors);
        EXPECT_EQ(pixels, c.expected) << c.name;
        EXPECT_EQ(state, c.state) << c.name;
    }
}

TEST(LosslessBitmap, HeaderFieldsAndDataOffset) {
    // These bytes are not compressed data, and they need not be: ReadLosslessData has to hand back
    // the stored bytes as they are, without inflating them.
    const Bytes data = {1, 2, 3};
    for (int format : {3, 5}) {
        // The count 4 reaches the file for format 3 alone, where it is stored as 3. For format 5
        // LosslessTag ignores it.
        const Bytes file = swftest::FileOfTags(LosslessTag(format, false, 300, 200, 4, data));
        swftest::OpenedFile opened(file);
        TagAndBody next = opened.reader.NextTag();
        auto* tag = dynamic_cast<DEFINEBITSLOSSLESS*>(next.tag.get());
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->characterId, 7);
        EXPECT_EQ(tag->width, 300);
        EXPECT_EQ(tag->height, 200);
        EXPECT_EQ(tag->colorTableSize, format == 3 ? 3 : 0) << format;
        // The fixed fields take 2 + 1 + 2 + 2 = 7 bytes from the start of the tag body; the table
        // count of format 3 adds the eighth.
        EXPECT_EQ(tag->dataOffset, tag->offset + (format == 3 ? 8 : 7)) << format;
        EXPECT_EQ(ReadLosslessData(*tag, *next.body), data) << format;
    }
}

// ---- Image data operations ------------------------------------------------------

TEST(ImageData, ClassifyRemovePairsAndMergeTables) {
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const struct {
        Bytes head;
        uint8_t format;
    } classify[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0}, kImageJpeg}, {{0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xE0}, kImageJpeg},
        {{0xFF, 0xD8}, kImageJpeg},             {{0xFF, 0xD9, 0xFF}, kImageUnknown},
        {png, kImagePng},                       {Bytes(png.begin(), png.end() - 1), kImageUnknown},
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0}, kImageGif}, {{'G', 'I', 'F', '8', '7', 'a', 1, 0}, kImageUnknown},
        {{}, kImageUnknown},                    {Bytes(8, 0), kImageUnknown},
    };
    // A leading FF D9 FF D8 pair still counts as JPEG, but a pair cut to three bytes does not. PNG
    // needs its full eight-byte signature, and GIF is recognised with version 89a but not 87a.
    for (const auto& c : classify) EXPECT_EQ(ClassifyImageData(c.head), c.format) << testing::PrintToString(c.head);

    const struct {
        Bytes in, out;
    } remove[] = {
        {{0xFF, 0xD8, 1, 0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD9, 0xFF, 0xD8, 2, 0xFF, 0xD9}, {0xFF, 0xD8, 1, 2, 0xFF, 0xD9}},
        {{0xFF, 0xD9, 0xFF, 0xD8}, {}},
        {{0xFF, 0xD9, 0xFF}, {0xFF, 0xD9, 0xFF}},
        // Only forward: a pair that a removal brings together behind the
        // scan position stays.
        {{0xFF, 0xD9, 0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8}, {0xFF, 0xD9, 0xFF, 0xD8}},
        {{1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : remove) {
        // A copy, because RemoveEoiSoi edits its argument in place. In the first case two pairs
        // stand back to back and both go, while the closing FF D9 stays, having no FF D8 after it.
        Bytes data = c.in;
        RemoveEoiSoi(data);
        EXPECT_EQ(data, c.out) << testing::PrintToString(c.in);
    }

    // The second stream loses its leading FF D8 and lands before the final FF D9 of the first, so
    // the result ends in two end markers. When the first stream is a bare FF D8, or the second
    // adds nothing after its own, the first comes back unchanged, as the next two checks show.
    EXPECT_EQ(MergeJpegTables({0xFF, 0xD8, 0x71, 0xFF, 0xD9}, {0xFF, 0xD8, 0x11, 0xFF, 0xD9}),
              (Bytes{0xFF, 0xD8, 0x71, 0x11, 0xFF, 0xD9, 0xFF, 0xD9}));
    EXPECT_EQ(MergeJpegTables({0xFF, 0xD8}, {0xFF, 0xD8, 0x11}), (Bytes{0xFF, 0xD8}));
    EXPECT_EQ(MergeJpegTables({0xFF, 0xD8, 0xFF, 0xD9}, {0xFF, 0xD8}), (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
}

// ---- JPEG tags -------------------------------------------------------------------

Bytes JpegTag(uint16_t code, const Bytes& image, const Bytes& alpha = {}, uint16_t deblock = 0) {
    BitWriter w;
    // The header before the image is 2 bytes for code 21, 6 for code 35 and 8 for code 90; the
    // dataOffset checks rely on these sizes.
    w.U16(9);
    // The offset to the alpha data counts from the start of the image, so it equals the image
    // size. Zero means that no alpha follows.
    if (code != 21) w.U32(static_cast<uint32_t>(alpha.empty() ? 0 : image.size()));
    if (code == 90) w.U16(deblock);
    w.Raw(image).Raw(alpha);
    return swftest::Tag(code, w.Take());
}

// Sizes read from image headers without decoding, for every format; data
// without a usable header gives none.
TEST(ImageData, SizesComeFromTheImageHeaders) {
    // Width and height differ, so swapped values show, and neither is a multiple of the 8-pixel
    // JPEG block, so a size rounded up to blocks shows too.
    const Bytes jpeg = swftest::EncodeJpeg(TestPicture(37, 23));
    // PNG sizes are big-endian: 00 00 01 2C is 300. The data ends right after the height, so these
    // 24 bytes must be enough, and the 20-byte cut below loses the height.
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1, 0x2C, 0, 0, 0, 2};
    // GIF sizes are little-endian 16-bit values: 80 02 is 0x0280 = 640 and E0 01 is 0x01E0 = 480.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x80, 0x02, 0xE0, 0x01};
    struct Case {
        const char* name;
        Bytes data;
        bool found;
        int32_t width, height;
    };
    // The zero length in the last case is less than the two bytes a JPEG length field counts for
    // itself. A walk over the segments must give up there and not go on to the FF C0 behind it.
    const Case cases[] = {
        {"jpeg", jpeg, true, 37, 23},
        {"jpegAfterAPair", Concat({{0xFF, 0xD9, 0xFF, 0xD8}, jpeg}), true, 37, 23},
        {"png", png, true, 300, 2},
        {"gif", gif, true, 640, 480},
        {"jpegCutBeforeItsFrame", Bytes(jpeg.begin(), jpeg.begin() + 20), false, 0, 0},
        {"pngCut", Bytes(png.begin(), png.begin() + 20), false, 0, 0},
        {"unknown", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false, 0, 0},
        {"jpegWithAZeroLength", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0xFF, 0xC0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a size found earlier cannot carry over into one that must
        // find none.
        int32_t width = 0, height = 0;
        EXPECT_EQ(ReadImageSize(c.data, width, height), c.found) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

// Whether JPEG data carries its own tables, as DefineBits data read with
// empty file tables must to be drawn: for whole pictures the answer is
// libjpeg's, whether it decodes the data alone; data that is no JPEG, or
// ends before its tables, has none.
TEST(ImageData, JpegDataHoldsItsTablesWhenLibjpegDecodesItAlone) {
    const Bytes jpeg = swftest::EncodeJpeg(TestPicture(37, 23));
    Bytes tables, image;
    swftest::SplitJpegTables(jpeg, tables, image);
    Bytes joined = Concat({tables, image});
    // Takes out the end and start markers where the two streams meet, leaving one stream that
    // holds tables and image together.
    RemoveEoiSoi(joined);
    // Some writers put a marker pair first; the DefineBits reader takes
    // such pairs out before anything decodes the data.
    Bytes pairFirst = Concat({{0xFF, 0xD9, 0xFF, 0xD8}, jpeg, {0xFF, 0xD9, 0xFF, 0xD8}});
    RemoveEoiSoi(pairFirst);
    const struct {
        const char* name;
        Bytes data;
    } pictures[] = {
        {"whole", jpeg},
        {"pairsTakenOut", pairFirst},
        {"imageWithoutTables", image},
        {"tablesJoinedToTheImage", joined},
    };
    for (const auto& c : pictures) {
        EXPECT_EQ(HoldsJpegTables(c.data), swftest::DecodeJpeg(c.data).has_value()) << c.name;
    }
    // These two fix the answers themselves. The loop above compares two functions, and would also
    // pass if both said no to everything.
    EXPECT_TRUE(HoldsJpegTables(jpeg));
    EXPECT_FALSE(HoldsJpegTables(image));
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const Bytes none[] = {{}, png, Bytes(jpeg.begin(), jpeg.begin() + 4), {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0xFF, 0xDB}};
    // The data has no names here, so the size tells the cases apart: 0, 16, 4 and 8 bytes.
    for (const Bytes& data : none) EXPECT_FALSE(HoldsJpegTables(data)) << data.size();
}

TEST(JpegTags, ImageDataDecodesInLibjpeg) {
    const Bytes jpeg = swftest::EncodeJpeg(TestPicture(37, 23));
    // Results are compared as decoded pixels, not as bytes, because joining tables and image need
    // not give back the bytes of the original file.
    const auto reference = swftest::DecodeJpeg(jpeg);
    ASSERT_TRUE(reference);
    Bytes tables, image;
    swftest::SplitJpegTables(jpeg, tables, image);
    // A guard on the fixture: if the image decoded without its tables, the cases that join the two
    // would prove nothing.
    ASSERT_FALSE(swftest::DecodeJpeg(image)) << "the image stream alone must need the tables";

    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"whole", jpeg},
        {"leadingPairBeforeJpeg", Concat({{0xFF, 0xD9, 0xFF, 0xD8}, jpeg})},
        // Tables and image as two streams one after the other.
        {"tablesThenImage", Concat({tables, image})},
    };
    for (const Case& c : cases) {
        swftest::OpenedFile opened(swftest::FileOfTags(JpegTag(21, c.data)));
        TagAndBody next = opened.reader.NextTag();
        auto* tag = dynamic_cast<DEFINEBITSJPEG*>(next.tag.get());
        ASSERT_NE(tag, nullptr) << c.name;
        EXPECT_EQ(tag->version, 2);
        EXPECT_EQ(tag->format, kImageJpeg) << c.name;
        const Bytes data = ReadImageData(*tag, *next.body);
        // With tables and image one after the other, a pair left at the joint would put an end
        // marker in front of the picture.
        const uint8_t endThenStart[] = {0xFF, 0xD9, 0xFF, 0xD8};
        EXPECT_EQ(std::search(data.begin(), data.end(), std::begin(endThenStart), std::end(endThenStart)), data.end());
        EXPECT_EQ(swftest::DecodeJpeg(data), reference) << c.name;
    }

    // DefineBits: the image apart from the tables of a JPEGTables tag.
    swftest::OpenedFile opened(swftest::FileOfTags(Concat({swftest::Tag(8, tables), JpegTag(21, {}), swftest::Tag(6, Concat({{9, 0}, image}))})));
    TagAndBody tablesTag = opened.reader.NextTag();
    auto* jt = dynamic_cast<JPEGTABLES*>(tablesTag.tag.get());
    ASSERT_NE(jt, nullptr);
    // The tables are copied out while their tag and body are still at hand; the image tag that
    // needs them comes two tags later.
    const Bytes tableBytes = ReadTagBytes(*jt, *tablesTag.body, jt->dataOffset);
    EXPECT_EQ(tableBytes, tables);
    tablesTag = {};
    // Steps over the JPEG tag with an empty image, which shows that the tables need not directly
    // precede the picture that uses them.
    opened.reader.NextTag();
    TagAndBody bitsTag = opened.reader.NextTag();
    auto* bits = dynamic_cast<DEFINEBITS*>(bitsTag.tag.get());
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->characterId, 9);
    // This tag has the character id and nothing else before its image, hence two bytes.
    EXPECT_EQ(bits->dataOffset, bits->offset + 2);
    EXPECT_EQ(swftest::DecodeJpeg(ReadJPEGData(*bits, *bitsTag.body, tableBytes)), reference);
}

TEST(JpegTags, AlphaChannelIsKeptOrItsLossShows) {
    const RgbImage picture = TestPicture(20, 10);
    const Bytes jpeg = swftest::EncodeJpeg(picture);
    // One value per pixel of the 20x10 picture. The count read back later is taken from the
    // decoded JPEG, so the two must agree.
    Bytes alpha(200);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i * 13);
    const Bytes compressed = swftest::Deflate(alpha);
    struct Case {
        const char* name;
        uint16_t code;
        Bytes alphaData;
        size_t alphaSize;
    };
    // An alphaSize of 0 stands for any short result. In alphaCorrupt, 78 9C is a valid zlib
    // header, but the FF after it opens a block of the reserved type 3, so inflating fails at the
    // first block.
    const Case cases[] = {
        {"jpeg3", 35, compressed, 200},
        {"jpeg4", 90, compressed, 200},
        {"alphaCut", 35, Bytes(compressed.begin(), compressed.begin() + 12), 0},
        {"alphaCorrupt", 35, Concat({{0x78, 0x9C, 0xFF, 0xFF}, compressed}), 0},
    };
    for (const Case& c : cases) {
        // The deblock value is passed for both codes, but JpegTag writes it for code 90 alone, so
        // code 35 must report 0.
        swftest::OpenedFile opened(swftest::FileOfTags(JpegTag(c.code, jpeg, c.alphaData, 0x0180)));
        TagAndBody next = opened.reader.NextTag();
        auto* tag = dynamic_cast<DEFINEBITSJPEG*>(next.tag.get());
        ASSERT_NE(tag, nullptr) << c.name;
        EXPECT_EQ(tag->version, c.code == 35 ? 3 : 4) << c.name;
        EXPECT_EQ(tag->alphaDataOffset, jpeg.size()) << c.name;
        EXPECT_EQ(tag->deblockParam, c.code == 90 ? 0x0180 : 0) << c.name;
        EXPECT_EQ(tag->dataOffset, tag->offset + (c.code == 90 ? 8 : 6)) << c.name;
        EXPECT_TRUE(HasAlphaData(*tag)) << c.name;
        const Bytes image = ReadImageData(*tag, *next.body);
        // The image has to end where the alpha data begins, even though both lie in the same tag
        // body.
        EXPECT_EQ(image.size(), jpeg.size()) << c.name;
        const auto decoded = swftest::DecodeJpeg(image);
        ASSERT_TRUE(decoded) << c.name;
        const Bytes values = ReadAlphaData(*tag, *next.body, decoded->width * decoded->height);
        // Either the whole channel or a short result the converter reports.
        if (c.alphaSize == alpha.size())
            EXPECT_EQ(values, alpha) << c.name;
        else
            EXPECT_LT(values.size(), alpha.size()) << c.name;
    }
}

TEST(JpegTags, FormatsAndShortBodies) {
    // The marker pair at the end is there to be kept: pairs are taken out of JPEG data, and the
    // same bytes in a PNG or GIF are ordinary content.
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0xFF, 0xD9, 0xFF, 0xD8};
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0xFF, 0xD9, 0xFF, 0xD8};
    struct Case {
        const char* name;
        Bytes tag;
        uint8_t format;
        Bytes image;
    };
    // In idOnly the body ends after the id, yet the image comes back as eight zero bytes, the size
    // of the head. The offset in alphaOffsetPastTag is little-endian, 0x10000000.
    const Case cases[] = {
        {"pngUnchanged", JpegTag(21, png), kImagePng, png},
        {"gif89a", JpegTag(21, gif), kImageGif, gif},
        {"idOnly", swftest::Tag(21, {1, 0}), kImageUnknown, Bytes(8, 0)},
        // alphaDataOffset below 8: the head alone.
        {"tinyAlphaOffset", swftest::Tag(35, Concat({{1, 0, 4, 0, 0, 0}, png})), kImagePng, Bytes(png.begin(), png.begin() + 8)},
        // An alpha offset far past the tag: only what the tag holds.
        {"alphaOffsetPastTag", swftest::Tag(35, Concat({{1, 0, 0, 0, 0, 0x10}, gif})), kImageGif, gif},
    };
    for (const Case& c : cases) {
        swftest::OpenedFile opened(swftest::FileOfTags(c.tag));
        TagAndBody next = opened.reader.NextTag();
        auto* tag = dynamic_cast<DEFINEBITSJPEG*>(next.tag.get());
        ASSERT_NE(tag, nullptr) << c.name;
        EXPECT_EQ(tag->format, c.format) << c.name;
        // Holds for the two code 35 cases as well: a nonzero alpha offset is not enough when it is
        // below 8 or points past the tag.
        EXPECT_FALSE(HasAlphaData(*tag)) << c.name;
        EXPECT_EQ(ReadImageData(*tag, *next.body), c.image) << c.name;
    }

    swftest::OpenedFile opened(swftest::FileOfTags(swftest::Tag(8, {1, 2, 3})));
    TagAndBody next = opened.reader.NextTag();
    // A start beyond the end of the tag must give no bytes, rather than a length that wraps around
    // below zero.
    EXPECT_TRUE(ReadTagBytes(*next.tag, *next.body, next.tag->End() + 5).empty());
}

}  // namespace bitmap_test
