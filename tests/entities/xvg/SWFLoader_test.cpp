// The SWF loader over SWF fixtures written by the test writer: result
// codes, shapes and placements (stroke baking, colour transforms), sprites
// flattened with their depths and matrices, the report of unsupported tags
// and features as logged, and the limits that keep crafted files cheap (a
// sprite that places itself, placements that multiply through nested
// sprites).
#include "SWFLoaderTestSupport.h"

#include "render/shapes/Shape2D.h"

#include <chrono>

namespace zavra::xvg::test {
namespace swfloader_test {

using swftest::Bytes;
using swftest::Color;
using swftest::Matrix;
using swftest::PlaceFields;
using swftest::Tag;
using zavra::test::LogCapture;

// Builds small movies tag by tag, converts each with a fresh loader and checks the result code,
// the shapes, the flat list of placements and the unsupported report. LoadTags adds the closing
// ShowFrame and End tags, so tests of early or missing ends call Load with a whole movie instead.
// Fixture lengths are in twips, 20 to a pixel, while the converted content is in pixels. Content()
// and Report() read the loader of the latest Load call, so they have to be checked before the next
// one.
const Color kRed{255, 0, 0, 255};

// Has a line style and no fill, which makes it the fixture for stroke handling. Its points run
// from (100, 100) to (300, 100) to (300, 300) twips, or 5 to 15 pixels on each axis.
Bytes StrokedLine(uint16_t id) {
    return swftest::DefineShape(id, 3, {}, {swftest::LineSpec{40, kRed}}, [](swftest::ShapeRecords& r) {
        r.Style(std::make_pair(100, 100), std::nullopt, std::nullopt, 1).Line(200, 0).Line(0, 200).End();
    });
}

// The translation is in twips, so tx = 100 arrives as 5 in the converted matrix. The rotate part
// stays as Matrix leaves it by default.
Matrix Scale(double x, double y, int tx = 0, int ty = 0) {
    Matrix m;
    m.scale = {{x, y}};
    m.translateX = tx;
    m.translateY = ty;
    return m;
}

TEST_F(SWFLoaderTest, ResultCodes) {
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t result;
    };
    // Only the first signature byte changes, FWS to ZWS, so the rest of the file is still a
    // well-formed movie and the signature alone decides the result.
    Bytes zws = swftest::MovieOf({Tag(1, {}), Tag(0, {})});
    zws[0] = 'Z';
    Bytes noEnd = swftest::MovieOf({swftest::BoxShape(1, kRed, 0, 0, 20, 20)});
    // Files cut inside a shape's records, plain and compressed.
    const std::vector<Bytes> whole = {swftest::BoxShape(2, kRed, 0, 0, 20, 20), StrokedLine(3), Tag(1, {}), Tag(0, {})};
    Bytes cut = swftest::MovieOf(whole), cutCompressed = swftest::MovieOf(whole, true);
    // Shape 2 comes first and stays whole, which is what lets the loop below expect at least one
    // shape from the cut files.
    cut.resize(cut.size() - 12);
    // The trim follows compression, so it is the compressed stream that breaks off, not a short
    // movie that was then compressed properly.
    cutCompressed.resize(cutCompressed.size() - 12);
    // Result 0 is a finished conversion, 2 a movie that ends too early and 3 data that is not
    // accepted as a movie. In showFrameFirst the box follows the ShowFrame tag, so it must not be
    // converted: loading stops at the first frame.
    const Case cases[] = {
        {"showFrameFirst", swftest::MovieOf({Tag(1, {}), swftest::BoxShape(1, kRed, 0, 0, 20, 20), Tag(0, {})}), 0},
        {"compressed", swftest::MovieOf({Tag(1, {}), Tag(0, {})}, true), 0},
        {"zws", zws, 3},
        {"notASWF", {'h', 'e', 'l', 'l', 'o'}, 3},
        {"empty", {}, 3},
        {"noEndTag", noEnd, 2},
        {"cutInAShape", cut, 2},
        {"compressedCutInAShape", cutCompressed, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.bytes), c.result) << c.name;
        // Content may be left over only when the movie ended early; the finished cases have no
        // shape before their first frame, and rejected data must give none.
        EXPECT_TRUE(Content().shapes.empty() || c.result == 2) << c.name;
        if (c.result == 2) {
            EXPECT_GE(Content().shapes.size(), 1u) << c.name << ": what came before the end stays";
        }
    }

    LogCapture log;
    // The Load helper always writes its file first, so a missing file needs a loader of its own.
    SWFLoader missing;
    EXPECT_EQ(missing.Load(Path(PathRoot::None, folder / "nothing.swf")), kSWFLoadFailed);
    EXPECT_TRUE(log.Contains("ERROR|zavra_log:core|SWFLoader::Load Could not open " + (folder / "nothing.swf")));
}

TEST_F(SWFLoaderTest, ShapesAndPlacements) {
    // The multipliers are in units of 1/256: 128, 256 and 512 become 0.5, 1 and 2. The offsets 400
    // and -60 twips become 20 and -3 pixels.
    PlaceFields tinted{2, uint16_t{5}, Scale(1, 1, 400, -60), swftest::Cxform{{{128, 256, 512, 256}}, {{255, 0, -255, 0}}}};
    ASSERT_EQ(LoadTags({swftest::BoxShape(5, kRed, 0, 0, 20, 20), swftest::BoxShape(5, kRed, 0, 0, 40, 40),
                        swftest::PlaceObject(tinted), swftest::PlaceObject({3, uint16_t{99}})}),
              0);
    ASSERT_EQ(Content().shapes.size(), 1u);
    EXPECT_EQ(Content().shapes.at(5).id, 5);
    // The second box with id 5 is 40 twips wide, hence 2 pixels; the first would have given 1.
    EXPECT_EQ(Content().shapes.at(5).shape->GetBounds(), Rectangle(0, 0, 2, 2)) << "the later shape replaces";
    ASSERT_EQ(Content().placements.size(), 2u);
    const XVGPlacement& p = Content().placements[0];
    EXPECT_EQ(p.id, 5);
    EXPECT_EQ(p.depth, 2);
    EXPECT_EQ(p.matrix, (XVGMatrix{1, 1, 0, 0, 20, -3}));
    EXPECT_TRUE(p.hasColorTransform);
    EXPECT_EQ(p.colorTransform.mul, (zavra::Color{0.5f, 1.0f, 2.0f, 1.0f}));
    // Added terms are divided by 256 as well, not by 255, so a full 255 stays just below 1.
    EXPECT_FLOAT_EQ(p.colorTransform.add.r, 255 / 256.0f);
    EXPECT_FLOAT_EQ(p.colorTransform.add.b, -255 / 256.0f);
    // A placement of an id nothing defines stays in the list.
    EXPECT_EQ(Content().placements[1].id, 99);
    EXPECT_FALSE(Content().placements[1].hasColorTransform);
    EXPECT_EQ(Content().placements[1].colorTransform, ColorTransform());
    // True means there was nothing to report, so a placement with an unknown id does not count as
    // an unsupported feature.
    EXPECT_TRUE(SWFLoader::LogUnsupported(Report()));
}

TEST_F(SWFLoaderTest, StrokedShapesAreBakedUnderNonUniformScales) {
    Matrix rotated;
    rotated.rotate = {{0.5, -0.5}};
    ASSERT_EQ(LoadTags({StrokedLine(7), swftest::BoxShape(8, kRed, 0, 0, 20, 20),
                        swftest::PlaceObject({1, uint16_t{7}, Scale(2, 1, 100, 200)}),
                        swftest::PlaceObject({2, uint16_t{7}, Scale(2, 2)}),
                        swftest::PlaceObject({3, uint16_t{7}, rotated}),
                        swftest::PlaceObject({4, uint16_t{8}, Scale(2, 1)})}),
              0);
    const auto& placements = Content().placements;
    ASSERT_EQ(placements.size(), 4u);
    // A stroke drawn through a matrix with unequal scales would get uneven width. The loader
    // therefore scales the path itself, stores it as a new shape in the synthetic id range and
    // points the placement there.
    EXPECT_GE(placements[0].id, kSWFFirstSyntheticId);
    // The scale has moved into the shape, so the matrix must drop it or it would apply twice. Only
    // the translation remains: 100 / 20 = 5 and 200 / 20 = 10.
    EXPECT_EQ(placements[0].matrix, (XVGMatrix{1, 1, 0, 0, 5, 10}));
    const auto& baked = Content().shapes.at(placements[0].id);
    EXPECT_EQ(baked.id, placements[0].id);
    // Shape 7 has to stay unchanged beside its baked copy, because the next two placements still
    // use it. From its points, x goes from 5 to 10 and the width from 10 to 20, while the height
    // stays 10.
    const Rectangle& original = Content().shapes.at(7).shape->GetSubPaths().front().GetBounds();
    const Rectangle& scaled = baked.shape->GetSubPaths().front().GetBounds();
    EXPECT_DOUBLE_EQ(scaled.x, original.x * 2);
    EXPECT_DOUBLE_EQ(scaled.width, original.width * 2);
    EXPECT_DOUBLE_EQ(scaled.height, original.height);
    EXPECT_EQ(placements[1].id, 7) << "uniform scale";
    EXPECT_EQ(placements[2].id, 7) << "rotation";
    EXPECT_EQ(placements[3].id, 8) << "no stroke";
}

TEST_F(SWFLoaderTest, SpritesAreFlattened) {
    LogCapture log;
    const Bytes sprite = swftest::DefineSprite(
        20, {swftest::PlaceObject({3, uint16_t{1}, Scale(2, 2, 20, 0)}),
             swftest::PlaceObject({1, uint16_t{1}, std::nullopt, swftest::Cxform{{{128, 128, 128, 256}}, {}}}),
             Tag(1, {}), Tag(0, {})});
    // Tag 12 is DoAction. It sits between two placements to show that the sprite is cut off there,
    // not dropped as a whole.
    const Bytes withScript = swftest::DefineSprite(
        21, {swftest::PlaceObject({1, uint16_t{1}}), Tag(12, {0}), swftest::PlaceObject({2, uint16_t{1}}), Tag(0, {})});
    ASSERT_EQ(LoadTags({swftest::BoxShape(1, kRed, 0, 0, 20, 20), swftest::PlaceObject({4, uint16_t{30}}), sprite,
                        swftest::PlaceObject({10, uint16_t{20}, Scale(1, 1, 200, 400),
                                              swftest::Cxform{{{256, 256, 256, 128}}, {}}}),
                        swftest::PlaceObject({65535, uint16_t{20}}), withScript,
                        swftest::PlaceObject({7, uint16_t{21}}), swftest::DefineSprite(30, {Tag(0, {})})}),
              0);
    const auto& p = Content().placements;
    // One plain placement of id 30, two from each placement of sprite 20 and one from sprite 21.
    // They keep the order of the tags and are not sorted by depth, so 13 comes before 11.
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[0].id, 30) << "a sprite defined later stays a plain placement";
    EXPECT_EQ(p[0].kind, kXVGPlacementShape);
    EXPECT_EQ(p[1].depth, 13);
    // x is the child's 20 / 20 = 1 plus the parent's 200 / 20 = 10. In the other order the child's
    // scale would double the parent's offset and give 21 and 40.
    EXPECT_EQ(p[1].matrix, (XVGMatrix{2, 2, 0, 0, 11, 20})) << "child first, then the parent";
    EXPECT_EQ(p[1].colorTransform.mul.a, 0.5f) << "the parent's transform applies";
    EXPECT_EQ(p[2].depth, 11);
    // The child halves red, green and blue and the parent halves alpha, so their product is 0.5 in
    // all four channels.
    EXPECT_EQ(p[2].colorTransform.mul, (zavra::Color{0.5f, 0.5f, 0.5f, 0.5f}));
    // Child depths are added to the parent's in 16 bits: 65538 - 65536 = 2.
    EXPECT_EQ(p[3].depth, 2) << "65535 + 3 wraps";
    EXPECT_EQ(p[4].depth, 0) << "65535 + 1 wraps";
    EXPECT_EQ(p[5].depth, 8) << "only the placement before the script is kept";
    EXPECT_FALSE(SWFLoader::LogUnsupported(Report()));
    EXPECT_TRUE(log.Contains("INFO|zavra_log:core|SWF has unsupported tag features:"));
    EXPECT_TRUE(log.Contains("INFO|zavra_log:core|  HAS_DEFINESPRITE_UNSUPPORTED_TAG"));
    EXPECT_FALSE(log.Contains("INFO|zavra_log:core|SWF has unsupported tags:")) << "DOACTION itself is ignored";
}

TEST_F(SWFLoaderTest, CraftedSpritesStayBounded) {
    // A sprite that places itself, and one that places the next twice,
    // thirty levels deep: 2^30 placements if nothing stopped it.
    std::vector<Bytes> tags = {swftest::BoxShape(1, kRed, 0, 0, 20, 20),
                               swftest::DefineSprite(40, {swftest::PlaceObject({1, uint16_t{1}}), Tag(0, {})}),
                               swftest::DefineSprite(41, {swftest::PlaceObject({1, uint16_t{41}}),
                                                          swftest::PlaceObject({2, uint16_t{1}}), Tag(0, {})}),
                               swftest::PlaceObject({1, uint16_t{41}})};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(LoadTags(tags), 0);
    EXPECT_EQ(Content().placements.size(), 1u);
    // Sprite 41 loses just the placement of itself and keeps its box. Equality also shows that no
    // other feature bit was set.
    EXPECT_EQ(Report().features, kFeatureRecursiveSprite);
    uint16_t below = 40;
    // Keeps the box and sprite 40, the base of the chain, and drops sprite 41 with its placement.
    tags.resize(2);
    for (uint16_t id = 100; id < 130; ++id) {
        // Each level doubles the one below: sprite 100 holds 2 boxes, 101 holds 4, and 129 would
        // hold 2^30.
        tags.push_back(swftest::DefineSprite(
            id, {swftest::PlaceObject({1, below}), swftest::PlaceObject({2, below}), Tag(0, {})}));
        below = id;
    }
    tags.push_back(swftest::PlaceObject({1, below}));
    LogCapture log;
    ASSERT_EQ(LoadTags(tags), 0);
    EXPECT_LE(static_cast<int64_t>(Content().placements.size()), kMaxSWFPlacements);
    // The lower bound rules out meeting the limit by throwing the whole tree away.
    EXPECT_GT(Content().placements.size(), 1000u);
    EXPECT_FALSE(SWFLoader::LogUnsupported(Report()));
    EXPECT_TRUE(log.Contains("INFO|zavra_log:core|  HAS_TOO_MANY_PLACEMENTS"));
    // The clock started before the first load, so both movies share the 20 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(SWFLoaderTest, ReportOfTagsAndFeatures) {
    struct Case {
        const char* name;
        std::vector<Bytes> tags;
        std::vector<std::string> lines;  // logged after "SWF has unsupported ..."
    };
    const Bytes box = swftest::BoxShape(1, kRed, 0, 0, 20, 20);
    swftest::FillSpec gradient{0x10};
    gradient.stops = {{0, kRed}, {255, Color{0, 0, 255, 255}}};
    const auto oneFill = [](const swftest::FillSpec& fill, int version = 3) {
        return swftest::DefineShape(2, version, {fill}, {}, [](swftest::ShapeRecords& r) {
            r.Style(std::nullopt, std::nullopt, 1, std::nullopt).Box(40, 40).End();
        });
    };
    // Version 4 is needed here because caps, scaling flags, pixel hinting and filled strokes
    // belong to the line style record that came with DefineShape4.
    const auto oneLine = [](const swftest::LineSpec& line) {
        return swftest::DefineShape(3, 4, {}, {line}, [](swftest::ShapeRecords& r) {
            r.Style(std::nullopt, std::nullopt, std::nullopt, 1).Line(40, 0).End();
        });
    };
    // Each spec departs from a plain red line in one respect, so a logged feature can be traced to
    // a single cause.
    swftest::LineSpec caps{20, kRed, 1, 2}, noScale{20, kRed}, hinted{20, kRed}, bitmapStroke{20, kRed};
    noScale.noHScale = true;
    hinted.pixelHinting = true;
    bitmapStroke.fill = swftest::FillSpec{0x41};
    // An empty list of lines means the movie must count as fully supported. The blend case passes
    // mode 0, so the presence of the field is enough to be reported, whatever its value. Tag 200
    // must pass without any report.
    const Case cases[] = {
        {"supported", {Tag(9, {0, 0, 0}), Tag(69, {0, 0, 0, 0}), box, oneFill(gradient), swftest::PlaceObject({1, uint16_t{1}})}, {}},
        {"editText", {box, Tag(37, {1, 0})}, {"SWF has unsupported tags:", "  DEFINEEDITTEXT"}},
        {"bitmapFill", {oneFill(swftest::FillSpec{0x40})}, {"SWF has unsupported tag features:", "  HAS_FILLSTYLE_BITMAP_FILL"}},
        {"clipDepth", {box, swftest::PlaceObject({1, uint16_t{1}, std::nullopt, std::nullopt, 4})},
         {"SWF has unsupported tag features:", "  HAS_PLACEOBJECT_CLIP_DEPTH"}},
        {"blend", {box, swftest::PlaceObject({1, uint16_t{1}, std::nullopt, std::nullopt, 0, false, uint8_t{0}})},
         {"  HAS_PLACEOBJECT_BLEND"}},
        {"filters", {box, swftest::PlaceObject({1, uint16_t{1}, std::nullopt, std::nullopt, 0, false, std::nullopt, true})},
         {"  HAS_PLACEOBJECT_FILTERS"}},
        {"caps", {oneLine(caps)}, {"  HAS_LINESTYLE_START_END_CAPS"}},
        {"nonScaling", {oneLine(noScale)}, {"  HAS_LINESTYLE_NON_SCALING_STROKES"}},
        {"alignToGrid", {oneLine(hinted)}, {"  HAS_LINESTYLE_ALIGN_TO_GRID"}},
        {"bitmapStroke", {oneLine(bitmapStroke)}, {"  HAS_FILLSTYLE_BITMAP_FILL"}},
        {"tagCodeAbove93", {box, Tag(200, {1, 2})}, {}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ASSERT_EQ(LoadTags(c.tags), 0) << c.name;
        // This call does the logging, so it has to run while the capture is alive and before the
        // lines are looked up.
        EXPECT_EQ(SWFLoader::LogUnsupported(Report()), c.lines.empty()) << c.name;
        for (const std::string& line : c.lines) EXPECT_TRUE(log.Contains("INFO|zavra_log:core|" + line)) << c.name << ": " << line;
    }
    // The report is still that of the last case, a box and tag 200. It names the box's tag
    // although nothing was unsupported, so the field also records supported tags, while code 200
    // leaves no entry.
    EXPECT_EQ(SWFUnsupportedReport::ToString(Report().tags), "DEFINESHAPE3\n");
}

}  // namespace swfloader_test
}  // namespace zavra::xvg::test
