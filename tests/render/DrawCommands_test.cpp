// The order in which queued draw commands reach the GPU, the GPU-state cache
// between them, and filled rectangles drawn at once.

#include "render/Renderer.h"

#include "tests/render/GLTestContext.h"

#include "foundation/Color.h"
#include "foundation/JobSystem.h"
#include "render/shapes/FillStyle.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/UniformLayouts.h"

#include <gtest/gtest.h>

#include <deque>

namespace zavra::render::test {
namespace draw_commands_test {

// Draws flat-coloured quads and fills through the renderer, then checks the result by reading
// pixels back and by comparing the backend's counters. The fixture keeps one frame open for the
// whole test body, so tests queue commands, flush them and read the target without starting a
// frame themselves. Queued commands point into the fixture's uniforms, which must therefore live
// until the flush that draws them.
class DrawCommandsTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        render::Init();
        renderer = Renderer::Get();
        renderer->Init();
        ClearTarget(0.0f, 0.0f, 0.0f, 1.0f);
        renderer->BeginFrame(kTargetSize, kTargetSize);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the frame is closed before the renderer unloads, and the base
        // fixture goes last.
        renderer->EndFrame();
        renderer->Unload();
        render::Shutdown();
        GLTest::TearDown();
    }

    // A premultiplied colour over the whole target, or over its left half.
    DrawCommand Solid(uint64_t key, float r, float g, float b, bool leftHalf = false) {
        TextCanvasUniforms& u = uniforms.emplace_back();
        // Matrices are stored column by column, so the last four values are the translation. Here
        // x becomes 0.5x - 0.5, which takes -1..1 to -1..0, the left half of clip space.
        const float half[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5f, 0, 0, 1};
        const float whole[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::copy(leftHalf ? half : whole, (leftHalf ? half : whole) + 16, u.mvp);
        u.color[0] = r;
        u.color[1] = g;
        u.color[2] = b;
        u.color[3] = 1.0f;
        DrawCommand c;
        c.sortKey = key;
        c.programId = ProgramId::TextCanvas;
        c.shader = Renderer::GetShaderCache()->Find(ProgramId::TextCanvas);
        c.uniforms = &u;
        // With alpha 1 the destination factor is 1 - 1 = 0, so a blended quad replaces what lies
        // under it just as an unblended one does. The last command drawn over a pixel decides its
        // colour.
        c.state.blend = true;
        c.state.srcFactor = BlendFactor::One;
        c.state.dstFactor = BlendFactor::OneMinusSrcAlpha;
        c.vertexBuffer = Renderer::GetVertexBufferCache()->fixed.Find(kUnitQuadId);
        c.indexCount = 6;
        return c;
    }

    Renderer* renderer = nullptr;
    std::deque<TextCanvasUniforms> uniforms;  // addresses stay put
};

TEST_F(DrawCommandsTest, MasksComeFirstThenCommandsByKeyKeepingTheQueueOrderOfEqualKeys) {
    struct Queued {
        uint64_t key;
        RGBA colour;
        bool mask;
    };
    struct Case {
        const char* name;
        std::vector<Queued> commands;
        RGBA top;  // the colour drawn last
    };
    const RGBA red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    // Each case is built so that a wrong order leaves another colour on top. Sorted by key alone,
    // the mask with key ~0 would be drawn last and leave blue; compared as signed, 1 << 63 would
    // be negative, drawn first, and blue would win.
    const Case cases[] = {
        {"a smaller key queued later is drawn first", {{5, green, false}, {2, red, false}}, green},
        {"equal keys keep their queue order", {{5, green, false}, {2, red, false}, {5, blue, false}}, blue},
        {"equal keys keep their queue order, reversed", {{5, blue, false}, {5, green, false}}, green},
        {"a mask is drawn before everything, whatever its key", {{1, red, false}, {~0ull, blue, true}}, red},
        {"keys compare as unsigned", {{1ull << 63, green, false}, {1, blue, false}}, green},
    };
    // The target needs no clearing between cases, since every command covers all of it with an
    // opaque colour.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Queued& q : c.commands) {
            renderer->QueueDrawCommand(Solid(q.key, q.colour.r / 255.0f, q.colour.g / 255.0f, q.colour.b / 255.0f),
                                       q.mask);
        }
        renderer->FlushDrawCommands();
        EXPECT_EQ(PixelAt(ReadTarget(), 32, 32), c.top);
    }
}

TEST_F(DrawCommandsTest, StateIsAppliedOnlyWhenItChanges) {
    BackendCounters& counters = Renderer::GetBackend()->GetCounters();
    counters = BackendCounters();
    for (uint64_t key : {3, 1, 2}) renderer->QueueDrawCommand(Solid(key, 1, 1, 1), false);
    DrawCommand unblended = Solid(4, 0, 0, 1, true);
    unblended.state.blend = false;
    renderer->QueueDrawCommand(unblended, false);
    DrawCommand failed = Solid(5, 1, 0, 0);
    failed.shader = nullptr;  // a program that did not load: skipped
    renderer->QueueDrawCommand(failed, false);
    DrawCommand empty = Solid(6, 1, 0, 0);
    empty.vertexBuffer = nullptr;  // evicted geometry: state and uniforms, no draw
    renderer->QueueDrawCommand(empty, false);
    renderer->FlushDrawCommands();
    // Keys 1 to 4 draw, at six indices or two triangles each; key 5 has no shader and key 6 no
    // vertex buffer.
    EXPECT_EQ(counters.drawElements, 4);
    EXPECT_EQ(counters.triangles, 8);
    // Keys 1 to 3 share the first change, key 4 makes the second, and key 6 the third although it
    // draws nothing.
    EXPECT_EQ(counters.stateChanges, 3);  // blended, unblended, blended again
    const std::vector<RGBA> pixels = ReadTarget();
    // Blue on the left shows that key 4 came after the white quads, and white on the right that it
    // covered only its half.
    EXPECT_EQ(PixelAt(pixels, 10, 32), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(pixels, 50, 32), (RGBA{255, 255, 255, 255}));

    // Skipped draws keep their commands until the next frame start.
    renderer->skipDrawCommands = true;
    renderer->QueueDrawCommand(Solid(1, 1, 0, 0), false);
    renderer->FlushDrawCommands();
    EXPECT_EQ(counters.drawElements, 4);
    renderer->skipDrawCommands = false;
    renderer->FlushDrawCommands();
    // The counters were not reset, so one more draw makes 5: the held command is drawn once, and
    // those flushed earlier are not repeated.
    EXPECT_EQ(counters.drawElements, 5);
}

TEST_F(DrawCommandsTest, FillsCoverTheirRectangleInFramePixels) {
    struct Case {
        float x, y, w, h;
        bool background;
        int draws;
    };
    const Case cases[] = {
        {16, 8, 32, 24, true, 1},
        {0, 0, 64, 64, true, 1},
        {40, 40, 0, 10, true, 1},  // degenerate: issued, covers nothing
        {16, 8, 32, 24, false, 0},
    };
    for (const Case& c : cases) {
        ClearTarget(0.0f, 0.0f, 0.0f, 1.0f);
        BackendCounters& counters = Renderer::GetBackend()->GetCounters();
        counters = BackendCounters();
        renderer->enableBackground = c.background;
        // The fill is counted and visible without a flush, unlike queued commands.
        renderer->DrawFill(FillStyle::Solid(Color(0.0f, 1.0f, 0.0f, 1.0f)), c.x, c.y, c.w, c.h);
        EXPECT_EQ(counters.drawElements, c.draws);
        const std::vector<RGBA> pixels = ReadTarget();
        for (int py = 0; py < kTargetSize; ++py) {
            for (int px = 0; px < kTargetSize; ++px) {
                // A pixel is covered when its centre lies inside the rectangle: x = 16 with width
                // 32 takes columns 16 to 47, as 47.5 < 48. With zero width no centre can pass both
                // tests, so the whole target must stay black.
                const bool inside = c.background && px + 0.5f > c.x && px + 0.5f < c.x + c.w && py + 0.5f > c.y &&
                                    py + 0.5f < c.y + c.h;
                const RGBA want = inside ? RGBA{0, 255, 0, 255} : RGBA{0, 0, 0, 255};
                ASSERT_EQ(PixelAt(pixels, px, py), want) << px << "," << py << " of " << c.x << "," << c.y;
            }
        }
    }
    renderer->enableBackground = true;
}

}  // namespace draw_commands_test
}  // namespace zavra::render::test
