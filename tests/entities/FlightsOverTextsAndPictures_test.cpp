// A camera flying over a scene of canvas entities, texts (glyphs from the
// atlas and glyph outlines) and a picture. The renderer draws a frame whose
// only change is the camera again from the render it kept, with the texts'
// and the picture's matrices written anew, while every text and picture
// would draw the same commands under the new camera; where one would not
// (a picture crossing into another level, a text switching from outlines to
// the atlas, a glyph leaving the view, a tile entering it) the frame is drawn
// in full. Every frame is compared with the same frame drawn by a renderer
// that has dropped everything it kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "entities/TextEntityLocal.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "render/Renderer.h"
#include "render/backend/RenderBackend.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/ImageEntityLocal.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"
#include "render/shapes/Shape2D.h"
#include "render/shapes/ShapeModel.h"
#include "render/caches/VertexBufferCache.h"
#include "tests/foundation/TestFolder.h"
#include "tests/render/GLTestContext.h"
#include "tests/render/image/ImageSystemSupport.h"
#include "text/Text.h"

namespace zavra::render::test {
namespace flights_over_texts_and_pictures_test {

const std::string kFontFolder = "/usr/share/fonts/truetype/dejavu/";
const FontFaceId kSans("DejaVu Sans", 0);

class FlightsOverTextsAndPicturesTest : public GLTest {
protected:
    void SetUp() override {
        zavra::test::UsePictureFolders(folder);
        GLTest::SetUp();
        GetJobSystem().Start();
        render::Init();
        renderer = Renderer::Get();
        renderer->Init();
        FontManager& fonts = renderer->GetRendererFontManager().GetFontManager();
        fonts.SetFontDirectory(kFontFolder);
        fonts.SetFontSource("DejaVuSans.ttf", kSans, "");
    }
    void TearDown() override {
        scene.reset();
        renderer->Unload();
        render::Shutdown();
        GetJobSystem().Stop();
        GLTest::TearDown();
    }

    TextEntityLocal& AddText(const std::string& utf8, float size, uint32_t colour, double x, double y, uint64_t depth,
                             bool underlined = false) {
        auto* text = static_cast<TextEntityLocal*>(scene->CreateTextEntity());
        CharacterStyleContainer style;
        style.family = kSans.GetFamily();
        style.has[kStyleFamily] = true;
        style.size = size;
        style.has[kStyleSize] = true;
        style.color = colour;
        style.has[kStyleColor] = true;
        style.underline = underlined;
        style.has[kStyleUnderline] = underlined;
        text->SetPlainText(utf8, style, Text::kNoWidth);
        text->SetPosition(x, y, 0.0);
        text->SetDepth(depth);
        return *text;
    }
    ImageEntityLocal& AddPicture(const std::string& file, float width, float height, double x, double y,
                                 uint64_t depth) {
        auto* image = static_cast<ImageEntityLocal*>(scene->CreateImageEntity(Path(file)));
        image->SetSize(width, height);
        image->SetPosition(x, y, 0.0);
        image->SetDepth(depth);
        return *image;
    }
    void AddSquare(double x, double y, const Color& colour, uint64_t depth) {
        auto* canvas = static_cast<CanvasEntityLocal*>(scene->CreateCanvasEntity());
        Shape2D& shape = *canvas->CreateShape();
        shape.BeginFill(FillStyle(colour));
        shape.AddRectangle(0, 0, 6, 6);
        shape.BeginPath();
        canvas->SetPosition(x, y, 0.0);
        canvas->SetDepth(depth);
    }

    // Zoom z about (32, 32), moved by (dx, dy) pixels.
    static ViewDef Flight(double zoom, double dx = 0.0, double dy = 0.0) {
        ViewDef view;
        view.viewport = {0, 0, kTargetSize, kTargetSize};
        view.projection.SetOrtho(0, kTargetSize, kTargetSize, 0, -1, 1);
        view.view[0] = view.view[5] = zoom;
        view.view[12] = 32.0 * (1.0 - zoom) + dx;
        view.view[13] = 32.0 * (1.0 - zoom) + dy;
        return view;
    }

    struct Frame {
        std::vector<RGBA> pixels;
        // Draws, then the counts of texts, glyphs, pictures and tiles.
        std::vector<int64_t> counts;
        bool moved = false;
        // Texts whose matrices the kept render's table wrote.
        int64_t placed = 0;
    };
    Frame Draw(ViewDef view) {
        renderer->BeginFrame(kTargetSize, kTargetSize);
        renderer->RenderScene(scene, view);
        Frame frame;
        frame.pixels = ReadTarget();
        const FrameStats& stats = *renderer->GetStats();
        frame.counts = {Renderer::GetBackend()->GetCounters().drawElements,
                        stats.visibleTexts,
                        stats.vectorGlyphs,
                        stats.bitmapGlyphs,
                        stats.visibleImages,
                        stats.imageTiles,
                        stats.missingImageLevels,
                        stats.missingTileTextures};
        frame.moved = stats.movedCameraReplays != 0;
        frame.placed = stats.movedCameraPlacedTexts;
        renderer->EndFrame();
        return frame;
    }
    // Frames until every level, tile and outline wanted has arrived.
    void Settle(const ViewDef& view) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            Draw(view);
        } while ((!renderer->GetStats()->IsComplete() || renderer->GetStats()->imagesNotLoaded != 0 ||
                  GetJobSystem().GetPendingCount() != 0 || GetJobSystem().GetCompletedCount() != 0) &&
                 std::chrono::steady_clock::now() < end);
    }

    static int Differing(const std::vector<RGBA>& a, const std::vector<RGBA>& b) {
        int differ = 0;
        for (size_t i = 0; i < a.size(); ++i) differ += a[i] == b[i] ? 0 : 1;
        return differ;
    }

    zavra::test::TestFolder folder;
    Renderer* renderer = nullptr;
    std::shared_ptr<Scene> scene;
};

TEST_F(FlightsOverTextsAndPicturesTest, FramesAreThoseDrawnFromNothing) {
    const std::string small = folder / "small.png";
    ASSERT_TRUE(zavra::test::Magick("-size 128x96 gradient:red-blue -fill yellow -draw \"circle 64,48 64,20\" PNG32:" +
                                    small));
    // Three tiles across at its largest level, two at the next.
    const std::string wide = folder / "wide.png";
    ASSERT_TRUE(zavra::test::Magick("-size 1024x64 gradient:green-white -fill black -draw \"line 0,0 1023,63\" PNG32:" +
                                    wide));
    scene = renderer->CreateScene();
    AddSquare(4, 4, Color(0.9f, 0.2f, 0.1f, 1.0f), 1);
    AddSquare(52, 6, Color(0.1f, 0.7f, 0.3f, 1.0f), 3);
    AddSquare(8, 52, Color(0.2f, 0.3f, 0.9f, 0.8f), 5);
    // Outlines above a zoom of 1.0667, where 90 units are 4 times the
    // atlas's 24 pixels an em; the other from the atlas's level for up to
    // half its scale up to a zoom of 1.5.
    AddText("AV", 90.0f, 0x8030A0B0u, 32, 30, 2);
    AddText("Zavra flies", 8.0f, 0x202020FFu, 30, 12, 4);
    // 48 units across: the level 64 pixels across up to a zoom of 1.333.
    AddPicture(small, 48.0f, 36.0f, 22, 44, 6);
    // Off to the right, where only the last leg looks: 512 units across,
    // its largest level (three tiles) drawn above a zoom of 1.
    AddPicture(wide, 512.0f, 32.0f, 400, 32, 7);

    struct Leg {
        const char* name;
        ViewDef from;
        std::vector<ViewDef> views;
        // Per frame: drawn again from the kept render under the moved camera.
        std::vector<bool> moved;
        // Every entity found whatever the view, so that only the draws of
        // the entities in view decide.
        bool allFound = false;
        // Before the leg's first frame, and undone after the leg.
        std::function<void(bool)> edit = [](bool) {};
    };
    // Near the wide picture's boundary between its first two tiles, at
    // x = 144 + 0.4922 * 512 = 396 in the world (drawn at 32 + dx / 1.1).
    const auto tiles = [](double dx) {
        ViewDef view = Flight(1.1);
        view.view[12] = 32.0 - 1.1 * 396.0 + dx;
        return view;
    };
    const Leg legs[] = {
        {"zooming and panning, every text and picture as it was", Flight(1.15),
         {Flight(1.17), Flight(1.2), Flight(1.2, 2, 1), Flight(1.2, -3, 2), Flight(1.16)},
         {true, true, true, true, true}},
        {"a text switching from outlines to the atlas and back", Flight(1.1),
         {Flight(1.09), Flight(1.06), Flight(1.05), Flight(1.1), Flight(1.12)},
         {true, false, true, false, true}},
        {"a picture crossing into another level and back", Flight(1.2),
         {Flight(1.25), Flight(1.3), Flight(1.36), Flight(1.38), Flight(1.3), Flight(1.28)},
         {true, true, false, true, false, true}},
        {"a glyph's outline leaving the view and coming back", Flight(1.1),
         {Flight(1.1, 2, 0), Flight(1.1, 40, 0), Flight(1.1, 41, 0), Flight(1.1), Flight(1.1, 1, 0)},
         {true, false, true, false, true},
         true},
        {"a tile entering the view and leaving it", tiles(40.0),
         {tiles(38.0), tiles(20.0), tiles(19.0), tiles(40.0), tiles(41.0)},
         {true, false, true, false, true}},
        // A render that left a kind out is not kept.
        {"texts switched off", Flight(1.1), {Flight(1.12), Flight(1.14)}, {false, false}, false,
         [&](bool on) { renderer->enableTextEntities = !on; }},
        {"pictures switched off", Flight(1.1), {Flight(1.12), Flight(1.14)}, {false, false}, false,
         [&](bool on) { renderer->enableImageEntities = !on; }},
    };
    int moved = 0;
    int64_t placed = 0;
    for (const Leg& leg : legs) {
        SCOPED_TRACE(leg.name);
        ASSERT_EQ(leg.views.size(), leg.moved.size());
        static_cast<SceneLocal&>(*scene).cullingDisabled = leg.allFound;
        // Every level, tile and outline the leg draws is there before it starts.
        for (const ViewDef& view : leg.views) Settle(view);
        Settle(leg.from);
        Draw(leg.from);
        leg.edit(true);
        std::vector<Frame> flown;
        for (const ViewDef& view : leg.views) flown.push_back(Draw(view));
        for (size_t i = 0; i < leg.views.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            EXPECT_EQ(flown[i].moved, leg.moved[i]) << "drawn again under the moved camera, or not, against plan";
            moved += flown[i].moved;
            placed += flown[i].placed;
            renderer->DropKeptState();
            const Frame fresh = Draw(leg.views[i]);
            EXPECT_TRUE(renderer->GetStats()->IsComplete());
            EXPECT_EQ(Differing(flown[i].pixels, fresh.pixels), 0) << "pixels unlike those drawn from nothing";
            EXPECT_EQ(flown[i].counts, fresh.counts) << "draws or counts unlike those drawn from nothing";
            // Nothing gathered: every text, glyph batch and tile a draw of
            // its own, in draw order.
            renderer->streamSolidFills = false;
            const Frame separate = Draw(leg.views[i]);
            renderer->streamSolidFills = true;
            EXPECT_EQ(Differing(flown[i].pixels, separate.pixels), 0) << "pixels unlike those of separate draws";
            EXPECT_LE(flown[i].counts[0], separate.counts[0]) << "more draws than drawing each on its own";
        }
        leg.edit(false);
    }
    EXPECT_GE(moved, 12);
    EXPECT_GT(placed, 0) << "no text placed by the kept render's table";
}

// Texts drawn from the atlas under a moved camera are placed by the kept
// render's table, without their redraw, while the redraw would draw what
// they drew; where it would not (a text crossing into another atlas level,
// a glyph batch growing past a pixel, the atlas's pages gone), the frame is
// drawn in full. Every frame is compared with the same frame drawn by a
// renderer that has dropped everything it kept.
TEST_F(FlightsOverTextsAndPicturesTest, TextsPlacedByTheKeptRenderAreThoseDrawnFromNothing) {
    scene = renderer->CreateScene();
    AddSquare(4, 4, Color(0.9f, 0.2f, 0.1f, 1.0f), 1);
    // From the atlas level for a glyph scale up to 1 between zooms of 1 and
    // 2, its underline a shape.
    AddText("Zavra", 12.0f, 0x204080FFu, 12, 20, 2, true);
    // The level for up to half the scale up to a zoom of 1.333.
    AddText("flies", 9.0f, 0x202020FFu, 20, 44, 3);
    // Glyphs under a pixel until a zoom found below (a line long enough not
    // to be left out by the size test).
    TextEntityLocal& dust = AddText("dust on the lens of the camera", 0.8f, 0x000000FFu, 34, 14, 4);
    Settle(Flight(1.15));
    ASSERT_FALSE(dust.IsVectorMode());
    const auto& batches = dust.GetAtlasBatches(dust.GetAtlasLevel());
    ASSERT_EQ(batches.size(), 1u);
    // Where its largest glyph reaches a pixel one way or the other.
    const double pixel = 1.0 / std::max(batches[0].maxGlyphWidth, batches[0].maxGlyphHeight);
    ASSERT_GT(pixel, 1.2);
    ASSERT_LT(pixel, 3.0);

    struct Leg {
        const char* name;
        ViewDef from;
        std::vector<ViewDef> views;
        // Per frame: drawn again under the moved camera, and the texts placed.
        std::vector<bool> moved;
        std::vector<int64_t> placed;
        // Before the leg's frame `editBefore`.
        std::function<void()> edit = [] {};
        size_t editBefore = 0;
    };
    const Leg legs[] = {
        {"zooming and panning", Flight(1.15),
         {Flight(1.17), Flight(1.2), Flight(1.2, 2, 1), Flight(1.2, -3, 2), Flight(1.16)},
         {true, true, true, true, true},
         {3, 3, 3, 3, 3}},
        {"a text crossing into another atlas level and back", Flight(1.3),
         {Flight(1.32), Flight(1.34), Flight(1.36), Flight(1.32), Flight(1.31)},
         {true, false, true, false, true},
         {3, 0, 3, 0, 3}},
        {"a glyph batch growing past a pixel and back", Flight(pixel - 0.03),
         {Flight(pixel - 0.01), Flight(pixel + 0.01), Flight(pixel + 0.02), Flight(pixel - 0.01),
          Flight(pixel - 0.02)},
         {true, false, true, false, true},
         {3, 0, 3, 0, 3}},
        {"the atlas's pages released", Flight(1.15),
         {Flight(1.17), Flight(1.2), Flight(1.22), Flight(1.24)},
         {true, false, true, true},
         {3, 0, 3, 3},
         [&] { renderer->GetRendererFontManager().GetAtlas().ReleaseGlyphTextures(); },
         1},
    };
    for (const Leg& leg : legs) {
        SCOPED_TRACE(leg.name);
        ASSERT_EQ(leg.views.size(), leg.moved.size());
        ASSERT_EQ(leg.views.size(), leg.placed.size());
        for (const ViewDef& view : leg.views) Settle(view);
        Settle(leg.from);
        Draw(leg.from);
        std::vector<Frame> flown;
        for (size_t i = 0; i < leg.views.size(); ++i) {
            if (i == leg.editBefore) leg.edit();
            flown.push_back(Draw(leg.views[i]));
        }
        for (size_t i = 0; i < leg.views.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            EXPECT_EQ(flown[i].moved, leg.moved[i]) << "drawn again under the moved camera, or not, against plan";
            EXPECT_EQ(flown[i].placed, leg.placed[i]) << "texts placed by the table, against plan";
            renderer->DropKeptState();
            const Frame fresh = Draw(leg.views[i]);
            EXPECT_EQ(Differing(flown[i].pixels, fresh.pixels), 0) << "pixels unlike those drawn from nothing";
            EXPECT_EQ(flown[i].counts, fresh.counts) << "draws or counts unlike those drawn from nothing";
        }
    }
}

// A text's underline whose levels go between a kept render and the next
// frame under a moved camera: the frame draws the underline as a frame
// drawn from nothing does, from the level there now, and is drawn again
// from the kept render only while the level drawn is still there.
TEST_F(FlightsOverTextsAndPicturesTest, UnderlinesWhoseLevelsWentAreDrawnAsFromNothing) {
    scene = renderer->CreateScene();
    AddSquare(4, 4, Color(0.9f, 0.2f, 0.1f, 1.0f), 1);
    TextEntityLocal* text = &AddText("Zavra", 12.0f, 0x204080FFu, 6, 20, 2, true);
    AddText("flies", 10.0f, 0x202020FFu, 20, 44, 3);
    const ViewDef from = Flight(1.15), to = Flight(1.2, 2, 1);

    // The underline's model and the level the text drew it at.
    const auto underline = [&]() -> ShapeModel& {
        return *text->GetDecorationShapes().at(0)->shape;
    };
    const auto level = [&] { return text->GetDrawnRecord().level; };
    struct Case {
        const char* name;
        std::function<void()> edit;
        bool moved;
    };
    const Case cases[] = {
        {"kept as drawn", [] {}, true},
        {"released and made again", [&] {
             underline().ReleaseLODs();
             underline().GenerateLOD(level());
         }, false},
        // The buffer drawn stays in the cache meanwhile, with the old outline.
        {"released and made again from a thicker outline", [&] {
             underline().ReleaseLODs();
             Shape2D& shape = *underline().GetShape();
             shape.Clear();
             shape.BeginFill(FillStyle(Color(0.1f, 0.6f, 0.2f, 1.0f)));
             shape.AddRectangle(0, 0, 40, 8);
             shape.BeginPath();
             underline().GenerateLOD(level());
         }, false},
        {"released, not made again", [&] { underline().ReleaseLODs(); }, false},
        {"its buffer dropped from the cache", [&] {
             const ShapeModel::LOD& drawn = underline().GetLOD(level());
             auto& lru = ShapeModel::GetVertexBufferCache()->lru;
             lru.GetLoader().Unload(lru.Remove(drawn.vertexBufferId));
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settle(to);
        Settle(from);
        Draw(from);
        ASSERT_GE(level(), 0);
        ASSERT_TRUE(underline().HasLOD(level()));
        c.edit();
        const Frame flown = Draw(to);
        EXPECT_EQ(flown.moved, c.moved) << "drawn again under the moved camera, or not, against plan";
        renderer->DropKeptState();
        const Frame fresh = Draw(to);
        EXPECT_EQ(Differing(flown.pixels, fresh.pixels), 0) << "pixels unlike those drawn from nothing";
        EXPECT_EQ(flown.counts[0], fresh.counts[0]) << "draws unlike those drawn from nothing";
    }
}

// Each shape of a text (its glyph outlines, its underline) is drawn with
// the view-projection times the text's transform times the shape's
// placement, narrowed to floats, to the bit, under views that keep to the
// plane and views that do not.
TEST_F(FlightsOverTextsAndPicturesTest, TextShapesAreDrawnWithTheWholeProduct) {
    scene = renderer->CreateScene();
    TextEntityLocal* text = &AddText("AV", 90.0f, 0x8030A0B0u, 20, 30, 1, true);
    struct Case {
        const char* name;
        ViewDef view;
    };
    ViewDef leaning = Flight(1.2, 3, -2);
    leaning.view[2] = 0.25;  // z takes some x: no longer planar
    ViewDef halved = Flight(2.6, -4, 5);
    halved.view[15] = 2.0;
    const Case cases[] = {
        {"zoomed", Flight(1.2)},
        {"zoomed and moved", Flight(1.25, 7, -3)},
        {"w of 2", halved},
        {"not planar", leaning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewDef view = c.view;
        view.UpdateMatrices();
        Settle(view);
        Draw(view);
        ASSERT_TRUE(text->IsVectorMode());
        const Matrix4 viewModel = view.viewProjection * text->GetTransform();
        size_t shapes = 0;
        for (const auto* list : {&text->GetDecorationShapes(), &text->GetVisibleGlyphShapes()}) {
            for (const auto& record : *list) {
                Matrix4 placement;
                placement[0] = placement[5] = record->placement.scale;
                placement[12] = record->placement.x;
                placement[13] = record->placement.y;
                const Matrix4f expected = viewModel.GeneralProduct(placement).ToFloat();
                EXPECT_EQ(std::memcmp(expected.data(), record->drawParams.mvp, sizeof(record->drawParams.mvp)), 0)
                    << "shape " << shapes;
                ++shapes;
            }
        }
        EXPECT_GE(shapes, 3u) << "the underline and both glyphs";
    }
}

// Texts sharing an atlas page and pictures sharing a file are one draw
// each kind, among squares, when nothing overlaps; where they overlap, the
// draws keep their order. Each arrangement's frame, drawn in full and
// served under a moved camera, has the pixels of the same frame with every
// command drawn on its own.
TEST_F(FlightsOverTextsAndPicturesTest, GatheredDrawsKeepTheOrderOfThoseThatOverlap) {
    const std::string red = folder / "red.png";
    ASSERT_TRUE(zavra::test::Magick("-size 128x96 gradient:red-yellow PNG32:" + red));
    enum Kind { kSquare, kText, kRed };
    struct Placed {
        Kind kind;
        double x, y;
    };
    struct Arrangement {
        const char* name;
        std::vector<Placed> placed;  // in depth order
        // Draws of a served frame: one per kind, or (0) none gathered
        // across the layers, as many as drawing each on its own.
        int64_t draws;
    };
    const Arrangement arrangements[] = {
        {"apart: one draw per kind",
         {{kSquare, 2, 2}, {kText, 10, 4}, {kRed, 2, 14}, {kSquare, 20, 14}, {kText, 30, 4}, {kRed, 30, 14},
          {kSquare, 50, 2}, {kText, 2, 40}, {kRed, 20, 30}, {kSquare, 44, 44}, {kText, 30, 52}, {kRed, 2, 52}},
         3},
        {"stacked: each layer its own draw",
         {{kRed, 10, 10}, {kText, 8, 14}, {kSquare, 12, 14}, {kText, 10, 12}, {kRed, 14, 16}},
         0},
    };
    for (const Arrangement& arrangement : arrangements) {
        SCOPED_TRACE(arrangement.name);
        renderer->DropKeptState();
        scene = renderer->CreateScene();
        uint64_t depth = 1;
        for (const Placed& p : arrangement.placed) {
            switch (p.kind) {
                case kSquare:
                    AddSquare(p.x, p.y, Color(0.2f, 0.8f, 0.4f, 0.7f), depth++);
                    break;
                case kText:
                    AddText("Za", 8.0f, 0x902020E0u, p.x, p.y, depth++);
                    break;
                case kRed:
                    AddPicture(red, 16.0f, 12.0f, p.x, p.y, depth++);
                    break;
            }
        }
        const ViewDef views[] = {Flight(1.0), Flight(1.01, 1, -1), Flight(1.0, -2, 1)};
        for (const ViewDef& view : views) Settle(view);
        Draw(views[0]);
        for (size_t i = 1; i < std::size(views); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Frame served = Draw(views[i]);
            EXPECT_TRUE(served.moved);
            renderer->DropKeptState();
            const Frame full = Draw(views[i]);
            renderer->streamSolidFills = false;
            const Frame separate = Draw(views[i]);
            renderer->streamSolidFills = true;
            const int64_t draws = arrangement.draws != 0 ? arrangement.draws : separate.counts[0];
            EXPECT_EQ(served.counts[0], draws);
            EXPECT_EQ(full.counts[0], draws);
            if (arrangement.draws != 0) {
                EXPECT_GT(separate.counts[0], draws);
            }
            EXPECT_EQ(Differing(served.pixels, separate.pixels), 0) << "served pixels unlike separate draws";
            EXPECT_EQ(Differing(full.pixels, separate.pixels), 0) << "pixels unlike separate draws";
            Draw(views[i]);
        }
    }
}

}  // namespace flights_over_texts_and_pictures_test
}  // namespace zavra::render::test
