// Adding a scene: the time from Renderer::AddScene to the end of the first
// frame, for a grid of N canvas entities of which about 500 are in view.
// Every entity whose level 0 fits the vertex-buffer cache's budget gets it
// before AddScene returns, the others when first drawn; base_levels is what
// the cache holds after the first frame.
//
// The floor is the raw GLU tessellator doing the same shape work: each
// object's rectangle contour tessellated into triangles (indices kept per
// thread), spread over as many threads as AddScene uses.

#include <benchmark/benchmark.h>

#include <GL/glu.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/render/BenchScene.h"
#include "render/backend/GLHeaders.h"
#include "render/shapes/ShapeModel.h"

namespace zavra::render::bench {
namespace {

// Tessellates the rectangles of the grid with GLU, one tessellator per thread.
void RawTessellation(const Grid& grid, int threads) {
    std::atomic<int64_t> next{0};
    const auto work = [&] {
        GLUtesselator* tess = gluNewTess();
        std::vector<GLdouble*> triangles;
        using Callback = void(GLAPIENTRY*)();
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA,
                        reinterpret_cast<Callback>(+[](void* vertex, void* data) {
                            static_cast<std::vector<GLdouble*>*>(data)->push_back(static_cast<GLdouble*>(vertex));
                        }));
        // An edge-flag callback makes GLU emit plain triangles.
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<Callback>(+[](GLboolean) {}));
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
        for (int64_t i = next++; i < grid.count; i = next++) {
            const double s = grid.Side(), x = grid.X(i), y = grid.Y(i);
            GLdouble corners[4][3] = {{x, y, 0}, {x + s, y, 0}, {x + s, y + s, 0}, {x, y + s, 0}};
            triangles.clear();
            gluTessBeginPolygon(tess, &triangles);
            gluTessBeginContour(tess);
            for (auto& corner : corners) gluTessVertex(tess, corner, corner);
            gluTessEndContour(tess);
            gluTessEndPolygon(tess);
            benchmark::DoNotOptimize(triangles.data());
        }
        gluDeleteTess(tess);
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
}

void BM_AddScene(benchmark::State& state) {
    const Grid grid = Grid::Culled(state.range(0));
    const int threads = ShapeModel::BaseLODBatch::ThreadCount(static_cast<size_t>(grid.count));
    std::vector<double> adds, floors;
    double baseLevels = 0.0;
    for (auto _ : state) {
        RendererSession session;
        if (!session.ok) {
            state.SkipWithError("no headless OpenGL context");
            return;
        }
        Renderer& renderer = session.renderer();
        ViewDef view = FrameView();
        // A frame of one object first: the driver compiles its programs for
        // the first draws of a context, whatever the scene.
        std::shared_ptr<Scene> warmUp = MakeGridScene(renderer, Grid::Culled(1));
        renderer.BeginFrame(kFrameWidth, kFrameHeight);
        renderer.RenderScene(warmUp, view);
        renderer.EndFrame();
        glFinish();
        std::shared_ptr<Scene> scene = MakeGridScene(renderer, grid);
        const auto start = std::chrono::steady_clock::now();
        renderer.AddScene(scene);
        renderer.BeginFrame(kFrameWidth, kFrameHeight);
        renderer.RenderScene(scene, view);
        renderer.EndFrame();
        glFinish();
        const auto added = std::chrono::steady_clock::now();
        adds.push_back(std::chrono::duration<double, std::milli>(added - start).count());
        baseLevels = static_cast<double>(Renderer::GetVertexBufferCache()->lru.GetCount());
        scene.reset();

        const auto floorStart = std::chrono::steady_clock::now();
        RawTessellation(grid, threads);
        floors.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - floorStart).count());
    }
    std::sort(adds.begin(), adds.end());
    std::sort(floors.begin(), floors.end());
    state.counters["add_ms"] = adds[adds.size() / 2];
    state.counters["floor_ms"] = floors[floors.size() / 2];
    state.counters["ratio"] = adds[adds.size() / 2] / floors[floors.size() / 2];
    state.counters["threads"] = threads;
    state.counters["base_levels"] = baseLevels;
}

BENCHMARK(BM_AddScene)->Arg(10000)->Arg(50000)->Arg(200000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavra::render::bench
