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
// call, with the camera's matrix. Reports the medians, their ratio and the
// draws per frame, the same for the CPU time of the submitting thread, and
// the share of the frames drawn again from the frame before under the moved
// camera, wholly or for the objects it drew.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

#include "bench/render/BenchScene.h"
#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackend.h"
#include "render/scene/CameraDef.h"

namespace zavra::render::bench {
namespace {

// How the camera moves from frame to frame.
enum class Motion { Static, ZoomOut, Pan, ZoomIn, Across };

// The canvas of BM_FrameFlightAcross, in views: the grid of a view repeated
// downwards.
constexpr int64_t kAcrossViews = 2;

const char* LabelOf(Motion motion) {
    switch (motion) {
        case Motion::ZoomOut:
            return "zoom-out";
        case Motion::Pan:
            return "pan";
        case Motion::ZoomIn:
            return "zoom-in";
        case Motion::Across:
            return "across";
        default:
            return "static";
    }
}

// The camera of frame `frame` of a flight over the visible grid, which fills
// the view at zoom 1: a cycle of 120 frames, zooming between 0.6 and 0.98 or
// panning at zoom 0.8 around the grid's centre, so that every object stays
// in view (and at one level of detail) while every frame's view differs.
// Across pans at zoom 1 from the top view of its canvas to the bottom one.
ViewDef FlightView(Motion motion, int64_t frame) {
    constexpr int64_t kCycle = 120;
    const double t = static_cast<double>(frame % kCycle) / kCycle;
    Camera2D camera{kFrameWidth / 2.0, kFrameHeight / 2.0, 0.8, 0.0};
    if (motion == Motion::ZoomOut) camera.zoom = 0.98 - 0.38 * t;
    if (motion == Motion::ZoomIn) camera.zoom = 0.6 + 0.38 * t;
    if (motion == Motion::Across) {
        camera.zoom = 1.0;
        camera.y += t * static_cast<double>(kFrameHeight * (kAcrossViews - 1));
    }
    if (motion == Motion::Pan) {
        const double angle = 2.0 * 3.14159265358979323846 * t;
        camera.x += 200.0 * std::cos(angle);
        camera.y += 110.0 * std::sin(angle);
    }
    ViewDef view;
    view.viewport = {0, 0, kFrameWidth, kFrameHeight};
    view.SetCamera(CameraDef(camera, view.viewport, -1.0f, 1.0f));
    return view;
}

// The floors: a position and a premultiplied colour per vertex, indexed
// quads in one static buffer, one glDrawElements (the scenes hold one
// program's fills). The static floor's positions are in clip space and its
// program passes them through; the flight floor's are in world space and
// its program moves them by the camera's matrix, set every frame. The floor
// of a grid larger than the view (`across`) holds every object, row by row,
// and draws the rows the camera's view meets.
class FloorDraw {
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
    ~FloorDraw() {
        glDeleteBuffers(2, buffers_);
        glDeleteProgram(program_);
    }
    FloorDraw(const FloorDraw&) = delete;
    FloorDraw& operator=(const FloorDraw&) = delete;

    bool ok() const { return program_ != 0; }

    // `view` is the camera of a flight floor (ignored by the static one).
    void Frame(const ViewDef& view) const {
        glViewport(0, 0, kFrameWidth, kFrameHeight);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program_);
        if (cameraLocation_ >= 0) {
            Matrix4 viewProjection = view.projection * view.view;
            float matrix[16];
            for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(viewProjection[i]);
            glUniformMatrix4fv(cameraLocation_, 1, GL_FALSE, matrix);
        }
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

    static GLuint Compile(GLenum stage, const char* source) {
        const GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }
    static GLuint Link(bool camera) {
        const GLuint vertex = Compile(
            GL_VERTEX_SHADER,
            camera ? "uniform mat4 u_camera; attribute vec2 a_position; attribute vec4 a_color; varying vec4 v_color;\n"
                     "void main() { v_color = a_color; gl_Position = u_camera * vec4(a_position, 0.0, 1.0); }"
                   : "attribute vec2 a_position; attribute vec4 a_color; varying vec4 v_color;\n"
                     "void main() { v_color = a_color; gl_Position = vec4(a_position, 0.0, 1.0); }");
        const GLuint fragment =
            Compile(GL_FRAGMENT_SHADER, "varying vec4 v_color; void main() { gl_FragColor = v_color; }");
        GLuint program = glCreateProgram();
        glBindAttribLocation(program, 0, "a_position");
        glBindAttribLocation(program, 1, "a_color");
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            glDeleteProgram(program);
            program = 0;
        }
        return program;
    }

    Grid grid_;
    bool across_ = false;
    GLuint program_ = 0;
    GLint cameraLocation_ = -1;
    GLuint buffers_[2] = {};
    GLsizei indexCount_ = 0;
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// Wall-clock milliseconds of the work, and the calling thread's CPU
// milliseconds appended to `cpuMs` (less disturbed by other processes on a
// busy machine; the thread that builds and submits a frame is the one
// measured, llvmpipe's rasterizing threads are not).
template <typename Work>
double TimeMs(const Work& work, std::vector<double>& cpuMs) {
    const double cpuStart = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cpuMs.push_back(ThreadCpuMs() - cpuStart);
    return wall;
}

void RunFrames(benchmark::State& state, const Grid& grid, Motion motion = Motion::Static) {
    RendererSession session;
    if (!session.ok) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    Renderer& renderer = session.renderer();
    std::shared_ptr<Scene> scene = MakeGridScene(renderer, grid);
    const bool moving = motion != Motion::Static;
    ViewDef view = FrameView();
    int64_t frameNumber = 0;
    const auto frame = [&] {
        if (moving) view = FlightView(motion, frameNumber++);
        renderer.BeginFrame(kFrameWidth, kFrameHeight);
        renderer.RenderScene(scene, view);
        renderer.EndFrame();
        glFinish();
    };
    // The first frames draw the base levels and ask for the wanted ones in
    // the background; time only settled frames, once every level has arrived
    // (or after a minute); a flight flies its whole cycle settled once.
    const auto warmUpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int64_t settled = 0;
    do {
        frame();
        const bool complete = renderer.GetStats()->IsComplete() && GetJobSystem().GetPendingCount() == 0 &&
                              GetJobSystem().GetCompletedCount() == 0;
        settled = complete ? settled + 1 : 0;
    } while (settled < (moving ? 120 : 1) && std::chrono::steady_clock::now() < warmUpEnd);

    const FloorDraw floor(grid, moving, motion == Motion::Across);
    if (!floor.ok()) {
        state.SkipWithError("the floor program did not link");
        return;
    }
    std::vector<double> frames, floors, frameCpu, floorCpu;
    int64_t draws = 0, movedReplays = 0, partReplays = 0;
    for (auto _ : state) {
        frames.push_back(TimeMs(frame, frameCpu));
        draws += Renderer::GetBackend()->GetCounters().drawElements;
        movedReplays += renderer.GetStats()->movedCameraReplays;
        partReplays += renderer.GetStats()->movedCameraPartReplays;
        floors.push_back(TimeMs([&] { floor.Frame(view); }, floorCpu));
    }
    const double frameMs = Median(frames);
    const double floorMs = Median(floors);
    state.counters["frame_ms"] = frameMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = floorMs > 0.0 ? frameMs / floorMs : 0.0;
    const double frameCpuMs = Median(frameCpu), floorCpuMs = Median(floorCpu);
    state.counters["frame_cpu_ms"] = frameCpuMs;
    state.counters["floor_cpu_ms"] = floorCpuMs;
    state.counters["cpu_ratio"] = floorCpuMs > 0.0 ? frameCpuMs / floorCpuMs : 0.0;
    state.counters["draws"] = frames.empty() ? 0.0 : static_cast<double>(draws) / static_cast<double>(frames.size());
    // The share of the frames drawn again from the last one under the moved camera.
    state.counters["moved_replays"] =
        frames.empty() ? 0.0 : static_cast<double>(movedReplays) / static_cast<double>(frames.size());
    // The share drawn partly from the last one: the objects it drew, under
    // the moved camera, the others in full.
    state.counters["part_replays"] =
        frames.empty() ? 0.0 : static_cast<double>(partReplays) / static_cast<double>(frames.size());
    state.counters["visible"] = static_cast<double>(renderer.GetStats()->visibleEntities);
    state.counters["missing_levels"] = static_cast<double>(renderer.GetStats()->missingShapeLevels);
    state.SetLabel(LabelOf(motion));
    scene.reset();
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
