/*
 * Feeds hand-built TGA files to the loader and checks which headers it accepts, which layouts it
 * refuses by name, how stored pixels become four-byte RGBA rows, and what the writer produces.
 * Most tests start from a default header, change a few fields, turn it into bytes, append a body
 * and pass the whole to TGAReadImage. Refusals are checked through both the empty result and the
 * captured log message. The last test goes the other way, from pixels to a file, which is then
 * read back by the loader and by Pillow.
 */
#include "render/image/TGALoader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "ImageTestSupport.h"
#include "tests/foundation/MessageCapture.h"

namespace zavra::render {
namespace tga_loader_test {

// The defaults describe an uncompressed 2 x 2 true-colour picture of 24 bits without a colour map,
// so a test sets just the fields that matter to it.
struct Header {
    uint8_t idLength = 0, colorMapType = 0, imageType = 2;
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t mapEntrySize = 0;
    uint16_t xOrigin = 0, yOrigin = 0, width = 2, height = 2;
    uint8_t depth = 24, descriptor = 0;

    // Builds the 18 header bytes field by field, since the struct's own memory holds padding. The
    // push order is the file's field order and must stay so.
    std::vector<uint8_t> Bytes() const {
        // Low byte first: a width of 600 (0x0258) becomes 58 02.
        auto u16 = [](uint16_t v) { return std::array<uint8_t, 2>{uint8_t(v & 0xFF), uint8_t(v >> 8)}; };
        std::vector<uint8_t> b = {idLength, colorMapType, imageType};
        for (uint16_t v : {mapFirst, mapLength}) {
            auto p = u16(v);
            b.insert(b.end(), p.begin(), p.end());
        }
        b.push_back(mapEntrySize);
        for (uint16_t v : {xOrigin, yOrigin, width, height}) {
            auto p = u16(v);
            b.insert(b.end(), p.begin(), p.end());
        }
        b.push_back(depth);
        b.push_back(descriptor);
        return b;
    }
};

// Takes the first part by value, so the caller's vector stays unchanged and calls can be nested.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TGALoaderTest, HeaderValidity) {
    struct Case {
        const char* name;
        Header header;
        bool valid;
    };
    std::vector<Case> cases;
    cases.push_back({"plain true colour", Header{}, true});
    Header h;
    h.colorMapType = 1;
    cases.push_back({"true colour with a map", h, false});
    h = Header{};
    h.imageType = 4;
    cases.push_back({"unknown type", h, false});
    h = Header{};
    h.depth = 12;
    cases.push_back({"depth 12", h, false});
    h = Header{};
    h.descriptor = 64;
    cases.push_back({"reserved descriptor bits", h, false});
    h = Header{};
    // 65000 + 600 is 65600, which would wrap to 64 in 16 bits, so the sum has to be checked in a
    // wider type.
    h.xOrigin = 65000;
    h.width = 600;
    cases.push_back({"origin plus width past 65535", h, false});
    h = Header{};
    h.imageType = 1;
    h.colorMapType = 1;
    h.mapLength = 4;
    h.mapEntrySize = 24;
    h.depth = 8;
    cases.push_back({"colour mapped", h, true});
    // The header is deliberately not reset here: it is still the valid colour-mapped one, and the
    // entry size is the single difference.
    h.mapEntrySize = 0;
    cases.push_back({"colour mapped without entry size", h, false});
    h = Header{};
    // Run-length grey without a colour map, so a map entry size contradicts the rest of the
    // header.
    h.imageType = 11;
    h.depth = 8;
    h.mapEntrySize = 24;
    cases.push_back({"grey with an entry size", h, false});
    h = Header{};
    h.width = 0;
    cases.push_back({"zero width (a valid header)", h, true});

    zavra::test::TestFolder folder;
    TGALoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zavra::test::WriteFileBytes(folder / "h.tga", c.header.Bytes());
        std::unique_ptr<File> file = zavra::test::OpenFile(folder / "h.tga");
        EXPECT_EQ(loader.CanLoad(*file), c.valid);
        // The check must leave the read position at the start, so that a later read still sees the
        // header.
        EXPECT_EQ(file->Tell(), 0);
        zavra::test::MessageCapture log;
        const std::vector<uint8_t> bytes = c.header.Bytes();
        // The data ends right after the header, so even the valid cases give no picture; the
        // message is tied to the invalid ones alone.
        EXPECT_FALSE(TGAReadImage(bytes.data(), static_cast<int32_t>(bytes.size()), false));
        if (!c.valid) {
            EXPECT_TRUE(log.Contains("TGAReadImage: not a valid TGA file", kLogError));
        }
    }
    // One byte less than a header.
    const std::vector<uint8_t> short17(17, 0);
    zavra::test::MessageCapture log;
    EXPECT_FALSE(TGAReadImage(short17.data(), 17, false));
    EXPECT_TRUE(log.Contains("TGAReadImage: not a valid TGA file", kLogError));
}

TEST(TGALoaderTest, UnsupportedLayoutsAreNamed) {
    struct Case {
        const char* name;
        Header header;
        const char* message;
    };
    Header map16;
    map16.imageType = 1;
    map16.colorMapType = 1;
    map16.mapLength = 2;
    map16.mapEntrySize = 16;
    map16.depth = 8;
    Header mapDepth16 = map16;
    // Back to a 24-bit entry size, so that the index depth is what gets refused and not the map
    // entries.
    mapDepth16.mapEntrySize = 24;
    mapDepth16.depth = 16;
    Header grey16;
    grey16.imageType = 3;
    grey16.depth = 16;
    const Case cases[] = {
        {"16-bit map entries", map16, "TGAReadImage: colormap entry size 16 not supported"},
        {"16-bit indices", mapDepth16, "TGAReadImage: only 8-bit color-mapped images supported"},
        {"16-bit grey", grey16, "TGAReadImage: only 8-bit grayscale images supported"},
    };
    for (const Case& c : cases) {
        zavra::test::MessageCapture log;
        // 64 bytes are more than any of these bodies needs (at most 6 of map and 8 of indices), so
        // a refusal can't come from truncated data.
        const std::vector<uint8_t> bytes = Concat(c.header.Bytes(), std::vector<uint8_t>(64, 0));
        EXPECT_FALSE(TGAReadImage(bytes.data(), static_cast<int32_t>(bytes.size()), false)) << c.name;
        EXPECT_TRUE(log.Contains(c.message, kLogError)) << c.name;
    }
}

TEST(TGALoaderTest, PixelConversions) {
    struct Case {
        const char* name;
        Header header;
        std::vector<uint8_t> body;  // map and pixels, bottom row first
        std::array<int, 4> topLeft;
        int format;
    };
    // 16-bit pixels are stored low byte first with five bits per channel: 00 7C is 0x7C00, red 31,
    // and 31 * 8 gives 248. The top bit does not reach the alpha, which is 255 whether it is set
    // or clear.
    Header depth16;
    depth16.depth = 16;
    depth16.width = depth16.height = 1;
    Header alpha0;
    alpha0.depth = 32;
    alpha0.width = alpha0.height = 1;
    // The low four descriptor bits count the alpha bits. The pixel result is the same with 0 and
    // 8, the fourth byte being kept, but the reported format differs.
    Header alpha8 = alpha0;
    alpha8.descriptor = 8;
    Header greyAlpha;
    greyAlpha.imageType = 3;
    greyAlpha.depth = 8;
    greyAlpha.descriptor = 8;
    greyAlpha.width = greyAlpha.height = 1;
    Header mapped;
    mapped.imageType = 1;
    mapped.colorMapType = 1;
    // With index 1 the second entry, 40 50 60 in blue, green, red order, is expected; subtracting
    // the first index would pick 10 20 30 instead.
    mapped.mapFirst = 1;  // not subtracted from the indices
    mapped.mapLength = 2;
    mapped.mapEntrySize = 24;
    mapped.depth = 8;
    mapped.width = mapped.height = 1;
    const Case cases[] = {
        {"16-bit white", depth16, {0xFF, 0xFF}, {248, 248, 248, 255}, 3},
        {"16-bit red", depth16, {0x00, 0x7C}, {248, 0, 0, 255}, 3},
        {"16-bit green", depth16, {0xE0, 0x03}, {0, 248, 0, 255}, 3},
        {"32-bit, alpha bits 0 keep the alpha", alpha0, {1, 2, 3, 4}, {3, 2, 1, 4}, 3},
        {"32-bit, alpha bits 8", alpha8, {1, 2, 3, 4}, {3, 2, 1, 4}, 4},
        {"grey with alpha bits", greyAlpha, {77}, {77, 77, 77, 255}, 2},
        {"map index counts from the map start", mapped, {10, 20, 30, 40, 50, 60, 1}, {60, 50, 40, 255}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Concat(c.header.Bytes(), c.body);
        ImageBufferPtr image = TGAReadImage(bytes.data(), static_cast<int32_t>(bytes.size()), false);
        ASSERT_TRUE(image);
        const uint8_t* p = image->Row(0);
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), c.topLeft);
        EXPECT_EQ(image->format, c.format);
        EXPECT_EQ(image->kind, kImageKindTGA);
    }
}

TEST(TGALoaderTest, BadColourMapIndexFails) {
    Header h;
    h.imageType = 9;  // run-length, so the bad index sits in a repeated packet
    h.colorMapType = 1;
    h.mapLength = 2;
    h.mapEntrySize = 32;
    h.depth = 8;
    // Exactly two entries of four bytes, so the map itself is complete and the index is the sole
    // error.
    const std::vector<uint8_t> map(8, 200);
    // 2 is the first index past the table, 255 the largest a byte can hold.
    for (uint8_t index : {uint8_t{2}, uint8_t{255}}) {
        // 0x83 has the run bit set and a count of 3 + 1, so one packet covers all four pixels with
        // the bad index.
        const std::vector<uint8_t> bytes = Concat(Concat(h.Bytes(), map), {0x83, index});
        zavra::test::MessageCapture log;
        EXPECT_FALSE(TGAReadImage(bytes.data(), static_cast<int32_t>(bytes.size()), false));
        EXPECT_TRUE(log.Contains("TGAReadImage: colour-map index past the table of 2 entries", kLogError));
    }
    // A map cut short by the end of the file.
    const std::vector<uint8_t> shortMap = Concat(h.Bytes(), {1, 2, 3});
    zavra::test::MessageCapture log;
    EXPECT_FALSE(TGAReadImage(shortMap.data(), static_cast<int32_t>(shortMap.size()), false));
    EXPECT_TRUE(log.ContainsText("TGAReadImage: file is truncated before the pixel data"));
}

TEST(TGALoaderTest, RunPacketsPastTheLastRowAreIgnored) {
    Header h;
    h.imageType = 10;
    h.depth = 24;
    h.width = 2;
    h.height = 2;
    // One run of 128 pixels for a 4-pixel picture.
    const std::vector<uint8_t> bytes = Concat(h.Bytes(), {0xFF, 9, 8, 7});
    // The first four pixels of the run fill the picture and the other 124 are dropped without
    // failing the read. Bytes 9 8 7 are blue, green, red, hence 7 8 9 below.
    ImageBufferPtr image = TGAReadImage(bytes.data(), static_cast<int32_t>(bytes.size()), false);
    ASSERT_TRUE(image);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            const uint8_t* p = image->Row(y) + 4 * x;
            EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{7, 8, 9, 255}));
        }
    }
}

TEST(TGALoaderTest, WriteAndReadBack) {
    const uint8_t pixels[2][4][4] = {
        {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {99, 99, 99, 99}},
        {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {77, 77, 77, 77}},
    };
    zavra::test::TestFolder folder;
    const Path target(PathRoot::None, folder / "out/x.tga");
    // A 3 x 2 picture out of rows 16 bytes apart (the fourth pixel is margin).
    ASSERT_TRUE(TGA::WriteImage(target, 3, 2, 16, pixels));
    const std::vector<uint8_t> written = zavra::test::ReadFileBytes(folder / "out/x.tga");
    // 18 header bytes plus 3 * 2 pixels of 4 bytes; margin bytes in the output would make it
    // longer.
    ASSERT_EQ(written.size(), 42u);
    EXPECT_EQ(written[2], 2);
    EXPECT_EQ(written[16], 32);
    // 0x20 marks the top row as stored first, and the low bits give 8 alpha bits.
    EXPECT_EQ(written[17], 0x28);
    ImageBufferPtr back = TGAReadImage(written.data(), 42, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format, kImageFormatRGBA);
    for (int y = 0; y < 2; ++y) {
        // 12 bytes are the three real pixels of a row. The transparent one must keep its blue, as
        // the comparison covers colour at alpha 0 too.
        EXPECT_EQ(std::memcmp(back->Row(y), pixels[y], 12), 0);
    }
    const zavra::test::OutsideDecode pillow = zavra::test::PillowDecode(folder / "out/x.tga", folder.Path());
    ASSERT_TRUE(pillow.ok);
    EXPECT_EQ(pillow.width, 3);
    EXPECT_EQ(pillow.mode, "RGBA");
    EXPECT_EQ(zavra::test::MaxDifference(*back, pillow.rgba), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "out/x.tga.part0"));
}

}  // namespace tga_loader_test
}  // namespace zavra::render
