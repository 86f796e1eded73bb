// Memory the renderer holds for a scene, as the kernel counts it (resident
// bytes of the process), next to what its caches count.
//
// BM_GLBufferResidentBytes is the raw cost the vertex-buffer cache must
// count for a GL buffer: resident bytes per GL buffer object holding a small
// mesh, made straight with OpenGL (kDriverBytesPerGLBuffer comes from it).
// BM_SceneResidentBytes adds a grid scene of N canvas entities, draws until
// every wanted level has arrived, and reports resident bytes per entity, the
// heap in use per entity (the allocator's own count: resident bytes above it
// are free memory the allocator keeps) and the vertex-buffer cache's count
// per entity.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <vector>

#include "bench/render/BenchScene.h"
#include "render/backend/GLHeaders.h"

namespace zavra::render::bench {
namespace {

// Heap bytes in use over every arena.
int64_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

void BM_GLBufferResidentBytes(benchmark::State& state) {
    RendererSession session;
    if (!session.ok) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    constexpr int kBuffers = 20000;
    // A rectangle's mesh: four two-float vertices, six 16-bit indices.
    const float vertices[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint16_t indices[6] = {0, 1, 3, 1, 2, 3};
    double perBuffer = 0.0;
    for (auto _ : state) {
        std::vector<GLuint> names(kBuffers);
        const int64_t before = ResidentBytes();
        glGenBuffers(kBuffers, names.data());
        for (int i = 0; i < kBuffers; i += 2) {
            glBindBuffer(GL_ARRAY_BUFFER, names[static_cast<size_t>(i)]);
            glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[static_cast<size_t>(i) + 1]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
        }
        glFinish();
        perBuffer = static_cast<double>(ResidentBytes() - before) / kBuffers;
        glDeleteBuffers(kBuffers, names.data());
        glFinish();
    }
    state.counters["resident_bytes_per_buffer"] = perBuffer;
}

void BM_SceneResidentBytes(benchmark::State& state) {
    const int64_t count = state.range(0);
    for (auto _ : state) {
        RendererSession session;
        if (!session.ok) {
            state.SkipWithError("no headless OpenGL context");
            return;
        }
        Renderer& renderer = session.renderer();
        const int64_t start = ResidentBytes();
        const int64_t heapStart = HeapInUse();
        std::shared_ptr<Scene> scene = MakeGridScene(renderer, Grid::Culled(count));
        const int64_t built = ResidentBytes();
        const int64_t heapBuilt = HeapInUse();
        ViewDef view = FrameView();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            renderer.BeginFrame(kFrameWidth, kFrameHeight);
            renderer.RenderScene(scene, view);
            renderer.EndFrame();
        } while ((GetJobSystem().GetPendingCount() != 0 || GetJobSystem().GetCompletedCount() != 0) &&
                 std::chrono::steady_clock::now() < deadline);
        glFinish();
        const int64_t drawn = ResidentBytes();
        const int64_t heapDrawn = HeapInUse();
        const auto perEntity = [&](int64_t bytes) { return static_cast<double>(bytes) / static_cast<double>(count); };
        state.counters["entity_bytes"] = perEntity(built - start);
        state.counters["drawn_bytes_per_entity"] = perEntity(drawn - start);
        state.counters["heap_entity_bytes"] = perEntity(heapBuilt - heapStart);
        state.counters["heap_drawn_per_entity"] = perEntity(heapDrawn - heapStart);
        const auto& buffers = Renderer::GetVertexBufferCache()->lru;
        state.counters["cache_counted_per_entity"] = perEntity(static_cast<int64_t>(buffers.GetUsed()));
        state.counters["cache_capacity_mb"] = static_cast<double>(buffers.GetCapacity()) / (1024.0 * 1024.0);
        state.counters["cached_buffers"] = static_cast<double>(buffers.GetCount());
        scene.reset();
    }
}

BENCHMARK(BM_GLBufferResidentBytes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneResidentBytes)->Arg(50000)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavra::render::bench
