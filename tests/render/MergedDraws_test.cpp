// Solid fills and two-stop gradients gathered into the streaming buffers and
// merged into few draws give exactly the pixels of the same commands drawn
// one by one with their own programs and buffers, whatever the transforms,
// opacity, colour transforms and depth order, and whatever stencil masks
// the pictures among them write and test; runs break at other programs and
// states, and the gathering refuses ranges outside a mesh.

#include "render/Renderer.h"

#include "tests/render/GLTestContext.h"

#include "foundation/ColorTransform.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "render/DrawMerger.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/VertexBufferObject.h"
#include "render/caches/VertexBufferLoader.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"
#include "render/scene/ImageEntityLocal.h"
#include "render/shapes/Shape2D.h"
#include "tests/foundation/TestFolder.h"
#include "tests/render/image/ImageSystemSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>

namespace zavra::render::test {
namespace merged_draws_test {

// A rounded outline of quadratic arcs in the box (0, 0)-(width, height).
void AddOval(Shape2D& shape, double width, double height) {
    shape.MoveTo(width / 2, 0);
    shape.QuadTo(width, 0, width, height / 2);
    shape.QuadTo(width, height, width / 2, height);
    shape.QuadTo(0, height, 0, height / 2);
    shape.QuadTo(0, 0, width / 2, 0);
    shape.ClosePath();
}

class MergedDrawsTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        GetJobSystem().Start();
        render::Init();
        renderer = Renderer::Get();
        renderer->Init();
    }
    void TearDown() override {
        scene.reset();
        renderer->Unload();
        render::Shutdown();
        GetJobSystem().Stop();
        GLTest::TearDown();
    }

    // Shapes of every kind the renderer draws, scattered, turned, scaled,
    // some translucent or colour-transformed, with depth keys in an order
    // of their own (some equal). Filled shapes and hairlines of one colour
    // are merged, and so are linear and radial two-stop gradients; gradients
    // of more stops are not and break the runs.
    void BuildScene() {
        scene = renderer->CreateScene();
        auto& local = static_cast<SceneLocal&>(*scene);
        std::mt19937 random(36);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        constexpr int kCount = 120;
        std::vector<uint64_t> depths(kCount);
        std::iota(depths.begin(), depths.end(), 0);
        std::shuffle(depths.begin(), depths.end(), random);
        for (int i = 0; i < kCount; ++i) {
            auto* canvas = static_cast<CanvasEntityLocal*>(local.CreateCanvasEntity());
            std::shared_ptr<Shape2D> shape = canvas->CreateShape();
            const Color colour(float(unit(random)), float(unit(random)), float(unit(random)),
                               float(0.4 + 0.6 * unit(random)));
            const double size = 4.0 + 14.0 * unit(random);
            const Color other(float(unit(random)), float(unit(random)), float(unit(random)),
                              float(0.3 + 0.7 * unit(random)));
            switch (i % 8) {
                case 4:
                    shape->BeginFill(FillStyle::TwoColor(colour, Color(0, 0, 0, 1)));
                    shape->AddRectangle(0, 0, size, size * 0.7);
                    break;
                case 6:  // radial, its focal point off the centre
                    shape->BeginFill(FillStyle::FromStopsRadial({{colour, 0.2}, {other, 0.9}}, 0, 0, 0.5, 0.5, 0.5,
                                                                0.3 + 0.3 * unit(random), 0.4));
                    AddOval(*shape, size, size * 0.8);
                    break;
                case 7:  // three stops: the complex program, drawn on its own
                    shape->BeginFill(FillStyle::FromStops({{colour, 0}, {other, 0.5}, {Color(1, 1, 1, 1), 1}}, 0, 0,
                                                          0, 0, 1, 1));
                    shape->AddRectangle(0, 0, size, size * 0.6);
                    break;
                case 5:
                    shape->BeginStroke(StrokeStyle(colour, 0.0));  // a hairline: lines
                    shape->AddLine(0, 0, size, size * 0.4);
                    break;
                case 3:
                    shape->BeginFill(FillStyle(colour));
                    shape->MoveTo(0, 0);
                    shape->QuadTo(size, 0, size, size);
                    shape->CubicTo(size * 0.5, size * 1.2, 0, size * 0.3, 0, 0);
                    shape->ClosePath();
                    break;
                case 2:
                    shape->BeginStroke(StrokeStyle(colour, 1.5));  // a wide stroke: filled triangles
                    shape->MoveTo(0, 0);
                    shape->LineTo(size, size * 0.3);
                    shape->LineTo(size * 0.2, size);
                    break;
                default:
                    shape->BeginFill(FillStyle(colour));
                    shape->AddRectangle(0, 0, size, size * (0.3 + unit(random)));
                    break;
            }
            shape->BeginPath();
            canvas->SetPositionScaleRotation({64.0 * unit(random), 64.0 * unit(random)},
                                             {0.5 + unit(random), 0.5 + unit(random)}, 360.0 * unit(random));
            if (i % 7 == 0) canvas->SetAlpha(float(0.2 + 0.7 * unit(random)));
            if (i % 5 == 0) {
                canvas->SetColorTransform(ColorTransform(Color(0.5f, 1.0f, 0.8f, 0.9f), Color(0.1f, 0.0f, 0.2f, 0.0f)));
            }
            canvas->SetDepth(depths[size_t(i)] / 2);  // pairs of equal keys keep their queue order
        }
    }

    // A view that zooms and turns the scene about the target's centre.
    static ViewDef View(double zoom, double angle) {
        ViewDef view;
        view.viewport = {0, 0, kTargetSize, kTargetSize};
        view.projection.SetOrtho(0, kTargetSize, kTargetSize, 0, -1, 1);
        const double c = std::cos(angle) * zoom, s = std::sin(angle) * zoom, h = kTargetSize / 2.0;
        view.view[0] = c;
        view.view[1] = s;
        view.view[4] = -s;
        view.view[5] = c;
        view.view[12] = h - c * h + s * h;
        view.view[13] = h - s * h - c * h;
        return view;
    }

    struct Frame {
        std::vector<RGBA> pixels;
        int32_t draws = 0;
    };
    Frame Draw(ViewDef view, bool stream, bool merge) {
        renderer->streamSolidFills = stream;
        renderer->mergeDrawCommands = merge;
        renderer->BeginFrame(kTargetSize, kTargetSize);
        renderer->RenderScene(scene, view);
        Frame frame{ReadTarget(), Renderer::GetBackend()->GetCounters().drawElements};
        renderer->EndFrame();
        return frame;
    }
    // Pixels where the separate or the merged frame is unlike the own one.
    static int DifferingPixels(const Frame& own, const Frame& separate, const Frame& merged) {
        int differ = 0;
        for (size_t i = 0; i < own.pixels.size(); ++i) {
            if (!(own.pixels[i] == merged.pixels[i]) || !(own.pixels[i] == separate.pixels[i])) ++differ;
        }
        return differ;
    }
    // Frames until every wanted level has arrived (or ten seconds).
    void Settle(const ViewDef& view) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            Draw(view, true, true);
        } while ((!renderer->GetStats()->IsComplete() || GetJobSystem().GetPendingCount() != 0 ||
                  GetJobSystem().GetCompletedCount() != 0) &&
                 std::chrono::steady_clock::now() < end);
    }

    // A unit quad in a buffer that keeps its mesh; the caller destroys it.
    static VertexBufferObject* KeptQuad() {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        VertexBufferData quad{MakeQuadMesh(identity), kVertexKindP};
        quad.keepMesh = true;
        quad.upload = false;
        return CreateVertexBuffer(*Renderer::GetBackend(), quad);
    }
    // A solid fill of the quad under the key, its x scaled and moved (the
    // whole target, its left or its right half), that can be gathered.
    static DrawCommand QuadFill(VertexBufferObject* buffer, uint64_t key, const float (&colour)[4], float scaleX,
                                float moveX, TextCanvasUniforms& uniforms) {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::copy(identity, identity + 16, uniforms.mvp);
        uniforms.mvp[0] = scaleX;
        uniforms.mvp[12] = moveX;
        std::copy(colour, colour + 4, uniforms.color);
        DrawCommand command;
        command.sortKey = key;
        command.programId = ProgramId::TextCanvas;
        command.shader = Renderer::GetShaderCache()->Find(ProgramId::TextCanvas);
        command.uniforms = &uniforms;
        command.state = Renderer::EntityState();
        command.vertexBuffer = buffer;
        command.indexCount = 6;
        return command;
    }

    // A quad over one pixel of the target, of its colour (premultiplied),
    // blended or not.
    struct PixelQuad {
        float colour[4];
        int x, y;
        bool blend;
    };
    // The frame of the quads queued in order with the keys 1, 2, ..., after
    // what `first` queues (with the last of the frame's uniforms), merged
    // into streams or each drawn on its own.
    Frame DrawPixelQuads(VertexBufferObject* buffer, const std::vector<PixelQuad>& quads, bool stream,
                         const std::function<void(TextCanvasUniforms&)>& first = nullptr) {
        renderer->streamSolidFills = stream;
        renderer->mergeDrawCommands = true;
        std::vector<TextCanvasUniforms> uniforms(quads.size() + 1);
        renderer->BeginFrame(kTargetSize, kTargetSize);
        if (first) first(uniforms.back());
        for (size_t i = 0; i < quads.size(); ++i) {
            const PixelQuad& quad = quads[i];
            const float scale = 1.0f / kTargetSize;
            DrawCommand command =
                QuadFill(buffer, i + 1, quad.colour, scale, -1.0f + float(2 * quad.x + 1) * scale, uniforms[i]);
            uniforms[i].mvp[5] = scale;
            uniforms[i].mvp[13] = -1.0f + float(2 * quad.y + 1) * scale;
            command.state.blend = quad.blend;
            renderer->QueueDrawCommand(command, false);
        }
        renderer->FlushDrawCommands();
        Frame frame{ReadTarget(), Renderer::GetBackend()->GetCounters().drawElements};
        renderer->EndFrame();
        return frame;
    }

    Renderer* renderer = nullptr;
    std::shared_ptr<Scene> scene;
};

TEST_F(MergedDrawsTest, MergedSeparateAndOwnProgramFramesAreEqualPixelForPixel) {
    BuildScene();
    struct Case {
        const char* name;
        double zoom, angle;
    };
    const Case cases[] = {{"pixel space", 1.0, 0.0}, {"zoomed and turned", 1.37, 0.61}, {"zoomed out", 0.45, -2.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewDef view = View(c.zoom, c.angle);
        Settle(view);
        ASSERT_EQ(renderer->GetStats()->missingShapeLevels, 0u);
        const Frame own = Draw(view, false, false);
        const Frame separate = Draw(view, true, false);
        const Frame merged = Draw(view, true, true);
        EXPECT_EQ(DifferingPixels(own, separate, merged), 0) << "pixels that differ";
        int painted = 0;
        for (const RGBA& p : own.pixels) painted += p == RGBA{0, 0, 0, 0} ? 0 : 1;
        EXPECT_GT(painted, 400) << "the scene covers a good part of the target";
        EXPECT_EQ(separate.draws, own.draws);
        // Three-stop gradients (an eighth of the shapes) still draw on their
        // own; what lies between them merges, the runs breaking wherever the
        // program (solid, linear, radial) or the primitive changes, which in
        // this shuffled depth order is often.
        EXPECT_LT(merged.draws, own.draws * 2 / 3);
    }
}

TEST_F(MergedDrawsTest, GradientsMergeIntoOneDrawPerProgram) {
    // Linear gradients under radial ones, every one its own entity with its
    // own matrix, colours, points and alpha: one draw for each program.
    scene = renderer->CreateScene();
    auto& local = static_cast<SceneLocal&>(*scene);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr int kCount = 40;
    for (int i = 0; i < kCount; ++i) {
        auto* canvas = static_cast<CanvasEntityLocal*>(local.CreateCanvasEntity());
        std::shared_ptr<Shape2D> shape = canvas->CreateShape();
        const Color a(float(unit(random)), float(unit(random)), float(unit(random)), float(0.5 + 0.5 * unit(random)));
        const Color b(float(unit(random)), float(unit(random)), float(unit(random)), 1.0f);
        const double size = 10.0 + 20.0 * unit(random);
        if (i < kCount / 2) {
            shape->BeginFill(FillStyle::FromStops({{a, 0.1}, {b, 0.8}}, 0, 0, unit(random), 0, 1, unit(random)));
            shape->AddRectangle(0, 0, size, size * 0.5);
        } else {
            shape->BeginFill(FillStyle::FromStopsRadial({{a, 0}, {b, 1}}, 0, 0, 0.5, 0.5, 0.5, 0.4, 0.5));
            AddOval(*shape, size, size);
        }
        shape->BeginPath();
        canvas->SetPositionScaleRotation({48.0 * unit(random), 48.0 * unit(random)}, {1.0, 1.0 + unit(random)},
                                         360.0 * unit(random));
        if (i % 3 == 0) canvas->SetAlpha(0.6f);
        if (i % 4 == 0) canvas->SetColorTransform(ColorTransform(Color(0.7f, 1, 1, 1), Color(0, 0.2f, 0, 0)));
        canvas->SetDepth(uint64_t(i));
    }
    const ViewDef view = View(1.0, 0.0);
    Settle(view);
    ASSERT_EQ(renderer->GetStats()->missingShapeLevels, 0u);
    const Frame own = Draw(view, false, false);
    const Frame merged = Draw(view, true, true);
    int differ = 0, painted = 0;
    for (size_t i = 0; i < own.pixels.size(); ++i) {
        if (!(own.pixels[i] == merged.pixels[i])) ++differ;
        painted += own.pixels[i] == RGBA{0, 0, 0, 0} ? 0 : 1;
    }
    EXPECT_EQ(differ, 0) << "pixels that differ";
    EXPECT_GT(painted, 1000);
    EXPECT_EQ(own.draws, kCount);
    EXPECT_EQ(merged.draws, 2);
}

// Pictures write nested and separate stencil masks and others show only
// where the stencil holds (or differs from) a value, with solid and
// gradient fills between and after them in depth order: the merged runs of
// fills keep no mask and the masked pictures lose none.
class MaskedMergedDrawsTest : public MergedDrawsTest {
protected:
    void SetUp() override {
        // The pictures' level caches go into the test's folder.
        zavra::test::UsePictureFolders(folder);
        MergedDrawsTest::SetUp();
    }

    struct Box {
        int x0, y0, x1, y1;
        bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    };
    // What one entity paints, for the expectation worked out per pixel.
    struct Item {
        Box box;
        uint64_t depth;
        RGBA colour;            // opaque; unused for gradients
        bool gradient = false;  // its pixels are left to the merged/unmerged comparison
        int32_t stencilTest = 0, stencilRef = 0;
    };
    struct Mask {
        Box box;
        int32_t value;
    };

    std::string Picture(const std::string& name, const std::string& colour) {
        const std::string path = folder / name;
        EXPECT_TRUE(zavra::test::Magick("-size 16x16 xc:" + colour + " PNG32:" + path)) << name;
        return path;
    }
    void AddPicture(const std::string& file, const Box& box, uint64_t depth, const EntityRenderOptions& options) {
        auto& local = static_cast<SceneLocal&>(*scene);
        auto* image = static_cast<ImageEntityLocal*>(local.CreateImageEntity(Path(file)));
        image->SetSize(float(box.x1 - box.x0), float(box.y1 - box.y0));
        image->SetPosition((box.x0 + box.x1) / 2.0, (box.y0 + box.y1) / 2.0, 0);
        image->SetDepth(depth);
        image->SetRenderOptions(options);
    }
    void AddFill(const FillStyle& fill, const Box& box, uint64_t depth) {
        auto* canvas = static_cast<CanvasEntityLocal*>(static_cast<SceneLocal&>(*scene).CreateCanvasEntity());
        std::shared_ptr<Shape2D> shape = canvas->CreateShape();
        shape->BeginFill(fill);
        shape->AddRectangle(0, 0, box.x1 - box.x0, box.y1 - box.y0);
        shape->BeginPath();
        canvas->SetPosition(box.x0, box.y0, 0);
        canvas->SetDepth(depth);
    }

    // The colour at pixel (x, y) of the pixel-space frame, from the boxes
    // alone: the stencil is the value of the last mask covering the pixel
    // centre, and the pixel shows the topmost item over it whose test the
    // stencil passes. False where that item is a gradient.
    static bool Expected(const std::vector<Mask>& masks, const std::vector<Item>& items, int x, int y, RGBA& colour) {
        int32_t stencil = 0;
        for (const Mask& mask : masks) {
            if (mask.box.Contains(x, y)) stencil = mask.value;
        }
        const Item* top = nullptr;
        for (const Item& item : items) {
            const bool passes = item.stencilTest == 0 || (item.stencilTest == 1 && stencil == item.stencilRef) ||
                                (item.stencilTest == 2 && stencil != item.stencilRef);
            if (passes && item.box.Contains(x, y) && (top == nullptr || item.depth >= top->depth)) top = &item;
        }
        if (top != nullptr && top->gradient) return false;
        colour = top != nullptr ? top->colour : RGBA{0, 0, 0, 0};
        return true;
    }

    zavra::test::TestFolder folder;
};

TEST_F(MaskedMergedDrawsTest, MaskedPicturesAmongMergedFillsMatchUnmergedFramesAndTheMasks) {
    const std::string clear = Picture("clear.png", "none");
    const RGBA magenta{255, 0, 255, 255}, yellow{255, 255, 0, 255}, cyan{0, 255, 255, 255}, blue{0, 0, 255, 255};
    const RGBA red{255, 0, 0, 255}, green{0, 255, 0, 255}, white{255, 255, 255, 255}, grey{128, 128, 128, 255};
    const std::string magentaFile = Picture("magenta.png", "magenta"), yellowFile = Picture("yellow.png", "yellow"),
                      cyanFile = Picture("cyan.png", "cyan"), blueFile = Picture("blue.png", "blue");
    scene = renderer->CreateScene();
    // Transparent pictures write the masks: B inside A overwrites it with 2,
    // C stands apart.
    const std::vector<Mask> masks = {{{4, 4, 44, 44}, 1}, {{14, 14, 30, 30}, 2}, {{48, 4, 60, 20}, 3}};
    for (size_t i = 0; i < masks.size(); ++i) {
        AddPicture(clear, masks[i].box, 10 + i, {0, 0, masks[i].value, false});
    }
    std::vector<Item> items;
    const auto picture = [&](const std::string& file, RGBA colour, const Box& box, uint64_t depth, int32_t test,
                             int32_t ref) {
        AddPicture(file, box, depth, {test, ref, 0, false});
        items.push_back({box, depth, colour, false, test, ref});
    };
    const auto solid = [&](RGBA colour, const Box& box, uint64_t depth) {
        AddFill(FillStyle(Color(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1)), box, depth);
        items.push_back({box, depth, colour});
    };
    const auto gradient = [&](const FillStyle& fill, const Box& box, uint64_t depth) {
        AddFill(fill, box, depth);
        items.push_back({box, depth, {}, true});
    };
    const FillStyle linear = FillStyle::TwoColorHorizontal(Color(1, 0, 0, 1), Color(0, 0, 1, 1));
    const FillStyle radial =
        FillStyle::FromStopsRadial({{Color(1, 1, 0, 1), 0}, {Color(0, 0.5f, 0.5f, 1), 1}}, 0, 0, 0.5, 0.5, 0.5, 0.5, 0.5);
    // Before any masked picture: two fills that merge, partly under the
    // masked magenta.
    solid(red, {2, 2, 12, 12}, 20);
    solid(green, {20, 40, 34, 50}, 21);
    picture(magentaFile, magenta, {0, 0, 50, 50}, 30, 1, 1);  // A outside B
    gradient(linear, {46, 24, 62, 34}, 40);
    gradient(radial, {2, 46, 18, 62}, 41);
    picture(yellowFile, yellow, {10, 10, 40, 40}, 50, 1, 2);  // B
    picture(cyanFile, cyan, {36, 0, 64, 24}, 51, 1, 3);       // C
    // Across the masks, after masked pictures: drawn whole.
    solid(white, {24, 24, 36, 36}, 55);
    solid(grey, {0, 30, 8, 38}, 56);
    picture(blueFile, blue, {30, 36, 64, 60}, 60, 2, 1);  // wherever the stencil is not 1
    solid(red, {40, 8, 56, 12}, 70);
    gradient(linear, {12, 56, 40, 62}, 71);
    solid(green, {58, 50, 64, 64}, 72);

    struct Case {
        const char* name;
        double zoom, angle;
    };
    const Case cases[] = {{"pixel space", 1.0, 0.0}, {"zoomed and turned", 1.3, 0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewDef view = View(c.zoom, c.angle);
        Settle(view);
        ASSERT_TRUE(renderer->GetStats()->IsComplete());
        ASSERT_EQ(renderer->GetStats()->visibleImages, 7u);
        const Frame own = Draw(view, false, false);
        const Frame separate = Draw(view, true, false);
        const Frame merged = Draw(view, true, true);
        EXPECT_EQ(DifferingPixels(own, separate, merged), 0) << "pixels that differ";
        EXPECT_LT(merged.draws, own.draws) << "the neighbouring fills merged";
        if (c.zoom != 1.0) continue;
        int wrong = 0, checked = 0;
        for (int y = 0; y < kTargetSize; ++y) {
            for (int x = 0; x < kTargetSize; ++x) {
                RGBA expected;
                if (!Expected(masks, items, x, y, expected)) {
                    // A gradient on top: opaque, whatever its colour there.
                    EXPECT_EQ(PixelAt(merged.pixels, x, y).a, 255) << x << ", " << y;
                    continue;
                }
                ++checked;
                const RGBA got = PixelAt(merged.pixels, x, y);
                if (MaxDifference(got, expected) > 1 && wrong++ < 8) {
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << got << " instead of " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels unlike the masks' expectation";
        EXPECT_GT(checked, kTargetSize * kTargetSize * 3 / 4);
    }
}

TEST_F(MergedDrawsTest, RunsBreakAtStateChangesAndKeepTheDrawOrder) {
    // Two solid fills of one buffer that keeps its mesh, then one with
    // blending off, then a fourth like the first two: three merged draws,
    // and the unblended one overwrites what lies under it.
    VertexBufferObject* buffer = KeptQuad();
    ASSERT_NE(buffer, nullptr);
    std::vector<TextCanvasUniforms> uniforms(4);
    const float colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 1}, {1, 1, 1, 0.25f}};
    // Left half, whole, right half, whole.
    const float scaleX[4] = {0.5f, 1, 0.5f, 1}, moveX[4] = {-0.5f, 0, 0.5f, 0};
    renderer->BeginFrame(kTargetSize, kTargetSize);
    for (size_t i = 0; i < 4; ++i) {
        DrawCommand command = QuadFill(buffer, i, colours[i], scaleX[i], moveX[i], uniforms[i]);
        command.state.blend = i != 2;
        ASSERT_TRUE(DrawMerger::CanMerge(command));
        renderer->QueueDrawCommand(command, false);
    }
    renderer->FlushDrawCommands();
    EXPECT_EQ(Renderer::GetBackend()->GetCounters().drawElements, 3);
    const std::vector<RGBA> pixels = ReadTarget();
    // White at a quarter over half green over red, and over the unblended blue.
    EXPECT_LE(MaxDifference(PixelAt(pixels, 10, 32), RGBA{159, 159, 64, 255}), 1) << PixelAt(pixels, 10, 32);
    EXPECT_LE(MaxDifference(PixelAt(pixels, 50, 32), RGBA{64, 64, 255, 255}), 1) << PixelAt(pixels, 50, 32);
    renderer->EndFrame();
    Renderer::GetBackend()->DestroyVertexBuffer(buffer);
}

TEST_F(MergedDrawsTest, RunsLargerThanAHandOverGiveThePixelsOfTheirCommandsDrawnOneByOne) {
    // A hairline, then an opaque layer of one-pixel quads over the whole
    // target, then translucent layers, every quad of its own colour: three
    // runs (the primitive and the blending change between them), the last
    // large enough to go to the GPU in more than three pieces and starting
    // on no whole triangle of the stream (after the line's two indices). A
    // quad lost, drawn twice or out of order, or a triangle cut between two
    // pieces, shows.
    VertexBufferObject* buffer = KeptQuad();
    ASSERT_NE(buffer, nullptr);
    constexpr size_t kPixels = size_t(kTargetSize) * kTargetSize;
    constexpr int kLayers = 2 + int((Renderer::kDrawInPiecesAbove + 2 * Renderer::kHandOverIndices) / (kPixels * 6));
    std::vector<PixelQuad> quads;
    std::mt19937 random(83);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int layer = 0; layer < kLayers; ++layer) {
        for (int y = 0; y < kTargetSize; ++y) {
            for (int x = 0; x < kTargetSize; ++x) {
                const float alpha = layer == 0 ? 1.0f : 0.2f + 0.6f * unit(random);
                // Premultiplied.
                quads.push_back({{alpha * unit(random), alpha * unit(random), alpha * unit(random), alpha}, x, y,
                                 layer != 0});
            }
        }
    }
    const auto draw = [&](bool stream) {
        return DrawPixelQuads(buffer, quads, stream, [&](TextCanvasUniforms& uniforms) {
            // An edge of the quad across the whole target.
            const float white[4] = {1, 1, 1, 1};
            DrawCommand line = QuadFill(buffer, 0, white, 1, 0, uniforms);
            line.primitive = Primitive::Lines;
            line.indexCount = 2;
            renderer->QueueDrawCommand(line, false);
        });
    };
    const Frame own = draw(false);
    const Frame merged = draw(true);
    EXPECT_EQ(own.draws, int32_t(quads.size()) + 1);
    EXPECT_GT(merged.draws, 3) << "runs drawn in pieces";
    int differ = 0;
    for (int y = 0; y < kTargetSize; ++y) {
        for (int x = 0; x < kTargetSize; ++x) {
            if (PixelAt(merged.pixels, x, y) == PixelAt(own.pixels, x, y)) continue;
            if (differ++ < 8) {
                ADD_FAILURE() << "at " << x << ", " << y << ": " << PixelAt(merged.pixels, x, y) << " instead of "
                              << PixelAt(own.pixels, x, y);
            }
        }
    }
    EXPECT_EQ(differ, 0) << "pixels that differ";
    Renderer::GetBackend()->DestroyVertexBuffer(buffer);
}

TEST_F(MergedDrawsTest, ALargeRunGoesInAFewPiecesOfWholeTrianglesThatGiveItsPixels) {
    // An opaque layer of one-pixel quads over the whole target, then a run
    // of translucent ones over it, each quad of its own colour. A run of
    // more than kDrawInPiecesAbove indices goes in kHandOverPieces pieces
    // (of at least kHandOverIndices); a piece that ends inside a triangle,
    // a quad lost or drawn twice shows in the pixels, and a run handed over
    // in more or fewer pieces in the count of draws.
    VertexBufferObject* buffer = KeptQuad();
    ASSERT_NE(buffer, nullptr);
    constexpr int kPixels = kTargetSize * kTargetSize;
    static_assert(Renderer::kDrawInPiecesAbove == 49152 && Renderer::kHandOverIndices == 16380 &&
                  Renderer::kHandOverPieces == 4);
    struct Case {
        int translucentQuads;
        int pieces;
    };
    const Case cases[] = {
        {8192, 1},   // 49,152 indices: whole
        {8193, 4},   // 49,158: pieces of 16,380, the last of 18
        {12287, 4},  // 73,722: a quarter is 18,430.5, pieces of 18,432
        {16385, 4},  // 98,310: pieces of 24,582, the last of 24,564
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.translucentQuads);
        std::vector<PixelQuad> quads;
        std::mt19937 random(uint32_t(test.translucentQuads));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kPixels + test.translucentQuads; ++i) {
            const float alpha = i < kPixels ? 1.0f : 0.2f + 0.6f * unit(random);
            const int at = i % kPixels;
            // Premultiplied.
            quads.push_back({{alpha * unit(random), alpha * unit(random), alpha * unit(random), alpha},
                             at % kTargetSize, at / kTargetSize, i >= kPixels});
        }
        const auto draw = [&](bool stream) { return DrawPixelQuads(buffer, quads, stream); };
        const Frame own = draw(false);
        const Frame merged = draw(true);
        EXPECT_EQ(own.draws, int32_t(quads.size()));
        // The opaque run (24,576 indices) goes whole.
        EXPECT_EQ(merged.draws, 1 + test.pieces);
        int differ = 0;
        for (size_t i = 0; i < own.pixels.size(); ++i) {
            if (merged.pixels[i] == own.pixels[i]) continue;
            if (differ++ < 4) {
                ADD_FAILURE() << "at " << i % kTargetSize << ", " << i / kTargetSize << ": " << merged.pixels[i]
                              << " instead of " << own.pixels[i];
            }
        }
        EXPECT_EQ(differ, 0) << "pixels that differ";
    }
    Renderer::GetBackend()->DestroyVertexBuffer(buffer);
}

TEST_F(MergedDrawsTest, ACommandQueuedOutOfKeyOrderSplitsTheRunsFormedBeforeIt) {
    // Gathered fills queued in key order join into runs as they come; one
    // queued later with a key inside a run's keys is drawn where its key
    // puts it, between the fills of that run. Opaque: the last drawn shows.
    VertexBufferObject* buffer = KeptQuad();
    ASSERT_NE(buffer, nullptr);
    struct Fill {
        uint64_t key;
        float colour[4];
        float scaleX, moveX;  // whole, left half or right half
    };
    const Fill fills[] = {{1, {1, 0, 0, 1}, 1, 0},
                          {3, {0, 1, 0, 1}, 0.5f, -0.5f},
                          {5, {0, 0, 1, 1}, 0.5f, 0.5f},
                          {4, {1, 1, 1, 1}, 1, 0},   // after green, under blue
                          {0, {1, 0, 1, 1}, 1, 0}};  // under everything
    const RGBA white{255, 255, 255, 255}, blue{0, 0, 255, 255};
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "gathered" : "own programs");
        renderer->streamSolidFills = stream;
        std::vector<TextCanvasUniforms> uniforms(std::size(fills));
        renderer->BeginFrame(kTargetSize, kTargetSize);
        for (size_t i = 0; i < std::size(fills); ++i) {
            const Fill& fill = fills[i];
            renderer->QueueDrawCommand(QuadFill(buffer, fill.key, fill.colour, fill.scaleX, fill.moveX, uniforms[i]),
                                       false);
        }
        renderer->FlushDrawCommands();
        const std::vector<RGBA> pixels = ReadTarget();
        EXPECT_EQ(PixelAt(pixels, 10, 32), white);
        EXPECT_EQ(PixelAt(pixels, 50, 32), blue);
        renderer->EndFrame();
    }
    Renderer::GetBackend()->DestroyVertexBuffer(buffer);
}

TEST_F(MergedDrawsTest, CommandsOutsideTheirMeshOrWithoutOneAreNotGathered) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    VertexBufferData quad{MakeQuadMesh(identity), kVertexKindP};
    quad.keepMesh = true;
    VertexBufferObject* kept = CreateVertexBuffer(*Renderer::GetBackend(), quad);
    quad.keepMesh = false;
    VertexBufferObject* plain = CreateVertexBuffer(*Renderer::GetBackend(), quad);
    TextCanvasUniforms uniforms;
    std::copy(identity, identity + 16, uniforms.mvp);
    DrawCommand good;
    good.programId = ProgramId::TextCanvas;
    good.shader = Renderer::GetShaderCache()->Find(ProgramId::TextCanvas);
    good.uniforms = &uniforms;
    good.vertexBuffer = kept;
    good.indexCount = 6;
    ASSERT_TRUE(DrawMerger::CanMerge(good));

    struct Case {
        const char* name;
        DrawCommand command;
        bool canMerge;
        bool appended;
    };
    std::vector<Case> cases;
    const auto with = [&](const char* name, auto change, bool canMerge, bool appended) {
        DrawCommand c = good;
        change(c);
        cases.push_back({name, c, canMerge, appended});
    };
    with("the whole quad", [](DrawCommand&) {}, true, true);
    with("the second triangle", [](DrawCommand& c) { c.firstIndex = 3, c.indexCount = 3; }, true, true);
    with("indices past the mesh", [](DrawCommand& c) { c.firstIndex = 3; }, true, false);
    with("vertices past the mesh", [](DrawCommand& c) { c.vertexOffset = 8; }, true, false);
    with("a buffer without a kept mesh", [&](DrawCommand& c) { c.vertexBuffer = plain; }, false, false);
    with("lines", [](DrawCommand& c) { c.primitive = Primitive::Lines; }, true, true);
    with("another primitive", [](DrawCommand& c) { c.primitive = 0; }, false, false);
    with("another program", [](DrawCommand& c) { c.programId = ProgramId::Canvas; }, false, false);
    with("no uniforms", [](DrawCommand& c) { c.uniforms = nullptr; }, false, false);
    with("a failed program", [](DrawCommand& c) { c.shader = nullptr; }, false, false);
    with("nothing to draw", [](DrawCommand& c) { c.indexCount = 0; }, false, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawMerger::CanMerge(c.command), c.canMerge);
        if (!c.canMerge) continue;
        DrawMerger merger;
        DrawMerger::Span span;
        EXPECT_EQ(merger.Append(c.command, span), c.appended);
        EXPECT_EQ(merger.GetIndices().size(), c.appended ? c.command.indexCount : 0u);
        EXPECT_EQ(span.indexCount, c.appended ? c.command.indexCount : 0u);
        for (uint32_t index : merger.GetIndices()) EXPECT_LT(index, merger.GetVertices().size());
    }
    Renderer::GetBackend()->DestroyVertexBuffer(kept);
    Renderer::GetBackend()->DestroyVertexBuffer(plain);
}

}  // namespace merged_draws_test
}  // namespace zavra::render::test
