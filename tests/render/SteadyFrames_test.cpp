// A renderer keeps what it computed for a canvas entity from one frame to the
// next (the matrix and level of detail under the view, the draw list, the
// entity's vertices in the merged stream). A scene edited between frames
// (entities moved, turned, scaled into another level, restyled, re-ordered,
// hidden, added and removed, the view zoomed and back) must still draw, frame
// after frame, exactly the pixels of the same scene built afresh and drawn
// once: anything kept past a change it depends on would show.

#include "render/Renderer.h"

#include "tests/render/GLTestContext.h"

#include "foundation/ColorTransform.h"
#include "foundation/JobSystem.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"
#include "render/shapes/Shape2D.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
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
    bool hairline = false;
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
            item.hairline = i % 9 == 4;
            item.depth = static_cast<uint64_t>((i * 37) % 60);
            items.push_back(item);
        }
    }

    static void Apply(const Item& item, CanvasEntityLocal& canvas) {
        {
            std::shared_ptr<Shape2D> shape = canvas.CreateShape();
            if (item.hairline) {
                shape->BeginStroke(StrokeStyle(item.colour, 0.0));
                shape->AddLine(0, 0, item.width, item.height);
            } else {
                shape->BeginFill(item.gradient ? FillStyle::TwoColor(item.colour, Color(0, 0, 0, 1))
                                               : FillStyle(item.colour));
                shape->AddRectangle(0, 0, item.width, item.height);
            }
            shape->BeginPath();
        }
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
        return scene;
    }

    std::vector<RGBA> Draw(const std::shared_ptr<Scene>& scene, ViewDef view) {
        renderer->BeginFrame(kTargetSize, kTargetSize);
        renderer->RenderScene(scene, view);
        std::vector<RGBA> pixels = ReadTarget();
        renderer->EndFrame();
        return pixels;
    }
    // Frames until every wanted level has arrived (or ten seconds); the
    // last one's pixels.
    std::vector<RGBA> Settled(const std::shared_ptr<Scene>& scene, const ViewDef& view) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<RGBA> pixels;
        do {
            pixels = Draw(scene, view);
        } while ((!renderer->GetStats()->IsComplete() || GetJobSystem().GetPendingCount() != 0 ||
                  GetJobSystem().GetCompletedCount() != 0) &&
                 std::chrono::steady_clock::now() < end);
        return pixels;
    }

    static ViewDef View(double zoom) {
        ViewDef view;
        view.viewport = {0, 0, kTargetSize, kTargetSize};
        view.projection.SetOrtho(0, kTargetSize, kTargetSize, 0, -1, 1);
        view.view[0] = view.view[5] = zoom;
        return view;
    }

    static int Differing(const std::vector<RGBA>& a, const std::vector<RGBA>& b) {
        int differ = 0;
        for (size_t i = 0; i < a.size(); ++i) differ += a[i] == b[i] ? 0 : 1;
        return differ;
    }

    Renderer* renderer = nullptr;
    std::vector<Item> items;
    std::shared_ptr<Scene> live;
    std::vector<CanvasEntityLocal*> entities;  // of `live`, one per item (null once removed)
};

TEST_F(SteadyFramesTest, EditedSceneDrawsThePixelsOfTheSameSceneBuiltAfresh) {
    MakeItems();
    live = renderer->CreateScene();
    auto& scene = static_cast<SceneLocal&>(*live);
    for (const Item& item : items) entities.push_back(Create(scene, item));

    // Each step edits the items and, through the one setter that edit
    // needs, the live entities alike; then the live scene draws.
    const auto place = [&](size_t i) {
        entities[i]->SetPositionScaleRotation({items[i].x, items[i].y}, {items[i].scaleX, items[i].scaleY},
                                              items[i].angle);
    };
    struct Step {
        const char* name;
        double zoom;
        std::function<void()> edit;
        bool changesPixels;
    };
    const ColorTransform reddish(Color(1.0f, 0.4f, 0.4f, 1.0f), Color(0.3f, 0.0f, 0.0f, 0.0f));
    const Step steps[] = {
        {"first frames", 1.0, [] {}, true},
        {"nothing changed", 1.0, [] {}, false},
        {"moved", 1.0,
         [&] {
             for (size_t i : {3u, 17u, 40u}) items[i].x += 5.0, items[i].y -= 3.0, place(i);
         },
         true},
        {"turned", 1.0, [&] { items[8].angle += 0.7, place(8); }, true},
        {"scaled into another level", 1.0,
         [&] {
             items[11].scaleX = items[11].scaleY = 5.0;
             items[12].scaleX = items[12].scaleY = 0.15;
             place(11);
             place(12);
         },
         true},
        {"made translucent", 1.0,
         [&] {
             for (size_t i : {5u, 7u, 13u}) {  // a gradient, a fill, a hairline
                 items[i].alpha = 0.4f;
                 entities[i]->SetAlpha(0.4f);
             }
         },
         true},
        {"colour-transformed", 1.0,
         [&] {
             for (size_t i : {20u, 23u}) {  // a fill, a gradient
                 items[i].colours = reddish;
                 entities[i]->SetColorTransform(reddish);
             }
         },
         true},
        {"re-ordered and hidden", 1.0,
         [&] {
             items[30].depth = 1000;
             entities[30]->SetDepth(1000);
             items[31].hidden = true;
             entities[31]->SetHidden(true);
         },
         true},
        {"zoomed", 1.6, [] {}, true},
        {"zoomed back", 1.0, [] {}, true},
        {"nothing changed again", 1.0, [] {}, false},
    };
    std::vector<RGBA> before;
    ViewDef last = View(1.0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The frame just before the edit is the live scene's, so that what
        // it left in the renderer is there to be kept.
        Draw(live, last);
        step.edit();
        const ViewDef view = View(step.zoom);
        last = view;
        const std::vector<RGBA> kept = Settled(live, view);
        // Steady frames after the settled one draw it again.
        EXPECT_EQ(Differing(Draw(live, view), kept), 0);
        const std::vector<RGBA> fresh = Settled(Fresh(), view);
        EXPECT_EQ(Differing(kept, fresh), 0) << "pixels unlike those of the scene built afresh";
        if (!before.empty()) {
            EXPECT_EQ(Differing(kept, before) != 0, step.changesPixels);
        }
        before = kept;
    }

    // Entities added and removed; a shape replaced in place.
    {
        SCOPED_TRACE("added, removed, reshaped");
        const ViewDef view = View(1.0);
        Draw(live, view);
        for (size_t i : {2u, 33u, 47u}) {
            scene.DestroyEntity(entities[i]);
            entities[i] = nullptr;
            items[i].present = false;
        }
        Item added = items[6];
        added.x = 20.0;
        added.y = 30.0;
        added.depth = 7;
        added.colour = Color(0.1f, 0.9f, 0.2f, 1.0f);
        items.push_back(added);
        entities.push_back(Create(scene, added));
        items[9].colour = Color(0.9f, 0.9f, 0.1f, 1.0f);
        items[9].hairline = false;
        CanvasEntityLocal& reshaped = *entities[9];
        reshaped.RemoveShape(reshaped.GetShapes().front()->GetShape());
        Apply(items[9], reshaped);
        const std::vector<RGBA> kept = Settled(live, view);
        EXPECT_NE(Differing(kept, before), 0);
        EXPECT_EQ(Differing(kept, Settled(Fresh(), view)), 0) << "pixels unlike those of the scene built afresh";
        EXPECT_EQ(Differing(Draw(live, view), kept), 0);
    }
}

}  // namespace steady_frames_test
}  // namespace zavra::render::test
