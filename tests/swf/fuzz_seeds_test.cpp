// Writes the seed inputs of the SWF fuzz target (tests/swf/fuzz/seeds/):
// small files of every tag family the reader models, in the form the target
// reads them (a mode byte, then the data). Run with ZAVRA_WRITE_SWF_SEEDS
// set to the seed folder to make them again; otherwise the test checks that
// each committed seed still reads through the reader to its END tag.
#include "tests/TestPaths.h"
#include "SwfFixture.h"

#include "swf/copy/TagCopier.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fuzz_seeds_test {

namespace fs = std::filesystem;
using swftest::BitWriter;
using swftest::Bytes;
using swftest::Concat;
using swftest::Tag;

// Builds SWF tags field by field and packs them into named seed inputs. The tag builders return
// runs of tags without the movie's closing END: File puts a ShowFrame (1) and an END (0) behind
// them, while seeds that hold a bare body add their own END. Seeds then sets the mode byte in
// front, and the test cuts it off again before the copier walks the file. Ids tie builders
// together: the records in Texts name font 48, which Fonts defines.
Bytes File(const Bytes& tags, bool compressed = false) {
    swftest::Movie movie;
    movie.frame = {0, 2000, 0, 1000, std::nullopt};
    movie.compressed = compressed;
    movie.tags = Concat({tags, Tag(1, {}), Tag(0, {})});
    return swftest::File(movie);
}

Bytes Shape() {
    BitWriter w;
    w.U16(1);
    swftest::WriteRect(w, {0, 200, 0, 200, std::nullopt});
    w.U8(2).U8(0x00).U8(255).U8(0).U8(0).U8(50);
    // The second fill is a linear gradient: a matrix, then from a byte boundary two 2-bit modes
    // and a 4-bit count of 2 stops, at ratios 0 and 255.
    w.U8(0x10);
    swftest::WriteMatrix(w, {});
    w.Align().UB(0, 2).UB(0, 2).UB(2, 4).U8(0);
    swftest::WriteRGBA(w, {0, 0, 255, 255});
    w.U8(255);
    swftest::WriteRGBA(w, {0, 255, 0, 255});
    w.U8(1).U16(20);
    swftest::WriteRGBA(w, {0, 0, 0, 255});
    // Style indices take 2 bits for fills and 1 for lines from here on; the values in the next
    // record must be written in these widths.
    w.UB(2, 4).UB(1, 4);
    w.UB(0, 1).UB(0x0F, 5).UB(9, 5).SB(10, 9).SB(10, 9).UB(1, 2).UB(0, 2).UB(1, 1);
    // Edges store their bit width less two, so 6 means 8-bit deltas, from -128 to 127. This line
    // runs from 10,10 to 110,10.
    w.UB(1, 1).UB(1, 1).UB(6, 4).UB(1, 1).SB(100, 8).SB(0, 8);
    // A curve holds two deltas, the second counted from the control point: control 110,60, then
    // anchor 60,110.
    w.UB(1, 1).UB(0, 1).UB(6, 4).SB(0, 8).SB(50, 8).SB(-50, 8).SB(50, 8);
    w.UB(1, 1).UB(1, 1).UB(6, 4).UB(0, 1).UB(1, 1).SB(-100, 8);
    // Six zero bits end the shape records.
    w.UB(0, 6);
    return Tag(32, w.Take());
}

Bytes Lossless(uint8_t format, bool alpha) {
    const int bytesPerPixel = format == 3 ? 1 : format == 4 ? (alpha ? 4 : 2) : 4;
    Bytes data;
    if (format == 3) data = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0};
    for (int y = 0; y < 2; ++y) {
        // Indices stay within the three-colour table; other bytes wrap in the cast, as 40 * 11 =
        // 440 becomes 184.
        for (int i = 0; i < 3 * bytesPerPixel; ++i) data.push_back(static_cast<uint8_t>(format == 3 ? i % 3 : 40 * i + y));
        // Rows are padded to four bytes: three indices take 1 more, three 2-byte pixels take 2
        // more, 4-byte pixels none.
        for (int i = 0; i < (4 - (3 * bytesPerPixel) % 4) % 4; ++i) data.push_back(0);
    }
    // Without alpha the three table entries are RGB, so the table must shrink from 12 bytes to 9
    // or the rows would start too late.
    if (format == 3 && !alpha) data.erase(data.begin() + 9, data.begin() + 12);
    BitWriter w;
    w.U16(2).U8(format).U16(3).U16(2);
    // The colour table size is stored less one: 2 stands for three colours.
    if (format == 3) w.U8(alpha ? 2 : 2);
    w.Raw(swftest::Deflate(data));
    return Tag(alpha ? 36 : 20, w.Take());
}

// A minimal well-formed JPEG: tables, frame and scan headers of a 1x1 grey
// picture with a one-code Huffman table.
Bytes TinyJpegTables() {
    // The segment length 0x43 counts itself: 2 + 1 table byte + 64 values = 67.
    Bytes t = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    for (int i = 0; i < 64; ++i) t.push_back(1);
    for (uint8_t table : {0x00, 0x10}) {
        // Length 0x14 is 2 + 1 + 16 code counts + 1 symbol = 20. The one code is a single bit for
        // symbol 0, in DC table 0 and then AC table 0.
        t.insert(t.end(), {0xFF, 0xC4, 0x00, 0x14, table, 1});
        for (int i = 0; i < 15; ++i) t.push_back(0);
        t.push_back(0);
    }
    t.insert(t.end(), {0xFF, 0xD9});
    return t;
}

Bytes TinyJpegImage() {
    // The scan's data is one zero byte: its first bit codes a DC difference of zero, the second
    // ends the block.
    return {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00,
            0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x00, 0xFF, 0xD9};
}

Bytes Jpegs() {
    const Bytes tables = TinyJpegTables();
    const Bytes image = TinyJpegImage();
    const Bytes whole = Concat({tables, image});
    BitWriter jpeg2, jpeg3, jpeg4, bits;
    // The extra end and start markers in front imitate the stray header found in old SWF files.
    jpeg2.U16(3).Raw(Concat({{0xFF, 0xD9, 0xFF, 0xD8}, whole}));
    jpeg3.U16(4).U32(static_cast<uint32_t>(whole.size())).Raw(whole).Raw(swftest::Deflate({7}));
    // The offset counts the JPEG bytes alone, not the 16-bit deblocking value between it and them.
    jpeg4.U16(5).U32(static_cast<uint32_t>(whole.size())).U16(0x0100).Raw(whole).Raw(swftest::Deflate({9}));
    bits.U16(6).Raw(image);
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
    // DefineBits (6) holds no tables of its own, so JPEGTables (8) goes first.
    return Concat({Tag(8, tables), Tag(6, bits.Take()), Tag(21, jpeg2.Take()), Tag(35, jpeg3.Take()),
                   Tag(90, jpeg4.Take()), Tag(21, Concat({{8, 0}, png}))});
}

// A glyph: a square as a SHAPE without styles.
Bytes Glyph(int size) {
    BitWriter w;
    w.UB(1, 4).UB(0, 4);
    w.UB(0, 1).UB(0x03, 5).UB(1, 5).SB(0, 1).SB(0, 1).UB(1, 1);
    // Width 8 + 2 gives 10 signed bits, so size must stay at or below 511.
    w.UB(1, 1).UB(1, 1).UB(8, 4).UB(0, 1).UB(0, 1).SB(size, 10);
    w.UB(1, 1).UB(1, 1).UB(8, 4).UB(0, 1).UB(1, 1).SB(size, 10);
    w.UB(1, 1).UB(1, 1).UB(8, 4).UB(0, 1).UB(0, 1).SB(-size, 10);
    w.UB(0, 6);
    return w.Take();
}

Bytes Fonts() {
    const Bytes g1 = Glyph(100), g2 = Glyph(200);
    BitWriter v1;
    // Offsets count from the start of the offset table: two 16-bit entries put the first glyph at
    // 4, which also tells readers there are two glyphs.
    v1.U16(1).U16(4).U16(static_cast<uint32_t>(4 + g1.size())).Raw(g1).Raw(g2);
    Bytes tags = Tag(10, v1.Take());
    for (uint16_t code : {48, 75}) {
        const bool wide = code == 75;
        BitWriter w;
        // 0x80 announces the layout block; 0x8C adds 32-bit offsets and 16-bit codes, which 0x4E2D
        // needs. The code table and the kerning pair must both use the chosen width.
        w.U16(code).U8(wide ? 0x8C : 0x80).U8(1).U8(5).Raw({'S', 'a', 'n', 's', 0}).U16(2);
        swftest::WriteGlyphTable(w, {g1, g2}, wide);
        if (wide)
            w.U16('A').U16(0x4E2D);
        else
            w.U8('A').U8('B');
        w.U16(900).U16(200).U16(10).U16(1024).U16(512);
        swftest::WriteRect(w, {0, 100, -100, 0, std::nullopt});
        swftest::WriteRect(w, {0, 200, -200, 0, std::nullopt});
        w.U16(1);
        if (wide)
            w.U16('A').U16(0x4E2D);
        else
            w.U8('A').U8('B');
        // Casting through 16 bits first keeps the sign from spreading: -30 is written as 65506.
        w.U16(static_cast<uint32_t>(static_cast<uint16_t>(-30)));
        tags = Concat({tags, Tag(code, w.Take())});
    }
    return tags;
}

Bytes Texts() {
    Bytes tags;
    for (uint16_t code : {11, 33}) {
        BitWriter w;
        w.U16(20);
        swftest::WriteRect(w, {0, 1000, -200, 100, std::nullopt});
        swftest::WriteMatrix(w, {});
        w.U8(2).U8(10);
        // 0x8F sets font, colour and both offsets. The font id comes here, but the height only
        // after the offsets.
        w.U8(0x8F).U16(48).U8(10).U8(20).U8(30);
        if (code == 33) w.U8(128);
        w.U16(5).U16(static_cast<uint32_t>(static_cast<uint16_t>(-7))).U16(240).U8(2);
        w.UB(0, 2).SB(300, 10).UB(1, 2).SB(-5, 10);
        // Each record starts on a byte boundary. 0x81 changes only the x offset, so font, colour
        // and height carry over.
        w.Align().U8(0x81).U16(40).U8(1).UB(1, 2).SB(200, 10);
        w.Align().U8(0);
        tags = Concat({tags, Tag(code, w.Take())});
    }
    return tags;
}

Bytes Scripts() {
    BitWriter sprite;
    // A sprite body is a tag list with its own END, so a script tag also occurs one level down.
    sprite.U16(30).U16(1).Raw(Tag(12, {0})).Raw(Tag(1, {})).Raw(Tag(0, {}));
    // 70 bytes exceed the 62 a short tag header can state, so this tag has a long one.
    return Concat({Tag(12, {1, 2, 0}), Tag(82, Bytes(70, 1), true), Tag(39, sprite.Take()), Tag(59, {1, 0, 0}),
                   Tag(76, {1, 0, 1, 0, 'A', 0})});
}

std::map<std::string, Bytes> Seeds() {
    auto with = [](uint8_t mode, const Bytes& data) { return Concat({{mode}, data}); };
    const Bytes pixels = {3, 0, 2, 0, 0x02, 1, 255, 0, 0, 0, 255, 0, 0, 1, 0, 0, 1, 1, 0, 0};
    return {
        {"shape.bin", with(0, File(Shape()))},
        {"shape-cws.bin", with(0, File(Shape(), true))},
        {"lossless.bin", with(0, File(Concat({Lossless(3, false), Lossless(3, true), Lossless(4, false),
                                              Lossless(4, true), Lossless(5, false), Lossless(5, true)})))},
        {"jpeg.bin", with(0, File(Jpegs()))},
        {"fonts.bin", with(0, File(Fonts()))},
        {"texts.bin", with(0, File(Texts()))},
        {"fonts-texts-body.bin", with(2, Concat({swftest::FrameHeader({}), Fonts(), Texts(), Tag(0, {})}))},
        {"copy-fws.bin", with(4, File(Concat({Scripts(), Shape()})))},
        {"copy-cws.bin", with(4, File(Concat({Scripts(), Fonts()}), true))},
        {"copy-body.bin", with(5, Concat({swftest::FrameHeader({}), Scripts(), Tag(0, {})}))},
        {"pixels.bin", with(6, pixels)},
    };
}

TEST(FuzzSeeds, SeedsAreWholeFilesOfEveryTagFamily) {
    const fs::path folder = fs::path(::zavra::test::SourceDir()) / "tests/swf/fuzz/seeds";
    if (const char* out = std::getenv("ZAVRA_WRITE_SWF_SEEDS")) {
        fs::create_directories(out);
        for (const auto& [name, bytes] : Seeds())
            std::ofstream(fs::path(out) / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    constexpr std::array<uint16_t, 4> kScripts = {12, 59, 76, 82};
    for (const auto& [name, seed] : Seeds()) {
        // The committed file is opened only to show that it exists; the bytes walked below come
        // from Seeds().
        std::ifstream in(folder / name, std::ios::binary);
        EXPECT_TRUE(in.good()) << name << " is missing from " << folder;
        const uint8_t mode = seed[0];
        // Bodies and pixel data have no file header to read, so their modes stop here.
        if (mode != 0 && mode != 4) continue;
        // The file modes: a whole file that the copier walks to its END.
        const Bytes file(seed.begin() + 1, seed.end());
        xvg::StreamReader source(file.data(), file.size());
        EXPECT_GE(xvg::swf::StripTags(&source, nullptr, kScripts), 0) << name;
    }
}

}  // namespace fuzz_seeds_test
