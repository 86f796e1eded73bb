// Frame time of the renderer drawing a scene of many small canvas entities
// on the headless context: BeginFrame, RenderScene, EndFrame, with the GPU
// finished before the clock stops. Reports the median frame time and the
// draws per frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/JobSystem.h"
#include "platform/linux/HeadlessWindow.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackend.h"
#include "render/Renderer.h"
#include "render/scene/SceneLocal.h"
#include "render/shapes/Shape2D.h"
#include "render/scene/ViewDef.h"

namespace zavra::render {
namespace {

// Large enough that 50k entities stay above the 2-pixel size-culling limit.
constexpr int32_t kFrameSize = 1024;

void BM_SceneFrame(benchmark::State& state) {
    const int64_t count = state.range(0);
    auto window = platform::HeadlessWindow::Create(kFrameSize, kFrameSize);
    if (!window || !window->MakeCurrent()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    GetJobSystem().Start();
    render::Init();
    Renderer& renderer = *Renderer::Get();
    renderer.Init();

    // A square grid of small rectangles filling the view.
    std::shared_ptr<Scene> scene = renderer.CreateScene();
    auto& local = static_cast<SceneLocal&>(*scene);
    const int64_t side = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    const double cell = static_cast<double>(kFrameSize) / static_cast<double>(side);
    for (int64_t i = 0; i < count; ++i) {
        auto* canvas = static_cast<CanvasEntityLocal*>(local.CreateCanvasEntity());
        std::shared_ptr<Shape2D> shape = canvas->CreateShape();
        const float shade = static_cast<float>(i % 97) / 96.0f;
        shape->BeginFill(FillStyle(Color(shade, 0.5f, 1.0f - shade, 1.0f)));
        shape->AddRectangle(0, 0, cell * 0.8, cell * 0.8);
        shape->BeginPath();
        canvas->SetPosition(static_cast<double>(i % side) * cell, static_cast<double>(i / side) * cell, 0);
        canvas->SetDepth(static_cast<uint64_t>(i));
    }
    ViewDef view;
    view.viewport = {0, 0, kFrameSize, kFrameSize};
    view.projection.SetOrtho(0, kFrameSize, kFrameSize, 0, -1, 1);

    const auto frame = [&] {
        renderer.BeginFrame(kFrameSize, kFrameSize);
        renderer.RenderScene(scene, view);
        renderer.EndFrame();
        glFinish();
    };
    // The first frames draw the base levels and ask for the wanted ones in
    // the background; time only the settled frames, once every level has
    // arrived (or after a minute).
    const auto warmUpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int warmUpFrames = 0;
    do {
        frame();
        ++warmUpFrames;
    } while ((!renderer.GetStats()->IsComplete() || GetJobSystem().GetPendingCount() != 0 ||
              GetJobSystem().GetCompletedCount() != 0) &&
             std::chrono::steady_clock::now() < warmUpEnd);

    std::vector<double> times;
    int64_t draws = 0;
    int64_t uploads = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        draws += Renderer::GetBackend()->GetCounters().drawElements;
        uploads += Renderer::GetBackend()->GetCounters().bufferUploads;
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["draws_per_frame"] = static_cast<double>(draws) / static_cast<double>(times.size());
        state.counters["uploads_per_frame"] = static_cast<double>(uploads) / static_cast<double>(times.size());
        state.counters["missing_levels"] = static_cast<double>(renderer.GetStats()->missingShapeLevels);
        const auto& shapeBuffers = Renderer::GetVertexBufferCache()->lru;
        state.counters["cached_buffers"] = static_cast<double>(shapeBuffers.GetCount());
        state.counters["bytes_per_buffer"] =
            shapeBuffers.GetCount() != 0 ? static_cast<double>(shapeBuffers.GetUsed()) / shapeBuffers.GetCount() : 0.0;
        state.counters["warm_up_frames"] = warmUpFrames;
        state.counters["visible"] = static_cast<double>(renderer.GetStats()->visibleEntities);
    }

    scene.reset();
    renderer.Unload();
    render::Shutdown();
    GetJobSystem().Stop();
    window->ReleaseCurrent();
}

BENCHMARK(BM_SceneFrame)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace zavra::render
