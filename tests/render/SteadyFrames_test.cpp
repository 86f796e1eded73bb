// A renderer keeps what it computed for a canvas entity from one frame to the
// next (the matrix and level of detail under the view, the draw list, the
// entity's vertices in the merged stream), and a whole scene render that
// nothing has changed since is drawn again as it was. A scene edited between
// frames (entities moved through every setter, turned, scaled into another
// level, restyled, re-ordered, hidden, reshaped, added, removed and cleared
// away, the view zoomed and back, the renderer's switches turned, the cached
// levels evicted, commands flushed by hand between renders) must still draw,
// frame after frame, exactly the pixels of the same scene built afresh and
// drawn once, with the same draws and counts: anything kept past a change it
// depends on would show.

#include "render/Renderer.h"

#include "tests/render/GLTestContext.h"

#include "foundation/ColorTransform.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "foundation/Transform2D.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/ImageEntityLocal.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"
#include "render/shapes/Shape2D.h"
#include "tests/foundation/TestFolder.h"
#include "tests/render/image/ImageSystemSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace zavra::render::test {
namespace steady_frames_test {

// What an entity is: enough to build it again from nothing.
struct Item {
    bool present = true;
    double x = 0, y = 0, scaleX = 1, scaleY = 1, angle = 0;
    double width = 4, height = 4;
    Color colour;
    bool gradient = false;
    bool radial = false;      // a two-stop radial gradient
    bool threeStops = false;  // a gradient drawn on its own, from the level's buffer
    bool hairline = false;
    bool inset = false;       // a second shape, a small square inside the first
    float alpha = 1.0f;
    bool hidden = false;
    uint64_t depth = 0;
    std::optional<ColorTransform> colours;
};

class SteadyFramesTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        GetJobSystem().Start();
        render::Init();
        renderer = Renderer::Get();
        renderer->Init();
    }
    void TearDown() override {
        live.reset();
        renderer->Unload();
        render::Shutdown();
        GetJobSystem().Stop();
        GLTest::TearDown();
    }

    // Small solid rectangles, hairlines and two-stop gradients scattered over
    // the target, some overlapping, in a shuffled depth order.
    void MakeItems() {
        std::mt19937 random(68);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < 60; ++i) {
            Item item;
            item.x = 56.0 * unit(random);
            item.y = 56.0 * unit(random);
            item.angle = unit(random) < 0.3 ? 6.0 * unit(random) : 0.0;
            item.width = 3.0 + 6.0 * unit(random);
            item.height = 3.0 + 6.0 * unit(random);
            item.colour = Color(float(unit(random)), float(unit(random)), float(unit(random)),
                                float(0.5 + 0.5 * unit(random)));
            item.gradient = i % 6 == 5;
            item.threeStops = i % 10 == 3;
            item.hairline = i % 9 == 4;
            item.inset = i % 7 == 2;
            item.depth = static_cast<uint64_t>((i * 37) % 60);
            items.push_back(item);
        }
    }

    static FillStyle FillOf(const Item& item) {
        if (item.threeStops) {
            return FillStyle::FromStops({{item.colour, 0.0}, {Color(1, 1, 1, 1), 0.5}, {Color(0, 0, 0, 1), 1.0}}, 0, 0,
                                        0, 0, 1, 1);
        }
        if (item.radial) {
            return FillStyle::FromStopsRadial({{item.colour, 0.0}, {Color(0, 0, 0, 1), 1.0}}, 0, 0, 0.5, 0.5, 0.5, 0.4,
                                              0.5);
        }
        return item.gradient ? FillStyle::TwoColor(item.colour, Color(0, 0, 0, 1)) : FillStyle(item.colour);
    }
    static void DrawMain(const Item& item, Shape2D& shape) {
        if (item.hairline) {
            shape.BeginStroke(StrokeStyle(item.colour, 0.0));
            shape.AddLine(0, 0, item.width, item.height);
        } else {
            shape.BeginFill(FillOf(item));
            shape.AddRectangle(0, 0, item.width, item.height);
        }
        shape.BeginPath();
    }
    static void DrawInset(const Item& item, Shape2D& shape) {
        shape.BeginFill(FillStyle(Color(1.0f - item.colour.r, 1.0f - item.colour.g, 0.5f, 1.0f)));
        shape.AddRectangle(1, 1, 2.5, 2.5);
        shape.BeginPath();
    }

    static void Apply(const Item& item, CanvasEntityLocal& canvas) {
        DrawMain(item, *canvas.CreateShape());
        if (item.inset) DrawInset(item, *canvas.CreateShape());
        canvas.SetPositionScaleRotation({item.x, item.y}, {item.scaleX, item.scaleY}, item.angle);
        canvas.SetAlpha(item.alpha);
        canvas.SetHidden(item.hidden);
        canvas.SetDepth(item.depth);
        if (item.colours) canvas.SetColorTransform(*item.colours);
    }

    CanvasEntityLocal* Create(SceneLocal& scene, const Item& item) {
        auto* canvas = static_cast<CanvasEntityLocal*>(scene.CreateCanvasEntity());
        Apply(item, *canvas);
        return canvas;
    }

    // The scene as the items now say, made from nothing.
    std::shared_ptr<Scene> Fresh() {
        std::shared_ptr<Scene> scene = renderer->CreateScene();
        for (const Item& item : items) {
            if (item.present) Create(static_cast<SceneLocal&>(*scene), item);
        }
        static_cast<SceneLocal&>(*scene).cullingDisabled = sceneCullingDisabled;
        if (!picture.empty()) AddPicture(*scene);
        return scene;
    }
    // The picture file, in the box (40, 36)-(56, 52) above every item.
    void AddPicture(Scene& scene) {
        auto* image = static_cast<ImageEntityLocal*>(scene.CreateImageEntity(Path(picture)));
        image->SetSize(16.0f, 16.0f);
        image->SetPosition(48.0, 44.0, 0.0);
        image->SetDepth(1000);
    }
    void MakeLive() {
        live = renderer->CreateScene();
        for (const Item& item : items) entities.push_back(Create(static_cast<SceneLocal&>(*live), item));
    }

    // What a frame drew and counted, besides its pixels.
    struct Counts {
        int32_t draws = 0, triangles = 0, lines = 0;
        uint32_t visible = 0, canvas = 0, byTree = 0, bySize = 0, byAlpha = 0, shapes = 0, missing = 0;
        friend bool operator==(const Counts&, const Counts&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Counts& c) {
            return out << "draws " << c.draws << ", triangles " << c.triangles << ", lines " << c.lines
                       << ", visible " << c.visible << ", canvas " << c.canvas << ", culled by tree " << c.byTree
                       << ", by size " << c.bySize << ", by alpha " << c.byAlpha << ", shapes " << c.shapes
                       << ", missing levels " << c.missing;
        }
    };
    struct Frame {
        std::vector<RGBA> pixels;
        Counts counts;
        // Whether it was drawn again from the kept render under a moved
        // camera: wholly, or the entities the kept render drew and the
        // others in full.
        bool moved = false;
        bool part = false;
    };

    Frame Draw(const std::shared_ptr<Scene>& scene, ViewDef view) {
        renderer->BeginFrame(kTargetSize, kTargetSize);
        if (betweenRenders) betweenRenders();
        renderer->RenderScene(scene, view);
        Frame frame;
        frame.pixels = ReadTarget();
        const BackendCounters& backend = Renderer::GetBackend()->GetCounters();
        const FrameStats& stats = *renderer->GetStats();
        frame.counts = {backend.drawElements, backend.triangles,    backend.lines,
                        stats.visibleEntities, stats.visibleCanvas, stats.culledByTree,
                        stats.culledBySize,    stats.culledByAlpha, stats.entityShapes,
                        stats.missingShapeLevels};
        frame.moved = stats.movedCameraReplays != 0;
        frame.part = stats.movedCameraPartReplays != 0;
        renderer->EndFrame();
        return frame;
    }
    // Flies the live scene through the views, every level they draw made
    // first, and compares each frame with the same frame drawn by a
    // renderer that has dropped what it kept: pixels and counts. Returns
    // how many were drawn partly from the table of the frame before.
    int FlownAsFromNothing(const std::vector<ViewDef>& views) {
        for (const ViewDef& view : views) Settled(live, view);
        Settled(live, views.front());
        std::vector<Frame> flown;
        for (const ViewDef& view : views) flown.push_back(Draw(live, view));
        int part = 0;
        for (size_t i = 0; i < views.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            part += flown[i].part;
            renderer->DropKeptState();
            const Frame fresh = Draw(live, views[i]);
            EXPECT_TRUE(renderer->GetStats()->IsComplete());
            EXPECT_EQ(Differing(flown[i].pixels, fresh.pixels), 0) << "pixels unlike those drawn from nothing";
            EXPECT_EQ(flown[i].counts, fresh.counts) << "draws or counts unlike those drawn from nothing";
        }
        return part;
    }
    // Frames until every wanted level has arrived (or ten seconds); the
    // last one.
    Frame Settled(const std::shared_ptr<Scene>& scene, const ViewDef& view) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        Frame frame;
        do {
            frame = Draw(scene, view);
        } while ((!renderer->GetStats()->IsComplete() || GetJobSystem().GetPendingCount() != 0 ||
                  GetJobSystem().GetCompletedCount() != 0) &&
                 std::chrono::steady_clock::now() < end);
        return frame;
    }

    // Pixels map to world units one to one at zoom 1; `span` world units
    // across the projection, the view scaling by `zoom`.
    static ViewDef View(double zoom, double span = kTargetSize) {
        ViewDef view;
        view.viewport = {0, 0, kTargetSize, kTargetSize};
        view.projection.SetOrtho(0, span, span, 0, -1, 1);
        view.view[0] = view.view[5] = zoom;
        return view;
    }

    // The view drawn into the top-left 32 x 32 pixels of the target.
    static ViewDef Narrowed(ViewDef view) {
        view.viewport = {0, 0, kTargetSize / 2, kTargetSize / 2};
        return view;
    }

    static int Differing(const std::vector<RGBA>& a, const std::vector<RGBA>& b) {
        int differ = 0;
        for (size_t i = 0; i < a.size(); ++i) differ += a[i] == b[i] ? 0 : 1;
        return differ;
    }

    // The settled frame of the live scene is that of the scene built afresh,
    // and the steady frames after it draw and count it again.
    void ExpectAsFresh(const Frame& kept, const ViewDef& view) {
        const Frame fresh = Settled(Fresh(), view);
        EXPECT_EQ(Differing(kept.pixels, fresh.pixels), 0) << "pixels unlike those of the scene built afresh";
        EXPECT_EQ(kept.counts, fresh.counts) << "draws or counts unlike those of the scene built afresh";
    }
    void ExpectSteady(const Frame& kept, const ViewDef& view) {
        for (int n = 0; n < 2; ++n) {
            const Frame again = Draw(live, view);
            EXPECT_EQ(Differing(again.pixels, kept.pixels), 0) << "a steady frame drew otherwise";
            EXPECT_EQ(again.counts, kept.counts) << "a steady frame drew or counted otherwise";
        }
    }

    Renderer* renderer = nullptr;
    std::vector<Item> items;
    std::shared_ptr<Scene> live;
    std::vector<CanvasEntityLocal*> entities;  // of `live`, one per item (null once removed)
    // Run in every frame before the scene renders.
    std::function<void()> betweenRenders;
    // Given to the scenes built afresh.
    bool sceneCullingDisabled = false;
    std::string picture;
};

TEST_F(SteadyFramesTest, EditedSceneDrawsThePixelsOfTheSameSceneBuiltAfresh) {
    MakeItems();
    MakeLive();
    auto& scene = static_cast<SceneLocal&>(*live);

    // Each step edits the items and, through the one setter or scene call
    // that edit needs, the live entities alike; then the live scene draws.
    const auto place = [&](size_t i) {
        entities[i]->SetPositionScaleRotation({items[i].x, items[i].y}, {items[i].scaleX, items[i].scaleY},
                                              items[i].angle);
    };
    // Unturned items moved to a place a float holds exactly.
    const auto move = [&](size_t i, double x, double y) {
        items[i].angle = 0.0;
        items[i].x = x;
        items[i].y = y;
    };
    std::unique_ptr<CanvasEntityLocal> outside;
    struct Step {
        const char* name;
        ViewDef view;
        std::function<void()> edit;
        bool changesPixels;
        // Run before the frame that precedes the edit.
        std::function<void()> prepare = [] {};
    };
    const ColorTransform reddish(Color(1.0f, 0.4f, 0.4f, 1.0f), Color(0.3f, 0.0f, 0.0f, 0.0f));
    const Step steps[] = {
        {"first frames", View(1.0), [] {}, true},
        {"nothing changed", View(1.0), [] {}, false},
        {"moved", View(1.0),
         [&] {
             for (size_t i : {3u, 17u, 40u}) items[i].x += 5.0, items[i].y -= 3.0, place(i);
         },
         true},
        {"placed by a matrix", View(1.0),
         [&] {
             move(14, 21.5, 9.25);
             Matrix4 m;
             m[0] = items[14].scaleX;
             m[5] = items[14].scaleY;
             m[12] = items[14].x;
             m[13] = items[14].y;
             entities[14]->SetTransform(m);
         },
         true},
        {"placed by a position", View(1.0),
         [&] {
             items[15].x = 40.5;
             items[15].y = 30.75;
             entities[15]->SetPosition(40.5, 30.75, 0.0);
         },
         true},
        {"placed by a 2-D transform", View(1.0),
         [&] {
             move(16, 2.5, 44.0);
             entities[16]->SetTransform2D(Transform2D(2.5, 44.0, 1.0, 0.0));
         },
         true},
        {"turned", View(1.0), [&] { items[8].angle += 0.7, place(8); }, true},
        {"scaled into another level", View(1.0),
         [&] {
             items[11].scaleX = items[11].scaleY = 5.0;
             items[12].scaleX = items[12].scaleY = 0.15;
             place(11);
             place(12);
         },
         true},
        {"made translucent", View(1.0),
         [&] {
             for (size_t i : {5u, 7u, 13u}) {  // a gradient, a fill, a hairline
                 items[i].alpha = 0.4f;
                 entities[i]->SetAlpha(0.4f);
             }
         },
         true},
        {"colour-transformed", View(1.0),
         [&] {
             for (size_t i : {20u, 23u}) {  // a fill, a gradient
                 items[i].colours = reddish;
                 entities[i]->SetColorTransform(reddish);
             }
         },
         true},
        {"re-ordered", View(1.0),
         [&] {
             items[30].depth = 1000;
             entities[30]->SetDepth(1000);
         },
         true},
        {"put in a layer", View(1.0),
         [&] {
             items[0].depth = uint64_t(1) << 32;
             entities[0]->SetLayer(1);
         },
         true},
        {"put above another", View(1.0),
         [&] {
             items[24].depth = items[0].depth + 3;
             entities[24]->SetDepthAbove(*entities[0], 3);
         },
         true},
        {"hidden", View(1.0),
         [&] {
             items[34].hidden = true;
             entities[34]->SetHidden(true);
         },
         true},
        {"a shape added", View(1.0),
         [&] {
             items[42].inset = true;
             auto shape = std::make_shared<Shape2D>();
             DrawInset(items[42], *shape);
             entities[42]->AddShape(shape);
         },
         true},
        {"a shape made and drawn into", View(1.0),
         [&] {
             items[19].inset = true;
             DrawInset(items[19], *entities[19]->CreateShape());
         },
         true},
        {"a shape removed", View(1.0),
         [&] {
             items[42].inset = false;
             entities[42]->RemoveShape(entities[42]->GetShapes().back()->GetShape());
         },
         true},
        {"a shape redrawn in place", View(1.0),
         [&] {
             items[21].colour = Color(0.2f, 0.7f, 0.9f, 1.0f);
             items[21].hairline = false;
             items[21].threeStops = false;
             items[21].gradient = false;
             Shape2D& shape = *entities[21]->GetShapes().front()->GetShape();
             shape.Clear();
             DrawMain(items[21], shape);
             entities[21]->Invalidate();
         },
         true},
        {"an entity added", View(1.0),
         [&] {
             entities.push_back(outside.get());
             scene.AddEntity(std::move(outside));
         },
         true,
         [&] {
             // Made for the scene but not yet in it: its setters ran before
             // the frame that precedes the addition.
             Item added = items[6];
             added.x = 20.0;
             added.y = 30.0;
             added.depth = 7;
             added.colour = Color(0.1f, 0.9f, 0.2f, 1.0f);
             items.push_back(added);
             outside = std::make_unique<CanvasEntityLocal>(&scene);
             Apply(added, *outside);
         }},
        {"entities destroyed", View(1.0),
         [&] {
             for (size_t i : {2u, 33u, 47u}) {
                 scene.DestroyEntity(entities[i]);
                 entities[i] = nullptr;
                 items[i].present = false;
             }
         },
         true},
        {"cached levels evicted", View(1.0),
         [&] {
             auto& cache = Renderer::GetVertexBufferCache()->lru;
             while (cache.GetCount() != 0) cache.EvictOldest();
         },
         false},
        // The view-projection as before, the size test's projection not.
        {"view and projection rescaled alike", View(2.0, 2.0 * kTargetSize), [] {}, true},
        {"zoomed", View(1.6), [] {}, true},
        // The matrices as before, the viewport not.
        {"viewport narrowed", Narrowed(View(1.6)), [] {}, true},
        {"zoomed back", View(1.0), [] {}, true},
        {"nothing changed again", View(1.0), [] {}, false},
    };
    Frame before;
    ViewDef last = View(1.0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.prepare();
        // The frames just before the edit are the live scene's, so that what
        // they left in the renderer is there to be kept.
        Draw(live, last);
        Draw(live, last);
        step.edit();
        last = step.view;
        const Frame kept = Settled(live, step.view);
        // Levels are made again for what is drawn (none was left cached).
        EXPECT_NE(Renderer::GetVertexBufferCache()->lru.GetCount(), 0u);
        ExpectSteady(kept, step.view);
        ExpectAsFresh(kept, step.view);
        if (!before.pixels.empty()) {
            EXPECT_EQ(Differing(kept.pixels, before.pixels) != 0, step.changesPixels);
        }
        before = kept;
    }

    SCOPED_TRACE("cleared");
    Draw(live, last);
    scene.Clear();
    entities.clear();
    for (Item& item : items) item.present = false;
    const Frame kept = Settled(live, last);
    ExpectSteady(kept, last);
    ExpectAsFresh(kept, last);
}

// The renderer's switches and the scene's, turned between steady frames: the
// frames after draw and count what the scene built afresh does under them.
TEST_F(SteadyFramesTest, TurnedSwitchesDrawAsTheSceneBuiltAfresh) {
    MakeItems();
    items[31].hidden = true;
    items[13].alpha = 0.0f;
    MakeLive();
    struct Switch {
        const char* name;
        std::function<void(bool)> turn;
    };
    const Switch switches[] = {
        {"view culling off", [&](bool on) { renderer->disableViewCulling = on; }},
        {"scene culling off",
         [&](bool on) {
             sceneCullingDisabled = on;
             static_cast<SceneLocal&>(*live).cullingDisabled = on;
         }},
        {"draws not merged", [&](bool on) { renderer->mergeDrawCommands = !on; }},
        {"solid fills not streamed", [&](bool on) { renderer->streamSolidFills = !on; }},
        {"canvas entities off", [&](bool on) { renderer->enableVectorEntities = !on; }},
        {"draw commands skipped", [&](bool on) { renderer->skipDrawCommands = on; }},
    };
    // Zoomed in, so that the tree leaves some entities out.
    const ViewDef view = View(1.6);
    const Frame plain = Settled(live, view);
    for (const Switch& one : switches) {
        SCOPED_TRACE(one.name);
        Draw(live, view);
        Draw(live, view);
        one.turn(true);
        const Frame kept = Settled(live, view);
        EXPECT_TRUE(kept.counts != plain.counts || Differing(kept.pixels, plain.pixels) != 0)
            << "the switch changed nothing";
        ExpectSteady(kept, view);
        ExpectAsFresh(kept, view);
        one.turn(false);
        const Frame back = Settled(live, view);
        EXPECT_EQ(Differing(back.pixels, plain.pixels), 0);
        EXPECT_EQ(back.counts, plain.counts);
    }
}

// Commands queued by hand around a scene render (as an entity kind's drawing
// does), flushed before it or left for its flush.
TEST_F(SteadyFramesTest, CommandsQueuedBetweenRendersAreDrawnWithTheScene) {
    MakeItems();
    MakeLive();
    const ViewDef view = View(1.0);
    Settled(live, view);
    // A square of one live entity's level, drawn again over the middle.
    CanvasEntityLocal& source = *entities[0];
    const CanvasDrawList::ShapeRef shape = source.GetDrawList().GetShapes()[0];
    ASSERT_NE(shape.buffer, nullptr);
    const TessellatorBatch& batch = source.GetShapes()[0]->GetLOD(shape.level).batches[0];
    TextCanvasUniforms uniforms;
    Matrix4 place;
    place[0] = place[5] = 4.0;
    place[12] = 20.0;
    place[13] = 24.0;
    const Matrix4f mvp = (View(1.0).projection * place).ToFloat();
    std::copy(mvp.begin(), mvp.end(), uniforms.mvp);
    const float colour[4] = {0.9f, 0.1f, 0.6f, 1.0f};
    std::copy(colour, colour + 4, uniforms.color);
    DrawCommand command;
    command.sortKey = ~uint64_t(0);
    command.programId = ProgramId::TextCanvas;
    command.shader = renderer->FindShader(ProgramId::TextCanvas);
    command.uniforms = &uniforms;
    command.state = Renderer::EntityState();
    command.vertexBuffer = shape.buffer;
    command.primitive = 2;
    command.vertexOffset = batch.firstVertex * 8;
    command.firstIndex = batch.firstIndex;
    command.indexCount = batch.indexCount;

    for (const bool flushed : {true, false}) {
        SCOPED_TRACE(flushed ? "flushed before the render" : "left for the render's flush");
        betweenRenders = nullptr;
        const Frame plain = Settled(live, view);
        Draw(live, view);
        betweenRenders = [&] {
            renderer->QueueDrawCommand(command, false);
            if (flushed) renderer->FlushDrawCommands();
        };
        const Frame kept = Settled(live, view);
        EXPECT_NE(Differing(kept.pixels, plain.pixels), 0) << "the square is not drawn";
        ExpectSteady(kept, view);
        ExpectAsFresh(kept, view);
        // No more commands by hand: the scene alone again.
        Draw(live, view);
        betweenRenders = nullptr;
        const Frame alone = Draw(live, view);
        EXPECT_EQ(Differing(alone.pixels, plain.pixels), 0) << "the square is drawn without its command";
        EXPECT_EQ(alone.counts, plain.counts);
    }
}

// Steady frames find the buffers of the levels they draw, as frames that
// walk the entities do: the lookups are counted alike, and the buffers stay
// the most recently used, so that the cache evicts others first.
TEST_F(SteadyFramesTest, SteadyFramesKeepTheirLevelsRecentInTheCache) {
    MakeItems();
    MakeLive();
    std::vector<Item> drawn = items;
    for (Item& item : items) item.colour = Color(item.colour.g, item.colour.b, item.colour.r, 1.0f);
    const std::shared_ptr<Scene> other = Fresh();
    items = drawn;
    const ViewDef view = View(1.0);
    Settled(other, view);
    Settled(live, view);
    const auto buffersOf = [](const Scene& scene) {
        std::set<uint64_t> ids;
        for (const std::unique_ptr<Entity>& entity : static_cast<const SceneLocal&>(scene).GetEntities()) {
            for (const auto& shape : static_cast<CanvasEntityLocal&>(*entity).GetDrawList().GetShapes()) {
                if (shape.bufferId != 0) ids.insert(shape.bufferId);
            }
        }
        return ids;
    };
    const std::set<uint64_t> ours = buffersOf(*live);
    const std::set<uint64_t> theirs = buffersOf(*other);
    ASSERT_FALSE(ours.empty());
    ASSERT_FALSE(theirs.empty());
    for (uint64_t id : ours) ASSERT_EQ(theirs.count(id), 0u) << "the scenes share a level";

    auto& cache = Renderer::GetVertexBufferCache()->lru;
    const auto lookups = [&](const std::shared_ptr<Scene>& scene) {
        const int32_t requests = cache.GetRequests(), hits = cache.GetHits();
        Draw(scene, view);
        return std::pair(cache.GetRequests() - requests, cache.GetHits() - hits);
    };
    // The other scene's render first, so that the next one walks the entities.
    Draw(other, view);
    const auto walked = lookups(live);
    EXPECT_NE(walked.first, 0);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(lookups(live), walked);

    for (uint64_t id : theirs) cache.Find(id);
    Draw(live, view);
    const std::vector<uint64_t> order = cache.GetOrder();
    size_t firstOurs = order.size(), lastTheirs = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (ours.count(order[i]) != 0) firstOurs = std::min(firstOurs, i);
        if (theirs.count(order[i]) != 0) lastTheirs = i;
    }
    EXPECT_GT(firstOurs, lastTheirs) << "a buffer the frame drew is older than one it did not";
}

// A picture joins a settled scene of canvas entities: while it loads, the
// frames draw its placeholder and ask for its levels and tiles, and once it
// is there they draw it.
class SteadyFramesWithPicturesTest : public SteadyFramesTest {
protected:
    void SetUp() override {
        // The picture's level caches go into the test's folder.
        zavra::test::UsePictureFolders(folder);
        SteadyFramesTest::SetUp();
    }
    zavra::test::TestFolder folder;
};

// A camera flying over the scene: zooming about the middle of the items and
// panning, while every item stays in view at one level, while items leave
// and enter the view, while a zoom crosses a level or the size test's
// threshold, and after edits and switches between the frames. Each frame is
// compared with the same frame drawn by a renderer that has dropped what it
// kept; the frames drawn again from the kept render under the moved camera
// are those where only the camera changed and it finds, keeps and draws at
// their levels the entities the frame before drew; where it finds others
// too, or fewer, those the frame before drew are drawn from its table when
// they stay at their levels.
TEST_F(SteadyFramesTest, FlightFramesAreThoseDrawnFromNothing) {
    MakeItems();
    // An item without colour and one hidden: found, tested for size, not drawn.
    items[13].alpha = 0.0f;
    items[31].hidden = true;
    MakeLive();
    // Zoom z about the middle of the items, moved by (dx, dy) pixels, through
    // a projection `span` units across. The items lie within 0..65: at zoom
    // 0.95 (level 1) and 1.03 (level 2) about (32, 32) every one is in view,
    // and panned by up to 8 pixels at zoom 0.7.
    const auto flight = [](double zoom, double dx = 0.0, double dy = 0.0, double span = kTargetSize) {
        ViewDef view = View(zoom, span);
        view.view[12] = 32.0 * (1.0 - zoom) + dx;
        view.view[13] = 32.0 * (1.0 - zoom) + dy;
        return view;
    };
    struct Leg {
        const char* name;
        // Before the leg's frame `editAt`, the first with the kept render of
        // `from`.
        std::function<void()> edit;
        ViewDef from;
        std::vector<ViewDef> views;
        // Per frame: drawn again from the kept render under the moved camera
        // ('m'), its entities that the kept render drew drawn from it and
        // the others in full ('p'), or drawn in full ('-').
        std::string plan;
        // Undoes the edit after the leg.
        std::function<void()> undo = [] {};
        size_t editAt = 0;
    };
    const auto nothing = [] {};
    const ColorTransform reddish(Color(1.0f, 0.4f, 0.4f, 1.0f), Color(0.3f, 0.0f, 0.0f, 0.0f));
    const Leg legs[] = {
        {"zooming, every item in view", nothing, flight(0.9),
         {flight(0.88), flight(0.85), flight(0.8), flight(0.75), flight(0.7), flight(0.9)},
         "mmmmmm"},
        {"panning, every item in view", nothing, flight(0.7),
         {flight(0.7, 3, 1), flight(0.7, 6, 4), flight(0.7, 8, -5), flight(0.7, -9, 8), flight(0.7, 0.5, 0.25)},
         "mmmmm"},
        {"the same view again, then back", nothing, flight(0.8),
         {flight(0.85), flight(0.85), flight(0.8), flight(0.8), flight(0.85)},
         "m-m-m"},
        // The items still in view are drawn from the table of the render
        // before, which the render fills again.
        {"panning items out of view and back", nothing, flight(0.7),
         {flight(0.7, -25, 0), flight(0.7, -25, -30), flight(0.7, 4, 2), flight(0.7, 5, 3), flight(0.7, 6, 3)},
         "pppmm"},
        // Items enter and leave the view from frame to frame: those the frame
        // before drew are drawn from its table, the others in full.
        {"panning across items entering and leaving", nothing, flight(2.0),
         {flight(2.0, -3, 0), flight(2.0, -7, -2), flight(2.0, -12, -5), flight(2.0, -12.5, -5), flight(2.0, -6, 4),
          flight(2.0, 3, 9)},
         "mppmpp"},
        // A pan that keeps bringing items into view fills a table only once
        // in a few frames and reads it meanwhile; going back and forth, a
        // frame finds what the table's frame found, yet the render kept is
        // a later one: drawn partly, not wholly.
        {"panning across items entering and leaving for many frames", nothing, flight(2.0),
         [&] {
             std::vector<ViewDef> views;
             for (int k = 1; k <= 10; ++k) views.push_back(flight(2.0, -4.0 * k, -3.0 * k));
             for (int k = 0; k < 8; ++k) views.push_back(flight(2.0, k % 2 ? -40.0 : -36.0, k % 2 ? -30.0 : -27.0));
             return views;
         }(),
         "pppppppppppppppppp"},
        // Every item in view at another level: none from the table.
        {"panning across while zooming across a level", nothing, flight(0.97, -10, 0),
         {flight(1.03, -14, 0), flight(1.03, -18, 0), flight(0.97, -22, 0), flight(0.97, -26, 0)},
         "-p-p"},
        // After an edit the scene is drawn in full until a render fills a
        // table again.
        {"an item moved while panning across",
         [&] {
             entities[3]->SetPositionScaleRotation({items[3].x + 2.0, items[3].y + 1.0}, {1.0, 1.0}, items[3].angle);
         },
         flight(2.0), {flight(2.0, -3, 0), flight(2.0, -6, 0), flight(2.0, -9, 0), flight(2.0, -12, 0),
                       flight(2.0, -15, 0), flight(2.0, -18, 0)},
         "m----p",
         [&] { entities[3]->SetPositionScaleRotation({items[3].x, items[3].y}, {1.0, 1.0}, items[3].angle); }, 1},
        {"zooming across a level", nothing, flight(0.9),
         {flight(0.95), flight(1.02), flight(1.03), flight(0.97), flight(0.96)},
         "m-m-m"},
        {"the size test's threshold moved", nothing, flight(0.8),
         {flight(0.8 * 1.5, 0, 0, 1.5 * kTargetSize), flight(0.78 * 1.5, 0, 0, 1.5 * kTargetSize),
          flight(0.78), flight(0.76)},
         "pmpm"},
        {"made translucent", [&] { entities[5]->SetAlpha(0.4f), entities[7]->SetAlpha(0.4f); }, flight(0.8),
         {flight(0.82), flight(0.84), flight(0.86)},
         "-mm",
         [&] { entities[5]->SetAlpha(1.0f), entities[7]->SetAlpha(1.0f); }},
        {"colour-transformed", [&] { entities[20]->SetColorTransform(reddish), entities[23]->SetColorTransform(reddish); },
         flight(0.8), {flight(0.82), flight(0.84)}, "-m",
         [&] {
             entities[20]->SetColorTransform(ColorTransform()), entities[23]->SetColorTransform(ColorTransform());
         }},
        {"an item moved",
         [&] {
             entities[3]->SetPositionScaleRotation({items[3].x + 2.0, items[3].y + 1.0}, {1.0, 1.0}, items[3].angle);
         },
         flight(0.8), {flight(0.82), flight(0.84), flight(0.86)}, "-mm",
         [&] { entities[3]->SetPositionScaleRotation({items[3].x, items[3].y}, {1.0, 1.0}, items[3].angle); }},
        {"the cached levels evicted",
         [&] {
             auto& cache = Renderer::GetVertexBufferCache()->lru;
             while (cache.GetCount() != 0) cache.EvictOldest();
         },
         flight(0.8), {flight(0.82), flight(0.84)}, "-m"},
        {"draws not merged", [&] { renderer->mergeDrawCommands = false; }, flight(0.8),
         {flight(0.82), flight(0.84)}, "-m", [&] { renderer->mergeDrawCommands = true; }},
        // The scene drawn in full again under the view it was last drawn
        // in full under, while the streams' stores hold another view's
        // vertices; a gradient's opacity changes nothing in the solid stream.
        {"a gradient made translucent back at the view before", [&] { entities[5]->SetAlpha(0.5f); }, flight(0.8),
         {flight(0.82), flight(0.8), flight(0.82)}, "m-m", [&] { entities[5]->SetAlpha(1.0f); }, 1},
        {"solid fills not streamed", [&] { renderer->streamSolidFills = false; }, flight(0.8),
         {flight(0.82), flight(0.84)}, "--", [&] { renderer->streamSolidFills = true; }},
    };
    int moved = 0, part = 0;
    for (const Leg& leg : legs) {
        SCOPED_TRACE(leg.name);
        ASSERT_EQ(leg.views.size(), leg.plan.size());
        // Every level the leg draws is made before it starts.
        for (const ViewDef& view : leg.views) Settled(live, view);
        Settled(live, leg.from);
        std::vector<Frame> flown;
        for (size_t i = 0; i < leg.views.size(); ++i) {
            if (i == leg.editAt) leg.edit();
            flown.push_back(Draw(live, leg.views[i]));
        }
        for (size_t i = 0; i < leg.views.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const char drawn = flown[i].moved ? 'm' : flown[i].part ? 'p' : '-';
            EXPECT_EQ(drawn, leg.plan[i]) << "drawn again under the moved camera, or not, against plan";
            moved += flown[i].moved;
            part += flown[i].part;
            // Those before the edit showed the scene as it was.
            if (i < leg.editAt) continue;
            renderer->DropKeptState();
            const Frame fresh = Draw(live, leg.views[i]);
            EXPECT_TRUE(renderer->GetStats()->IsComplete());
            EXPECT_EQ(Differing(flown[i].pixels, fresh.pixels), 0) << "pixels unlike those drawn from nothing";
            EXPECT_EQ(flown[i].counts, fresh.counts) << "draws or counts unlike those drawn from nothing";
        }
        leg.undo();
    }
    EXPECT_GT(moved, 20);
    EXPECT_GT(part, 10);
}

// One fill of more vertices than a batch holds, a grid of small squares, is
// cut into batches: the second holds the grid's top rows, and its indices
// name its vertices from the second one it holds on (the first belongs to
// the square astride the cut, drawn from copies of its corners). Panning
// along those rows while items enter and leave the view, the grid is drawn
// from the table of the frame before, which keeps each item's indices
// rebased on its own vertices; each frame is compared with the same frame
// drawn by a renderer that has dropped what it kept.
TEST_F(SteadyFramesTest, PanAlongAFillOfSeveralBatchesDrawsAsFromNothing) {
    MakeItems();
    MakeLive();
    auto* grid = static_cast<CanvasEntityLocal*>(static_cast<SceneLocal&>(*live).CreateCanvasEntity());
    Shape2D& squares = *grid->CreateShape();
    squares.BeginFill(FillStyle(Color(0.2f, 0.6f, 0.9f, 0.8f)));
    for (int row = 0; row < 128; ++row) {
        for (int column = 0; column < 130; ++column)
            squares.AddRectangle(0.5 * column, 0.5 * row, 0.5 * column + 0.35, 0.5 * row + 0.35);
    }
    squares.BeginPath();
    grid->SetDepth(30);  // among the items
    // Eight pixels a unit, the grid's top edge 20 pixels down, its left edge
    // `x` pixels left of the target's.
    const auto along = [](double x) {
        ViewDef view = View(8.0);
        view.view[12] = -x;
        view.view[13] = 20.0;
        return view;
    };
    std::vector<ViewDef> views;
    for (int k = 0; k <= 36; ++k) views.push_back(along(12.0 * k));
    EXPECT_GT(FlownAsFromNothing(views), 10);
}

// Items of two sizes panned across while the view zooms back and forth
// between two scales at which the smaller ones (every third) change their
// level and the others keep theirs: each frame draws the others from the
// table of the frame before, their runs broken by the smaller ones, which
// take the full path in their place. The items without a stroke or a
// gradient of their own are linear and radial gradients in turn in draw
// order, whose vertices lie one after the other in one stream but which
// two programs draw. Each frame is compared with the same frame drawn by
// a renderer that has dropped what it kept.
TEST_F(SteadyFramesTest, PanWhileSomeItemsChangeLevelsDrawsAsFromNothing) {
    MakeItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % 3 == 0) items[i].scaleX = items[i].scaleY = 0.9;
        if (items[i].hairline || items[i].threeStops) continue;
        items[i].gradient = items[i].depth % 2 == 0;
        items[i].radial = !items[i].gradient;
    }
    MakeLive();
    // At zoom 1.05 the smaller items are drawn at level 1 and the others at
    // level 2; at 1.15 all at level 2.
    const auto across = [](int k) {
        ViewDef view = View(k % 2 == 0 ? 1.05 : 1.15);
        view.view[12] = -3.0 * k;
        view.view[13] = -2.0 * k;
        return view;
    };
    std::vector<ViewDef> views;
    for (int k = 0; k <= 12; ++k) views.push_back(across(k));
    EXPECT_GE(FlownAsFromNothing(views), 10);
}

// Panning across a grid of items, the frames drawn partly from the table of
// a render before, wholly from a kept render, or again as they were leave
// the buffers of the levels they drew the most recently used, in the order
// drawing each item would use them: the cache evicts the others first, and
// among these the ones drawn first. Other buffers used in their stead draw
// the same pixels, and only a cache short of room would tell, by building
// the wrong ones again. The order follows from the view: the items the
// scene's tree finds for it, in depth order, each its shapes' buffers as
// its draw list names them. The same chain drawn from nothing in every
// frame leaves it too.
TEST_F(SteadyFramesTest, PansLeaveTheLevelsDrawnMostRecentInDrawOrder) {
    // Ten columns and eight rows, eight units apart, of rectangles under 5
    // units across (each of its own size, a third with a second shape), in
    // depth order row after row.
    constexpr int kColumns = 10, kRows = 8;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const int i = row * kColumns + column;
            Item item;
            item.x = 8.0 * column;
            item.y = 8.0 * row;
            item.width = 3.5 + 0.125 * (i % 11);
            item.height = 4.75 - 0.125 * (i % 7);
            item.colour = Color(0.1f * float(column), 0.1f * float(row), 0.5f, 1.0f);
            item.inset = i % 3 == 1;
            item.depth = static_cast<uint64_t>(i);
            items.push_back(item);
        }
    }
    MakeLive();
    // At zoom 2 the view shows 32 x 32 units, from (8 column + offset, 8 row
    // + offset): some four columns and four rows.
    const auto cell = [](int column, int row, double offset = 6.5) {
        ViewDef view = View(2.0);
        view.view[12] = -2.0 * (8.0 * column + offset);
        view.view[13] = -2.0 * (8.0 * row + offset);
        return view;
    };
    // Columns and rows entering and leaving; the same view again; a move
    // that finds the same items; then a long pan, which reads a table filled
    // some renders before.
    struct Place {
        int column, row;
        double offset = 6.5;
    };
    std::vector<ViewDef> chain;
    for (const Place& place : {Place{1, 0}, {2, 0}, {2, 0}, {2, 0, 7.5}, {3, 1}, {4, 2}, {5, 2}, {5, 3}, {4, 3},
                               {3, 3}, {2, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {4, 2}, {3, 2},
                               {3, 2, 7.0}, {2, 3}, {1, 3}})
        chain.push_back(cell(place.column, place.row, place.offset));

    // The buffers of the items the tree finds for the view, in the order
    // of their last use by drawing those items in depth order.
    auto& scene = static_cast<SceneLocal&>(*live);
    const auto drawnInOrder = [&](ViewDef view) {
        view.UpdateMatrices();
        std::vector<Entity*> found;
        scene.Query(view.visibleBounds, found);
        std::sort(found.begin(), found.end(), [](Entity* a, Entity* b) { return a->GetDepth() < b->GetDepth(); });
        std::vector<uint64_t> ids;
        for (Entity* entity : found) {
            CanvasDrawList& list = static_cast<CanvasEntityLocal&>(*entity).GetDrawList();
            for (const CanvasDrawList::ShapeRef& shape : list.GetShapes()) {
                if (shape.bufferId == 0) continue;
                std::erase(ids, shape.bufferId);
                ids.push_back(shape.bufferId);
            }
        }
        return ids;
    };
    auto& cache = Renderer::GetVertexBufferCache()->lru;
    for (const ViewDef& view : chain) Settled(live, view);
    const uint64_t removals = cache.GetRemovals();
    for (const bool fromNothing : {false, true}) {
        SCOPED_TRACE(fromNothing ? "drawn from nothing" : "drawn from what was kept");
        Settled(live, cell(0, 0));
        int part = 0, moved = 0;
        for (size_t n = 0; n < chain.size(); ++n) {
            SCOPED_TRACE("frame " + std::to_string(n));
            if (fromNothing) renderer->DropKeptState();
            const Frame frame = Draw(live, chain[n]);
            part += frame.part;
            moved += frame.moved;
            EXPECT_EQ(frame.counts.missing, 0u);
            EXPECT_EQ(frame.counts.bySize, 0u);
            const std::vector<uint64_t> drawn = drawnInOrder(chain[n]);
            ASSERT_GE(drawn.size(), 16u);
            const std::vector<uint64_t> order = cache.GetOrder();
            ASSERT_GE(order.size(), drawn.size());
            const std::vector<uint64_t> latest(order.end() - static_cast<std::ptrdiff_t>(drawn.size()), order.end());
            EXPECT_EQ(latest, drawn) << "the buffers used last are not those of the items drawn, in draw order";
        }
        if (fromNothing) {
            EXPECT_EQ(part + moved, 0);
        } else {
            EXPECT_GE(part, 15) << "the pan is not drawn partly from the table";
            EXPECT_GE(moved, 1) << "no frame is drawn wholly from the table";
        }
    }
    EXPECT_EQ(cache.GetRemovals(), removals) << "a level left the cache";
}

// A frame draws another scene through a view of its own before the live
// one, as a background: a picture, which gathers nothing into the streams,
// or canvas entities, which fill them. The live scene's frames stay those of
// the scene built afresh, steady or edited.
TEST_F(SteadyFramesWithPicturesTest, AnotherSceneDrawnFirstInEveryFrame) {
    MakeItems();
    MakeLive();
    const std::string behind = folder / "cyan.png";
    ASSERT_TRUE(zavra::test::Magick("-size 16x16 xc:cyan PNG32:" + behind));
    ViewDef backView = View(0.5);
    backView.viewport = {0, 0, kTargetSize, kTargetSize};
    struct Case {
        const char* name;
        bool picture;
    };
    for (const Case& one : {Case{"a picture behind", true}, Case{"canvas entities behind", false}}) {
        SCOPED_TRACE(one.name);
        std::shared_ptr<Scene> back = renderer->CreateScene();
        if (one.picture) {
            auto* image = static_cast<ImageEntityLocal*>(back->CreateImageEntity(Path(behind)));
            image->SetSize(64.0f, 64.0f);
            image->SetPosition(64.0, 64.0, 0.0);
        } else {
            for (int i = 0; i < 4; ++i) {
                Item item;
                item.x = 32.0 * (i % 2);
                item.y = 32.0 * (i / 2);
                item.width = item.height = 30.0;
                item.colour = Color(0.2f * float(i), 0.3f, 0.4f, 1.0f);
                Create(static_cast<SceneLocal&>(*back), item);
            }
        }
        betweenRenders = [&] { renderer->RenderScene(back, backView); };
        const ViewDef view = View(1.0);
        Settled(live, view);
        const Frame kept = Settled(live, view);
        ExpectSteady(kept, view);
        ExpectAsFresh(kept, view);

        items[3].x += 4.0;
        entities[3]->SetPositionScaleRotation({items[3].x, items[3].y}, {items[3].scaleX, items[3].scaleY},
                                              items[3].angle);
        const Frame moved = Settled(live, view);
        EXPECT_NE(Differing(moved.pixels, kept.pixels), 0);
        ExpectSteady(moved, view);
        ExpectAsFresh(moved, view);
        betweenRenders = nullptr;
    }
}

TEST_F(SteadyFramesWithPicturesTest, APictureAddedToASettledSceneIsDrawnOnceLoaded) {
    MakeItems();
    MakeLive();
    const ViewDef view = View(1.0);
    Settled(live, view);
    Draw(live, view);
    picture = folder / "magenta.png";
    ASSERT_TRUE(zavra::test::Magick("-size 16x16 xc:magenta PNG32:" + picture));
    AddPicture(*live);
    const Frame kept = Settled(live, view);
    EXPECT_TRUE(renderer->GetStats()->IsComplete());
    EXPECT_EQ(PixelAt(kept.pixels, 48, 44), (RGBA{255, 0, 255, 255}));
    ExpectSteady(kept, view);
    ExpectAsFresh(kept, view);
}

}  // namespace steady_frames_test
}  // namespace zavra::render::test
