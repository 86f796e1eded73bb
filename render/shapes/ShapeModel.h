#pragma once

// The drawable form of one vector shape: the shared shape and four levels of
// detail, each the shape tessellated at one approximation scale into one
// vertex buffer of the vertex-buffer cache plus its draw batches. Levels are
// built on the worker thread, or at once when nothing can be drawn yet.
//
// Frame thread only. A pending job's completion refers to its model, so a
// model cancels its jobs when it is destroyed or released, and a copy or a
// move never takes pending jobs along: a result only ever reaches the model
// whose shape it was made from.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "render/shapes/Shape2D.h"
#include "render/shapes/TessellatorResult.h"

namespace zavra::render {

struct VertexBufferCache;

class ShapeModel {
public:
    static constexpr int kLODCount = 4;
    // Approximation scale of each level, and the upper bound of the on-screen
    // scale band that chooses it.
    static constexpr float kLODScales[kLODCount] = {0.1f, 1.0f, 16.0f, 64.0f};

    struct LOD {
        uint64_t vertexBufferId = 0; // 0: no buffer
        // Held by the buffer, so they go when the cache evicts it: read
        // them only while HasLOD (or a cache lookup of the buffer) says
        // the level is there.
        std::span<const TessellatorBatch> batches;
        uint32_t jobId = 0; // 0: none pending
        // Where the cache last found the buffer: a hint that spares the
        // drawing code a table lookup (VertexBufferCache::Find).
        mutable uint32_t cacheSlot = ~0u;
    };

    ShapeModel();
    explicit ShapeModel(const std::shared_ptr<Shape2D>& shape);
    ~ShapeModel();
    ShapeModel(const ShapeModel& other);
    ShapeModel& operator=(const ShapeModel& other);
    ShapeModel(ShapeModel&& other) noexcept;
    ShapeModel& operator=(ShapeModel&& other) noexcept;

    const std::shared_ptr<Shape2D>& GetShape() const { return shape; }

    // The first level whose table value is above the scale; 3 when none is
    // (NaN included), 0 for negative scales.
    static int LODForScale(double scale) {
        for (int i = 0; i < kLODCount; ++i) {
            if (double(kLODScales[i]) > scale) return i;
        }
        return kLODCount - 1;
    }

    // True while the level's buffer is in the cache; otherwise empties it.
    bool HasLOD(int level);
    bool HasAnyLOD();
    // Tessellates the level on the calling thread.
    void GenerateLOD(int level);
    // Starts a background tessellation of the level unless one is pending.
    void GenerateLODAsync(int level);
    // Empties every level and cancels pending jobs.
    void ReleaseLODs();
    // Counts the ReleaseLODs calls, of any model, that emptied a level or
    // cancelled a job. While it stays, a level that was there is still
    // there with its buffer and batches for as long as the cache holds
    // that buffer: a caller that noted the level's buffer id and slot may
    // test the cache alone.
    static uint64_t ReleaseSerial() { return releaseSerial.load(std::memory_order_relaxed); }
    // Makes level 0 unless the model has it: at once, or, while a
    // BaseLODBatch lives, when the batch finishes.
    void RequestBaseLOD();

    // Level 0 of many models at once (a scene being added): while a batch
    // lives, RequestBaseLOD only notes its model; Finish, or the end of the
    // batch, tessellates the noted models on every core and hands each
    // level to its model on the calling thread while the other threads go
    // on tessellating. Levels are handed out from the last noted model to
    // the first, and only as long as the cache's budget holds them all:
    // once a level of this batch would be evicted, the models before it
    // are left without level 0 (and nothing more is tessellated for them),
    // as eviction would have left them anyway; drawing makes a missing
    // level 0 at once (Renderer::SelectShapeLOD), so no shape is drawn
    // without it. Models whose shapes are alike bit for bit (a grid of
    // equal squares differs only by the entities' transforms) share one
    // level: it is tessellated once and its buffer counts once against the
    // budget. The noted models must outlive the batch. Batches nest; the
    // innermost takes the requests. Frame thread only.
    class BaseLODBatch {
    public:
        BaseLODBatch();
        ~BaseLODBatch();
        BaseLODBatch(const BaseLODBatch&) = delete;
        BaseLODBatch& operator=(const BaseLODBatch&) = delete;
        void Finish();
        // Threads the next Finish tessellates on.
        static int ThreadCount(size_t models);

    private:
        friend class ShapeModel;
        std::vector<ShapeModel*> models_;
        BaseLODBatch* outer_;
    };

    const LOD& GetLOD(int level) const { return lods[size_t(level)]; }
    const std::array<LOD, kLODCount>& GetLODs() const { return lods; }

    // The cache that level buffers live in: the renderer installs its own
    // when it starts and clears it when it stops.
    static void SetVertexBufferCache(VertexBufferCache* cache);
    static VertexBufferCache* GetVertexBufferCache();

private:
    // A tessellated level ready to be handed to its model: the data of its
    // buffer, its draw batches inside that data's records.
    struct PreparedLevel {
        VertexBufferData data;
        std::span<const TessellatorBatch> batches;
    };

    static bool ValidLevel(int level);
    // Any thread.
    static PreparedLevel PrepareLevel(TessellatorResult&& result);
    // Frame thread: the level's buffer into the cache, unless the level was
    // filled meanwhile.
    void Install(int level, PreparedLevel&& prepared);
    void Deliver(int level, TessellatorResult result);
    void CopyReadyLevels(const ShapeModel& other);

    std::shared_ptr<Shape2D> shape;
    std::array<LOD, kLODCount> lods;
    static inline std::atomic<uint64_t> releaseSerial{0};
};

} // namespace zavra::render
