// The converted-SWF entity factory over content built in the test: depth
// order and merging into one shape, runs cut by colour transforms, other
// kinds and the command limit, shapes without area, text centred on its
// glyph box, the glyph outlines it registers (and keeps through a clearing
// of the glyph caches), and the live SWF entity it makes for unsupported
// files. Expectations are worked out from the boxes placed.
#include "tests/entities/MovieTestSupport.h"
#include "tests/foundation/LogCapture.h"

#include "entities/SWFEntityLocal.h"
#include "entities/TextEntityLocal.h"
#include "entities/xvg/XVGEntityFactory.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/SceneLocal.h"
#include "render/shapes/ShapeModel.h"

namespace zavra::render::test {
namespace xvgentity_factory_test {

using xvg::XVGContent;
using xvg::XVGPlacement;

const Color kRedFill(1, 0, 0, 1), kGreenFill(0, 1, 0, 1), kBlueFill(0, 0, 1, 1);

// Makes a shape of one closed, solid sub-path. Three LineTo calls visit the other corners, and
// ClosePath supplies the last side.
std::shared_ptr<Shape2D> Box(double x, double y, double w, double h, const Color& color) {
    auto shape = std::make_shared<Shape2D>();
    shape->BeginClosedPath();
    shape->SetFillStyle(FillStyle(color));
    shape->MoveTo(x, y);
    shape->LineTo(x + w, y);
    shape->LineTo(x + w, y + h);
    shape->LineTo(x, y + h);
    shape->ClosePath();
    return shape;
}

// The matrix lists both scales, both skews, then the translation, so a placement made here only
// moves its definition. It sets no colour transform.
XVGPlacement Place(int32_t id, uint16_t depth, float tx = 0, float ty = 0, uint8_t kind = xvg::kXVGPlacementShape) {
    XVGPlacement p;
    p.id = id;
    p.depth = depth;
    p.kind = kind;
    p.matrix = {1, 1, 0, 0, tx, ty};
    return p;
}

// The fill colours of the sub-paths that draw something, in order.
std::vector<Color> Fills(const Shape2D& shape) {
    std::vector<Color> out;
    // Sub-paths with fewer than two points or without a fill are passed over, so callers count
    // what is painted and not how the shape is stored. A fill is represented by its first stop.
    for (const SubPath& s : shape.GetSubPaths())
        if (s.points.size() > 1 && !s.fill.stops.empty()) out.push_back(s.fill.stops.front().color);
    return out;
}

// Builds entities under one parent canvas in a fresh scene. Build is the single way into the
// factory, and the parent's depth is chosen so that it can be told apart from the depths of the
// placements.
class XVGEntityFactoryTest : public MovieTest {
protected:
    void SetUp() override {
        MovieTest::SetUp();
        scene = renderer->CreateScene();
        parent = static_cast<SceneLocal&>(*scene).CreateCanvasEntity();
        // The 7 sits in the upper 32 bits, leaving the lower ones for a placement's depth: a child
        // at depth 3 is expected at (7 << 32) + 3.
        parent->SetDepth(uint64_t{7} << 32);
    }
    void TearDown() override {
        // Released before the base class tears down. The parent is a plain pointer to an entity of
        // this scene and must not be used afterwards.
        scene.reset();
        MovieTest::TearDown();
    }
    SceneLocal& Local() { return static_cast<SceneLocal&>(*scene); }
    // The factory is a temporary converted to its result, so what the tests read has to stay valid
    // after the factory is gone. The content is passed by non-const reference.
    xvg::XVGEntities Build(XVGContent& content, bool merge, uint32_t limit = xvg::kXVGMergeCommandLimit) {
        return xvg::XVGEntityFactory(content, parent, Local(), merge, limit);
    }
    // Three boxes 10 units wide, one per colour, placed 10 units apart at
    // depths 3, 1, 2.
    XVGContent ThreeBoxes() {
        // Content order is blue, red, green, while depth order is red, green, blue. The two differ
        // so that a test can tell which one the factory followed.
        XVGContent content;
        content.shapes[1] = {Box(0, 0, 10, 10, kBlueFill), 1};
        content.shapes[2] = {Box(0, 0, 10, 10, kRedFill), 2};
        content.shapes[3] = {Box(0, 0, 10, 10, kGreenFill), 3};
        content.placements = {Place(1, 3, 20, 0), Place(2, 1, 0, 0), Place(3, 2, 10, 5)};
        return content;
    }

    std::shared_ptr<Scene> scene;
    Entity* parent = nullptr;
};

TEST_F(XVGEntityFactoryTest, MergedShapesAreOneShapeInDepthOrderOnTheStage) {
    XVGContent content = ThreeBoxes();
    const xvg::XVGEntities built = Build(content, true);
    ASSERT_EQ(built.entities.size(), 1u);
    auto* canvas = static_cast<CanvasEntityLocal*>(built.entities[0]);
    ASSERT_EQ(canvas->GetKind(), EntityKind::Canvas);
    ASSERT_EQ(canvas->GetShapes().size(), 1u);
    const Shape2D& merged = *canvas->GetShapes()[0]->GetShape();
    EXPECT_EQ(Fills(merged), (std::vector<Color>{kRedFill, kGreenFill, kBlueFill}));
    // Red starts at x 0 and blue ends at 20 + 10 = 30; green is moved down by 5 and ends at y 15.
    EXPECT_EQ(canvas->GetShapes()[0]->GetShape()->GetBounds(), Rectangle(0, 0, 30, 15));
    // The placements' translations are already in the merged points, so the entity itself must not
    // move them a second time.
    EXPECT_EQ(canvas->GetTransform(), Matrix4());
    EXPECT_EQ(canvas->GetDepth(), (uint64_t{7} << 32) + 1) << "the run's first placement's depth";
    EXPECT_EQ(built.bounds.min, (Vector2<float>{0, 0}));
    EXPECT_EQ(built.bounds.max, (Vector2<float>{30, 15}));
    // The content's shapes are not touched.
    EXPECT_EQ(content.shapes[1].shape->GetBounds(), Rectangle(0, 0, 10, 10));
}

TEST_F(XVGEntityFactoryTest, UnmergedPlacementsEachShareTheirShapeInContentOrder) {
    XVGContent content = ThreeBoxes();
    const xvg::XVGEntities built = Build(content, false);
    ASSERT_EQ(built.entities.size(), 3u);
    // The expected values follow the order of the placements: without merging nothing is sorted,
    // and the depth travels on each entity instead.
    const int32_t ids[] = {1, 2, 3};
    const uint32_t depths[] = {3, 1, 2};
    const double tx[] = {20, 0, 10}, ty[] = {0, 0, 5};
    for (size_t i = 0; i < 3; ++i) {
        auto* canvas = static_cast<CanvasEntityLocal*>(built.entities[i]);
        ASSERT_EQ(canvas->GetShapes().size(), 1u);
        EXPECT_EQ(canvas->GetShapes()[0]->GetShape(), content.shapes[ids[i]].shape) << "shared, not copied";
        EXPECT_EQ(canvas->GetDepth(), (uint64_t{7} << 32) + depths[i]);
        // Elements 12 and 13 hold the translation; here it stays on the entity, since the shape is
        // shared and cannot take it in.
        EXPECT_EQ(canvas->GetTransform()[12], tx[i]);
        EXPECT_EQ(canvas->GetTransform()[13], ty[i]);
    }
    EXPECT_EQ(built.bounds.min, (Vector2<float>{0, 0}));
    EXPECT_EQ(built.bounds.max, (Vector2<float>{30, 15}));
}

TEST_F(XVGEntityFactoryTest, RunsAreCutByColourTransformOtherKindsAndTheCommandLimit) {
    ColorTransform tint;
    tint.mul = Color(0.5f, 1, 1, 1);
    // Measured rather than written as a number, so the limits below keep their meaning if a box
    // comes to need a different number of commands.
    const uint32_t boxCommands = Box(0, 0, 1, 1, kRedFill)->GetCommandCount();
    struct Case {
        const char* name;
        std::vector<XVGPlacement> placements;
        uint32_t limit;
        std::vector<size_t> shapesPerCanvas;  // sub-paths drawn by each canvas entity
    };
    // Same shape and depth as its plain counterpart, so the colour transform is the one thing that
    // can cut the run.
    XVGPlacement tinted = Place(1, 2);
    tinted.colorTransform = tint;
    tinted.hasColorTransform = true;
    // With a limit of two boxes, the third placement finds the count at the limit and starts a new
    // run, giving 2 and 2. With one box plus one command, the second still finds the count below
    // the limit and joins; the third finds it above and is cut off, giving 2 and 1.
    const Case cases[] = {
        {"one run", {Place(1, 1), Place(1, 2), Place(1, 3)}, 8191, {3}},
        {"colour transform", {Place(1, 1), tinted, Place(1, 3)}, 8191, {1, 1, 1}},
        {"text between", {Place(1, 1), Place(9, 2, 0, 0, xvg::kXVGPlacementText), Place(1, 3)}, 8191, {1, 1}},
        {"image between", {Place(1, 1), Place(9, 2, 0, 0, xvg::kXVGPlacementImage), Place(1, 3)}, 8191, {1, 1}},
        // The limit is tested before each placement: the shape that
        // reaches it is still added.
        {"limit", {Place(1, 1), Place(1, 2), Place(1, 3), Place(1, 4)}, 2 * boxCommands, {2, 2}},
        {"limit carried over", {Place(1, 1), Place(1, 2), Place(1, 3)}, boxCommands + 1, {2, 1}},
    };
    for (const Case& c : cases) {
        XVGContent content;
        content.shapes[1] = {Box(0, 0, 1, 1, kRedFill), 1};
        // Id 9 has no definition in this content: the text and image placements make no entity of
        // their own, yet they still have to cut the run.
        content.placements = c.placements;
        const xvg::XVGEntities built = Build(content, true, c.limit);
        std::vector<size_t> counts;
        for (Entity* e : built.entities) {
            if (e->GetKind() != EntityKind::Canvas) continue;
            auto* canvas = static_cast<CanvasEntityLocal*>(e);
            EXPECT_EQ(canvas->GetShapes().size(), 1u) << c.name;
            counts.push_back(Fills(*canvas->GetShapes()[0]->GetShape()).size());
        }
        EXPECT_EQ(counts, c.shapesPerCanvas) << c.name;
    }
    XVGContent content;
    content.shapes[1] = {Box(0, 0, 1, 1, kRedFill), 1};
    content.placements = {Place(1, 1), tinted};
    const xvg::XVGEntities built = Build(content, true);
    ASSERT_EQ(built.entities.size(), 2u);
    // A run without a colour transform reports a null pointer rather than an identity transform.
    EXPECT_EQ(built.entities[0]->GetColorTransform(), nullptr);
    ASSERT_NE(built.entities[1]->GetColorTransform(), nullptr);
    EXPECT_EQ(*built.entities[1]->GetColorTransform(), tint);
}

TEST_F(XVGEntityFactoryTest, MissingDefinitionsAndShapesWithoutAreaMakeNothing) {
    zavra::test::LogCapture log;
    // The parent is already included, so an equal count at the end means that nothing made on the
    // way was left in the scene.
    const size_t before = Local().GetEntityCount();
    XVGContent content;
    // Both points have y 5, so the bounds are 10 wide and 0 high: a definition that is found but
    // has no area.
    auto hairline = std::make_shared<Shape2D>();
    hairline->MoveTo(0, 5);
    hairline->LineTo(10, 5);
    content.shapes[1] = {hairline, 1};
    // Id 1 is the hairline. Ids 2, 3 and 4 have no definition, one for each kind, as each kind
    // logs a message of its own.
    content.placements = {Place(1, 1), Place(2, 2), Place(3, 3, 0, 0, xvg::kXVGPlacementImage),
                          Place(4, 4, 0, 0, xvg::kXVGPlacementText)};
    for (bool merge : {true, false}) {
        // Build may change the content it is given, so each mode starts from its own copy.
        XVGContent copy = content;
        const xvg::XVGEntities built = Build(copy, merge);
        EXPECT_TRUE(built.entities.empty());
        // With nothing placed, the bounds are a zero box at the origin and not an inverted range.
        EXPECT_EQ(built.bounds.min, (Vector2<float>{0, 0}));
        EXPECT_EQ(built.bounds.max, (Vector2<float>{0, 0}));
    }
    EXPECT_EQ(Local().GetEntityCount(), before) << "the hairline's canvas entity is destroyed";
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|XVGEntityFactory: def ID 2 not found"));
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|XVGEntityFactory: image def ID 3 not found"));
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|XVGEntityFactory: text def ID 4 not found"));
    XVGContent empty;
    const xvg::XVGEntities none = Build(empty, true);
    EXPECT_TRUE(none.entities.empty());
    EXPECT_EQ(none.bounds.max, (Vector2<float>{0, 0}));
}

// A converted font of two square glyphs, one unit per em, and a text of
// both at size 10, baseline y 0 (the squares sit above it).
class XVGTextFactoryTest : public XVGEntityFactoryTest {
protected:
    // The second glyph is half the size of the first, so at size 10 they cover 10 x 10 and 5 x 5
    // units. The text's own coordinates start at the origin, and the placement moves it to (100,
    // 50).
    XVGContent TextContent() {
        XVGContent content;
        xvg::XVGFont font;
        font.fontId = 1;
        font.face = FontFaceId("swf_test_1_Squares", xvg::kSWFFontFaceFlag);
        // Glyph 2 has an id but no shape is stored under 0x10002; the tests use it as the glyph
        // without an outline.
        font.glyphs = {{0, 0x10000}, {1, 0x10001}, {2, 0x10002}};
        content.fonts[1] = font;
        content.shapes[0x10000] = {Box(0, -1, 1, 1, kRedFill), 0x10000};
        content.shapes[0x10001] = {Box(0, -0.5, 0.5, 0.5, kRedFill), 0x10001};
        xvg::XVGText text;
        text.id = 5;
        text.runs.faces = {font.face};
        // In order: x, y, glyph index, colour, index into faces, size.
        text.runs.glyphs = {{0, 0, 0, 0xFF0000FF, 0, 10}, {10, 0, 1, 0xFF0000FF, 0, 10}};
        content.texts[5] = text;
        content.placements = {Place(5, 1, 100, 50, xvg::kXVGPlacementText)};
        return content;
    }
    GlyphShapeCache& Cache() { return renderer->GetRendererFontManager().GetShapeCache(); }
};

TEST_F(XVGTextFactoryTest, TextIsCentredOnItsGlyphBox) {
    zavra::test::LogCapture log;
    XVGContent content = TextContent();
    const xvg::XVGEntities built = Build(content, true);
    // The text does not use glyph 2. The warning comes from the font's table, whose entries are
    // registered whether or not a text needs them.
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|XVGEntityFactory could not find shape, font:swf_test_1_Squares "
                             "codepoint:2"));
    ASSERT_EQ(built.entities.size(), 1u);
    auto* text = static_cast<TextEntityLocal*>(built.entities[0]);
    ASSERT_EQ(text->GetKind(), EntityKind::Text);
    // Glyph box: x 0..15, y -10..0; centre (7.5, -5).
    EXPECT_FLOAT_EQ(text->GetLayout().width, 15);
    EXPECT_FLOAT_EQ(text->GetLayout().height, 10);
    // The placement plus the centre of the glyph box: 100 + 7.5 = 107.5 and 50 - 5 = 45.
    EXPECT_DOUBLE_EQ(text->GetTransform()[12], 107.5);
    EXPECT_DOUBLE_EQ(text->GetTransform()[13], 45);
    // Glyph positions are relative to that centre, so the first glyph, at the text's origin, is
    // stored at (-7.5, 5).
    const auto& glyphs = text->GetLayout().runs.glyphs;
    ASSERT_EQ(glyphs.size(), 2u);
    // Each glyph where the text put it, plus the placement's translation.
    EXPECT_FLOAT_EQ(glyphs[0].x + 107.5f, 100);
    EXPECT_FLOAT_EQ(glyphs[0].y + 45, 50);
    EXPECT_FLOAT_EQ(glyphs[1].x + 107.5f, 110);
    // The glyph box moved by the placement: x 100 to 115, y 50 - 10 = 40 to 50.
    EXPECT_EQ(built.bounds.min, (Vector2<float>{100, 40}));
    EXPECT_EQ(built.bounds.max, (Vector2<float>{115, 50}));
}

TEST_F(XVGTextFactoryTest, SwfGlyphOutlinesStayThroughAClearingOfTheGlyphCaches) {
    XVGContent content = TextContent();
    // Held here so that the checks below compare the very same object, not an equal one.
    const std::shared_ptr<Shape2D> outline = content.shapes[0x10000].shape;
    // The entities are not needed; what counts is the outlines this call leaves in the glyph
    // cache.
    Build(content, true);
    const FontFaceId face = content.fonts[1].face;
    ClearGlyphCaches();
    std::shared_ptr<ShapeModel>* kept = Cache().Find({face, 0});
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ((*kept)->GetShape(), outline);
    // A glyph the conversion did not register is never made from the
    // fallback font.
    EXPECT_EQ(renderer->GetRendererFontManager().GetGlyphShape(face, 2), nullptr);
    // Asking for the glyph must not leave an entry behind either.
    EXPECT_EQ(Cache().Find({face, 2}), nullptr);
    // An earlier registration stays when the same face converts again.
    XVGContent again = TextContent();
    // TextContent makes new shape objects under the same face, so the pointer comparison below
    // shows which registration won.
    Build(again, true);
    EXPECT_EQ((*Cache().Find({face, 0}))->GetShape(), outline);
}

TEST_F(XVGTextFactoryTest, TextWithoutAnyOutlineMakesNoEntity) {
    XVGContent content = TextContent();
    // The run has a glyph, but it is the one without an outline; the second build has no glyphs at
    // all. Neither has a box to centre on.
    content.texts[5].runs.glyphs = {{0, 0, 2, 0xFF0000FF, 0, 10}};
    EXPECT_TRUE(Build(content, true).entities.empty());
    content.texts[5].runs.glyphs.clear();
    EXPECT_TRUE(Build(content, true).entities.empty());
}

TEST_F(XVGEntityFactoryTest, LiveEntityGetsOnlyTheClipAndOriginItHas) {
    const Path swf(PathRoot::Current, "swf/live.swf");
    Matrix4 at;
    at[12] = 30;
    struct Case {
        Rectangle clip;
        bool hasOrigin;
        bool clipped;
    };
    // The first clip is 0 wide and counts as no clip even though its other values are set; the
    // second has an area and gives a clipped entity.
    for (const Case& c : {Case{{1, 2, 0, 5}, false, false}, Case{{1, 2, 3, 4}, true, true}}) {
        LiveSWFSettings settings{40, 20, 3, 4, c.hasOrigin, true};
        auto* live = static_cast<SWFEntityLocal*>(xvg::CreateLiveSWFEntity(Local(), swf, at, c.clip, settings, 0.5f));
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(live->GetKind(), EntityKind::SWF);
        EXPECT_EQ(live->GetSwf(), swf);
        EXPECT_EQ(live->GetTransform(), at);
        EXPECT_FLOAT_EQ(live->GetAlpha(), 0.5f);
        // The settings' 40 x 20 lies centred on the entity's origin, so the far corner is at half
        // the size.
        EXPECT_EQ(live->GetLocalBounds().max, (Vector2<float>{20, 10}));
        // The snapshot name carries the clip only when there is one.
        EXPECT_EQ(live->GetSnapshotPath().GetFileName() != "live.png", c.clipped);
    }
}

}  // namespace xvgentity_factory_test
}  // namespace zavra::render::test
