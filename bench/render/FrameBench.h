#pragma once
// What the frame benchmarks share: the cameras of the flights, the floors'
// programs and their base, and the timing of a row's frames, each against
// its floor in the same run (BeginFrame, RenderScene, EndFrame, the GPU
// finished before the clock stops): the medians of the wall and the
// submitting thread's CPU time, their ratios, the draws per frame and the
// share of the frames drawn again from a kept render under the moved camera.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "bench/render/BenchScene.h"
#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackend.h"
#include "render/scene/CameraDef.h"

namespace zavra::render::bench {

// How the camera moves from frame to frame.
enum class Motion { Static, ZoomOut, Pan, ZoomIn, Across, Drift };

// The canvas of BM_FrameFlightAcross, in views: the grid of a view repeated
// downwards.
inline constexpr int64_t kAcrossViews = 2;

inline const char* LabelOf(Motion motion) {
    switch (motion) {
        case Motion::ZoomOut:
            return "zoom-out";
        case Motion::Pan:
            return "pan";
        case Motion::ZoomIn:
            return "zoom-in";
        case Motion::Across:
            return "across";
        case Motion::Drift:
            return "drift";
        default:
            return "static";
    }
}

// The camera of frame `frame` of a flight over the visible grid, which fills
// the view at zoom 1: a cycle of 120 frames, zooming between 0.6 and 0.98 or
// panning at zoom 0.8 around the grid's centre, so that every object stays
// in view (and at one level of detail) while every frame's view differs.
// Across pans at zoom 1 from the top view of its canvas to the bottom one.
inline ViewDef FlightView(Motion motion, int64_t frame) {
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
    // Zooming between 0.6 and 0.74 while circling the centre.
    if (motion == Motion::Drift) {
        const double angle = 2.0 * 3.14159265358979323846 * t;
        camera.zoom = 0.67 + 0.07 * std::sin(angle);
        camera.x += 100.0 * std::cos(angle);
        camera.y += 60.0 * std::sin(angle);
    }
    ViewDef view;
    view.viewport = {0, 0, kFrameWidth, kFrameHeight};
    view.SetCamera(CameraDef(camera, view.viewport, -1.0f, 1.0f));
    return view;
}

// The floors' programs: colours, and textures (glyph coverage from a
// texture's alpha tinted by the vertex colour, or a picture's texels),
// in world space under the camera's matrix.
inline constexpr const char* kCameraColourVertex =
    "uniform mat4 u_camera; attribute vec2 a_position; attribute vec4 a_color; varying vec4 v_color;\n"
    "void main() { v_color = a_color; gl_Position = u_camera * vec4(a_position, 0.0, 1.0); }";
inline constexpr const char* kColourFragment = "varying vec4 v_color; void main() { gl_FragColor = v_color; }";
inline constexpr const char* kCameraTextureVertex =
    "uniform mat4 u_camera; attribute vec2 a_position; attribute vec2 a_uv; attribute vec4 a_color;\n"
    "varying vec2 v_uv; varying vec4 v_color;\n"
    "void main() { v_uv = a_uv; v_color = a_color; gl_Position = u_camera * vec4(a_position, 0.0, 1.0); }";
inline constexpr const char* kGlyphFragment =
    "uniform sampler2D u_texture; varying vec2 v_uv; varying vec4 v_color;\n"
    "void main() { gl_FragColor = v_color * texture2D(u_texture, v_uv).a; }";
inline constexpr const char* kPictureFragment =
    "uniform sampler2D u_texture; varying vec2 v_uv; varying vec4 v_color;\n"
    "void main() { gl_FragColor = texture2D(u_texture, v_uv) * v_color.a; }";

inline GLuint CompileStage(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// A program of the two stages with the attributes at 0, 1, 2 in order; 0
// when it does not link.
inline GLuint LinkProgram(const char* vertexSource, const char* fragmentSource,
                   std::initializer_list<const char*> attributes) {
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource);
    GLuint program = glCreateProgram();
    GLuint location = 0;
    for (const char* attribute : attributes) glBindAttribLocation(program, location++, attribute);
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

// The camera's view-projection as the floors' uniform.
inline void SetCameraUniform(GLint location, const ViewDef& view) {
    Matrix4 viewProjection = view.projection * view.view;
    float matrix[16];
    for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(viewProjection[i]);
    glUniformMatrix4fv(location, 1, GL_FALSE, matrix);
}

// A floor's frame starts cleared, blending premultiplied colours.
inline void BeginFloorFrame() {
    glViewport(0, 0, kFrameWidth, kFrameHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// What a benchmark row measures a frame of the renderer against.
class Floor {
public:
    virtual ~Floor() = default;
    virtual bool ok() const = 0;
    // Draws the frame under the view and waits for the GPU.
    virtual void Frame(const ViewDef& view) const = 0;
};

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

inline double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// Wall-clock milliseconds of the work, and the calling thread's CPU
// milliseconds appended to `cpuMs` (less disturbed by other processes on a
// busy machine; the thread that builds and submits a frame is the one
// measured, llvmpipe's rasterizing threads are not).
template <typename Work>
inline double TimeMs(const Work& work, std::vector<double>& cpuMs) {
    const double cpuStart = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cpuMs.push_back(ThreadCpuMs() - cpuStart);
    return wall;
}

// Times the frames of the scene under the motion, each against the floor
// `makeFloor` makes once the scene has settled (under the view given).
inline void TimeFrames(benchmark::State& state, Renderer& renderer, const std::shared_ptr<Scene>& scene, Motion motion,
                const std::function<std::unique_ptr<Floor>(const ViewDef&)>& makeFloor) {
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

    const std::unique_ptr<Floor> floorDraw = makeFloor(view);
    const Floor& floor = *floorDraw;
    if (!floor.ok()) {
        state.SkipWithError("the floor program did not link");
        return;
    }
    std::vector<double> frames, floors, frameCpu, floorCpu;
    int64_t draws = 0, movedReplays = 0, partReplays = 0, placedTexts = 0;
    for (auto _ : state) {
        frames.push_back(TimeMs(frame, frameCpu));
        draws += Renderer::GetBackend()->GetCounters().drawElements;
        movedReplays += renderer.GetStats()->movedCameraReplays;
        partReplays += renderer.GetStats()->movedCameraPartReplays;
        placedTexts += renderer.GetStats()->movedCameraPlacedTexts;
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
    // Texts per frame whose matrices the kept render's table wrote.
    state.counters["placed_texts"] =
        frames.empty() ? 0.0 : static_cast<double>(placedTexts) / static_cast<double>(frames.size());
    state.counters["visible"] = static_cast<double>(renderer.GetStats()->visibleEntities);
    state.counters["missing_levels"] = static_cast<double>(renderer.GetStats()->missingShapeLevels);
    state.SetLabel(LabelOf(motion));
}

}  // namespace zavra::render::bench
