// Writes the seed inputs of the SWF loader's fuzz target
// (tests/entities/fuzz/seeds/): small SWF files of every kind of content the
// loader converts. Run with ZAVRA_WRITE_SWF_LOADER_SEEDS set to the seed
// folder to make them again; otherwise the test checks that each committed
// seed still converts.
#include "tests/TestPaths.h"
#include "JpegCodec.h"
#include "SWFLoaderTestSupport.h"

#include <fstream>
#include <map>

namespace zavra::xvg::test {
namespace swfloader_fuzz_seeds_test {

using swftest::Bytes;
using swftest::Tag;

// Builds four small movies in memory, keyed by the file name each has in the seed folder. The same
// map feeds both halves of the test: the optional writer, and the check that compares every entry
// with its committed file and then loads it. The bytes therefore have to come out the same on each
// run. Any change to a movie here, or to the test writer behind it, needs the seeds written again.
std::map<std::string, Bytes> Seeds() {
    const swftest::Color red{255, 0, 0, 255};
    swftest::FillSpec gradient{0x12};
    gradient.stops = {{0, red}, {255, {0, 0, 255, 128}}};
    const Bytes shapes = swftest::MovieOf(
        {swftest::BoxShape(1, red, 0, 0, 200, 200),
         swftest::DefineShape(2, 4, {gradient}, {swftest::LineSpec{40, red, 1, 0, 2}},
                              [](swftest::ShapeRecords& r) {
                                  // The deltas add up to zero on both axes (50 - 50 and 50 - 50),
                                  // so the outline closes at its start point (10, 10).
                                  r.Style(std::make_pair(10, 10), std::nullopt, 1, 1).Curve(50, 0, 0, 50).Line(-50, 0)
                                      .Line(0, -50).End();
                              }),
         swftest::PlaceObject({1, uint16_t{1}, swftest::Matrix{{{2.0, 1.0}}, {}, 40, 40}}),
         swftest::PlaceObject({2, uint16_t{2}, {}, swftest::Cxform{{{128, 128, 128, 256}}, {}}}), Tag(1, {}), Tag(0, {})},
        true);
    // Sprite 5 places itself at depth 2 and sprite 6 places sprite 5 twice, so this seed reaches
    // both nested flattening and the guard against recursion.
    const Bytes sprites = swftest::MovieOf(
        {swftest::BoxShape(1, red, 0, 0, 20, 20),
         swftest::DefineSprite(5, {swftest::PlaceObject({1, uint16_t{1}}), swftest::PlaceObject({2, uint16_t{5}}), Tag(0, {})}),
         swftest::DefineSprite(6, {swftest::PlaceObject({1, uint16_t{5}}), swftest::PlaceObject({2, uint16_t{5}}), Tag(0, {})}),
         swftest::PlaceObject({3, uint16_t{6}}), Tag(1, {}), Tag(0, {})});
    // The second run asks font 4 for glyph 9 although that font has a single glyph, which covers
    // an index past the end of the glyph table.
    const Bytes texts = swftest::MovieOf(
        {swftest::DefineFont(48, 3, "Sans", {swftest::GlyphBox(500, 1024), swftest::GlyphBox(300, 512)}),
         swftest::DefineFont(75, 4, "Serif", {swftest::GlyphBox(600, 1024, 20)}),
         swftest::DefineText(33, 10, {swftest::TextRun{uint16_t{3}, 240, swftest::Color{1, 2, 3, 4}, int16_t{5}, int16_t{6}, {{0, 100}, {1, 50}}},
                                      swftest::TextRun{uint16_t{4}, 480, {}, {}, {}, {{0, 10}, {9, 10}}}}),
         swftest::PlaceObject({1, uint16_t{10}}), Tag(1, {}), Tag(0, {})});
    // 4 x 4 pixels of three bytes each need the 48 bytes given here; the 16 bytes passed with the
    // same JPEG further down are one per pixel.
    const Bytes jpeg = swftest::EncodeJpeg({4, 4, Bytes(48, 128)});
    Bytes tables, image;
    swftest::SplitJpegTables(jpeg, tables, image);
    const Bytes bitmaps = swftest::MovieOf(
        {Tag(8, tables), Tag(6, swftest::Concat({{7, 0}, image})), swftest::JpegTag(8, jpeg, Bytes(16, 200)),
         swftest::LosslessRGB(9, true, 2, 1, {128, 64, 32, 16, 255, 1, 2, 3}),
         swftest::PlaceObject({1, uint16_t{9}, {}, {}, 0, true}), Tag(1, {}), Tag(0, {})});
    return {{"shapes.swf", shapes}, {"sprites.swf", sprites}, {"texts.swf", texts}, {"bitmaps.swf", bitmaps}};
}

TEST_F(SWFLoaderTest, FuzzSeedsConvert) {
    const std::string seeds = std::string(::zavra::test::SourceDir()) + "/tests/entities/fuzz/seeds";
    // Writing comes before the comparison, so a run that targets the seed folder checks the files
    // it has just made.
    if (const char* out = std::getenv("ZAVRA_WRITE_SWF_LOADER_SEEDS")) {
        for (const auto& [name, bytes] : Seeds())
            std::ofstream(std::string(out) + "/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (const auto& [name, bytes] : Seeds()) {
        const std::string committed = zavra::test::ReadBytes(seeds + "/" + name);
        EXPECT_EQ(committed, std::string(bytes.begin(), bytes.end())) << name << " is the seed the writer makes";
        // Load gets the generated bytes, not the committed file; the comparison above is what
        // makes the result hold for the seed on disk.
        EXPECT_EQ(Load(bytes, name), kSWFLoadConverted) << name;
    }
}

}  // namespace swfloader_fuzz_seeds_test
}  // namespace zavra::xvg::test
