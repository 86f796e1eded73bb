// Frame time of the renderer drawing a grid of small canvas entities at
// 1920x1080 on the headless context (BeginFrame, RenderScene, EndFrame, the
// GPU finished before the clock stops), interleaved frame by frame with its
// floor. Two inputs: a large world of which about 500 objects are in view
// ("culled"), and every object in view ("visible").
//
// The static rows (BM_FrameCulled, BM_FrameVisible, labelled "static") draw
// the same view every frame; their floor is the same triangles,
// pre-transformed into one static buffer, drawn with one raw OpenGL call and
// a pass-through program. The flight rows (BM_FrameFlight*) move the camera
// every frame, zooming out, panning or zooming in over a grid that stays in
// view; their floor is the same triangles in world space in one static
// buffer, drawn with one call per program and the camera's matrix set as a
// uniform every frame. BM_FrameFlightAcross pans down a canvas two views
// tall, so that rows of objects enter and leave the view every frame; its
// floor draws the rows in view from the whole canvas's static buffer, in one
// call, with the camera's matrix. (The flight over texts and pictures,
// whose kinds the entities layer draws, is in bench/entities.) Reports the
// medians, their ratio and the
// draws per frame, the same for the CPU time of the submitting thread, and
// the share of the frames drawn again from the frame before under the moved
// camera, wholly or for the objects it drew.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/render/BenchScene.h"
#include "bench/render/FrameBench.h"
#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackend.h"

namespace zavra::render::bench {
namespace {

// The floors: a position and a premultiplied colour per vertex, indexed
// quads in one static buffer, one glDrawElements (the scenes hold one
// program's fills). The static floor's positions are in clip space and its
// program passes them through; the flight floor's are in world space and
// its program moves them by the camera's matrix, set every frame. The floor
// of a grid larger than the view (`across`) holds every object, row by row,
// and draws the rows the camera's view meets.
class FloorDraw : public Floor {
public:
    FloorDraw(const Grid& grid, bool camera, bool across = false) : grid_(grid), across_(across) {
        program_ = Link(camera);
        if (camera) cameraLocation_ = glGetUniformLocation(program_, "u_camera");
        std::vector<float> vertices;
        std::vector<uint32_t> indices;
        for (int64_t i = 0; i < grid.count; ++i) {
            if (!across && !grid.InView(i)) continue;
            const Color c = ShadeOf(i);
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            const auto base = static_cast<uint32_t>(vertices.size() / 6);
            for (const auto& k : corners) {
                const double x = grid.X(i) + k[0] * grid.Side();
                const double y = grid.Y(i) + k[1] * grid.Side();
                if (camera) {
                    vertices.insert(vertices.end(), {static_cast<float>(x), static_cast<float>(y)});
                } else {
                    vertices.insert(vertices.end(), {static_cast<float>(x / (kFrameWidth / 2.0) - 1.0),
                                                     static_cast<float>(1.0 - y / (kFrameHeight / 2.0))});
                }
                vertices.insert(vertices.end(), {c.r * c.a, c.g * c.a, c.b * c.a, c.a});
            }
            indices.insert(indices.end(), {base, base + 1, base + 3, base + 1, base + 2, base + 3});
        }
        indexCount_ = static_cast<GLsizei>(indices.size());
        glGenBuffers(2, buffers_);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
    }
    ~FloorDraw() override {
        glDeleteBuffers(2, buffers_);
        glDeleteProgram(program_);
    }
    FloorDraw(const FloorDraw&) = delete;
    FloorDraw& operator=(const FloorDraw&) = delete;

    bool ok() const override { return program_ != 0; }

    // `view` is the camera of a flight floor (ignored by the static one).
    void Frame(const ViewDef& view) const override {
        BeginFloorFrame();
        glUseProgram(program_);
        if (cameraLocation_ >= 0) SetCameraUniform(cameraLocation_, view);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<const void*>(2 * sizeof(float)));
        if (across_) {
            const RowRange rows = RowsInView(view);
            glDrawElements(GL_TRIANGLES, rows.count, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(rows.first) * sizeof(uint32_t)));
        } else {
            glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_INT, nullptr);
        }
        glDisableVertexAttribArray(1);
        glFinish();
    }

private:
    // The indices of the rows whose objects meet the view's visible box.
    struct RowRange {
        GLsizei first = 0;
        GLsizei count = 0;
    };
    RowRange RowsInView(const ViewDef& view) const {
        const BoundingBox<float>& visible = view.visibleBounds;
        const int64_t rows = (grid_.count + grid_.columns - 1) / grid_.columns;
        int64_t first = rows, last = -1;
        for (int64_t row = 0; row < rows; ++row) {
            const double y = static_cast<double>(row) * grid_.cell;
            if (y <= visible.max.y && y + grid_.Side() >= visible.min.y) {
                first = std::min(first, row);
                last = row;
            }
        }
        if (last < first) return {};
        const int64_t end = std::min(grid_.count, (last + 1) * grid_.columns);
        return {static_cast<GLsizei>(first * grid_.columns * 6), static_cast<GLsizei>((end - first * grid_.columns) * 6)};
    }

    static GLuint Link(bool camera) {
        return LinkProgram(camera ? kCameraColourVertex
                                  : "attribute vec2 a_position; attribute vec4 a_color; varying vec4 v_color;\n"
                                    "void main() { v_color = a_color; gl_Position = vec4(a_position, 0.0, 1.0); }",
                           kColourFragment, {"a_position", "a_color"});
    }

    Grid grid_;
    bool across_ = false;
    GLuint program_ = 0;
    GLint cameraLocation_ = -1;
    GLuint buffers_[2] = {};
    GLsizei indexCount_ = 0;
};

void RunFrames(benchmark::State& state, const Grid& grid, Motion motion = Motion::Static) {
    RendererSession session;
    if (!session.ok) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    Renderer& renderer = session.renderer();
    std::shared_ptr<Scene> scene = MakeGridScene(renderer, grid);
    TimeFrames(state, renderer, scene, motion, [&](const ViewDef&) {
        return std::make_unique<FloorDraw>(grid, motion != Motion::Static, motion == Motion::Across);
    });
}

void BM_FrameCulled(benchmark::State& state) { RunFrames(state, Grid::Culled(state.range(0))); }
void BM_FrameVisible(benchmark::State& state) { RunFrames(state, Grid::Visible(state.range(0))); }

// The camera zooming out, panning and zooming in every frame, every object in view.
void BM_FrameFlightZoomOut(benchmark::State& state) { RunFrames(state, Grid::Visible(state.range(0)), Motion::ZoomOut); }
void BM_FrameFlightPan(benchmark::State& state) { RunFrames(state, Grid::Visible(state.range(0)), Motion::Pan); }
void BM_FrameFlightZoomIn(benchmark::State& state) { RunFrames(state, Grid::Visible(state.range(0)), Motion::ZoomIn); }
// The camera panning down a canvas of kAcrossViews views of `count` objects each.
void BM_FrameFlightAcross(benchmark::State& state) {
    Grid grid = Grid::Visible(state.range(0));
    grid.count *= kAcrossViews;
    RunFrames(state, grid, Motion::Across);
}

BENCHMARK(BM_FrameCulled)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameVisible)->Arg(500)->Arg(5000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameFlightZoomOut)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameFlightPan)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameFlightZoomIn)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameFlightAcross)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace zavra::render::bench
