#include "render/shapes/ShapeModel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "foundation/UsableProcessors.h"
#include "render/backend/MeshData.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/VertexBufferObject.h"
#include "render/shapes/FillMaterial.h"
#include "render/shapes/HelperThreads.h"
#include "render/shapes/TessellatorJob.h"
#include "render/caches/CacheEntryBytes.h"
#include "render/caches/VertexBufferCache.h"

namespace zavra::render {

namespace {

VertexBufferCache* gVertexBufferCache = nullptr;
ShapeModel::BaseLODBatch* gBaseLODBatch = nullptr;

// Below this many models per thread, starting a thread costs more than it saves.
constexpr size_t kModelsPerThread = 64;
// Models a thread takes at a time from the shared counter.
constexpr size_t kModelsPerClaim = 32;
// How many models ahead the hand-out asks for the level it writes.
constexpr size_t kHandOutPrefetchDistance = 8;
// How far the threads of a batch tessellate ahead of the hand-out.
constexpr size_t kChunksAheadPerThread = 8;

// A level's draw batches, kept by its buffer.
struct LevelBatches final : BufferRecords {
    explicit LevelBatches(std::vector<TessellatorBatch>&& batches_) : batches(std::move(batches_)) {}

    // This record with its shared counts (one block, std::make_shared) and
    // the batch array. The fills are shared (SharedFill), not the level's.
    uint64_t GetHeldBytes() const override
    {
        constexpr uint64_t kSharedCounts = 2 * sizeof(int32_t) + sizeof(void*);
        return HeapBlockBytes(sizeof(LevelBatches) + kSharedCounts) +
               (batches.capacity() != 0 ? HeapBlockBytes(batches.capacity() * sizeof(TessellatorBatch)) : 0);
    }

    std::vector<TessellatorBatch> batches;
};

// Solid colours and two-stop gradients, which the renderer gathers.
bool IsMergedBatch(const TessellatorBatch& batch)
{
    const int32_t program = SelectFillProgram(batch.fill);
    return (batch.primitive == TessellatorBatch::kTriangles || batch.primitive == TessellatorBatch::kLines) &&
           (program == ProgramId::TextCanvas || program == ProgramId::LinearGradient ||
            program == ProgramId::RadialGradient);
}

// Follows what a batch of levels takes of the cache's budget.
class BudgetWatch {
public:
    explicit BudgetWatch(VertexBufferCache* cache) : lru_(cache != nullptr ? &cache->lru : nullptr) {}

    // True when the budget holds only the batch's levels and the largest
    // level so far would not fit beside them.
    bool Full() const
    {
        return lru_ != nullptr && held_ > 0 &&
               (lru_->GetCount() == held_ || !lru_->Holds(first_)) &&
               lru_->GetUsed() + largest_ > lru_->GetCapacity();
    }
    void Before()
    {
        if (lru_ == nullptr)
            return;
        used_ = lru_->GetUsed();
        count_ = lru_->GetCount();
    }
    void After(uint64_t id)
    {
        if (lru_ == nullptr || !lru_->Holds(id))
            return;
        if (held_++ == 0)
            first_ = id;
        if (lru_->GetCount() == count_ + 1)
            largest_ = std::max(largest_, lru_->GetUsed() - used_);
    }

private:
    LRUPolicy<VertexBufferLoader>* lru_;
    size_t held_ = 0;
    uint64_t first_ = 0;
    uint64_t largest_ = 0;
    uint64_t used_ = 0;
    size_t count_ = 0;
};

// Shapes that tessellate alike: the same sub-paths bit for bit (every
// coordinate, style value and flag the tessellator reads), so that one
// tessellation serves them all. Bits, not values: 0.0 and -0.0 or two NaNs
// are told apart, which only ever costs a missed share.
class ShapeContentHash {
public:
    uint64_t Of(const Shape2D& shape)
    {
        hash_ = 0x243F6A8885A308D3ull;
        for (const SubPath& sub : shape.GetSubPaths()) {
            Word(sub.commands.size());
            Bytes(sub.commands.data(), sub.commands.size() * sizeof(int32_t));
            Word(sub.points.size());
            Bytes(sub.points.data(), sub.points.size() * sizeof(Vector2<double>));
            Fill(sub.fill);
            Fill(sub.stroke.fill);
            Bytes(&sub.stroke.width, sizeof(double));
            Bytes(&sub.stroke.miterLimit, sizeof(double));
            Word(uint64_t(uint32_t(sub.stroke.cap)) << 32 | uint32_t(sub.stroke.join));
            Word(uint64_t(uint32_t(sub.subPathTag)) << 1 | uint64_t(sub.closed));
        }
        return hash_;
    }

private:
    static uint64_t Mix(uint64_t hash, uint64_t word)
    {
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        return hash ^ (hash >> 29);
    }
    void Word(uint64_t word) { hash_ = Mix(hash_, word); }
    void Bytes(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        if (size >= 32) {
            // Four independent lanes: long point lists hash at the speed of
            // the loads rather than of one multiplication chain.
            uint64_t lanes[4] = {hash_, ~hash_, hash_ ^ 0x5555555555555555ull, hash_ ^ 0xAAAAAAAAAAAAAAAAull};
            for (; size >= 32; size -= 32, bytes += 32) {
                for (size_t lane = 0; lane < 4; ++lane) {
                    uint64_t word;
                    std::memcpy(&word, bytes + 8 * lane, 8);
                    lanes[lane] = Mix(lanes[lane], word);
                }
            }
            for (const uint64_t lane : lanes)
                Word(lane);
        }
        for (; size >= 8; size -= 8, bytes += 8) {
            uint64_t word;
            std::memcpy(&word, bytes, 8);
            Word(word);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, bytes, size);
        Word(tail ^ size);
    }
    void Fill(const FillStyle& fill)
    {
        Word(fill.stops.size());
        for (const ColorStop& stop : fill.stops) {
            Bytes(&stop.color, sizeof(Color));
            Bytes(&stop.offset, sizeof(double));
        }
        const double points[5] = {fill.x0, fill.y0, fill.x1, fill.y1, fill.radius};
        Bytes(points, sizeof(points));
        Bytes(fill.inverseMatrix, sizeof(fill.inverseMatrix));
        Word(uint64_t(uint32_t(fill.spread)) << 32 | uint32_t(fill.units));
    }

    uint64_t hash_ = 0;
};

// Hashes of the shapes seen last, by address: models very often share one
// shape (views built alike share their outline), which is then hashed once
// per thread. Only for shapes that stay alive and unchanged while in use.
class RecentShapeHashes {
public:
    uint64_t Of(const Shape2D& shape)
    {
        Entry& entry = entries_[(reinterpret_cast<uintptr_t>(&shape) >> 4) % kEntries];
        if (entry.shape != &shape) {
            entry.shape = &shape;
            entry.hash = hash_.Of(shape);
        }
        return entry.hash;
    }

private:
    static constexpr size_t kEntries = 64;
    struct Entry {
        const Shape2D* shape = nullptr;
        uint64_t hash = 0;
    };
    Entry entries_[kEntries];
    ShapeContentHash hash_;
};

bool SameBits(const void* a, const void* b, size_t size) { return size == 0 || std::memcmp(a, b, size) == 0; }

template <typename T>
bool SameBitsOfList(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && SameBits(a.data(), b.data(), a.size() * sizeof(T));
}

bool SameFillBits(const FillStyle& a, const FillStyle& b)
{
    if (a.stops.size() != b.stops.size())
        return false;
    for (size_t i = 0; i < a.stops.size(); ++i) {
        if (!SameBits(&a.stops[i].color, &b.stops[i].color, sizeof(Color)) ||
            !SameBits(&a.stops[i].offset, &b.stops[i].offset, sizeof(double)))
            return false;
    }
    const double pointsA[5] = {a.x0, a.y0, a.x1, a.y1, a.radius};
    const double pointsB[5] = {b.x0, b.y0, b.x1, b.y1, b.radius};
    return SameBits(pointsA, pointsB, sizeof(pointsA)) &&
           SameBits(a.inverseMatrix, b.inverseMatrix, sizeof(a.inverseMatrix)) && a.spread == b.spread &&
           a.units == b.units;
}

bool SameShapeBits(const Shape2D& a, const Shape2D& b)
{
    if (&a == &b)
        return true;
    const std::vector<SubPath>& subsA = a.GetSubPaths();
    const std::vector<SubPath>& subsB = b.GetSubPaths();
    if (subsA.size() != subsB.size())
        return false;
    for (size_t i = 0; i < subsA.size(); ++i) {
        const SubPath& x = subsA[i];
        const SubPath& y = subsB[i];
        if (x.closed != y.closed || x.subPathTag != y.subPathTag || !SameBitsOfList(x.commands, y.commands) ||
            !SameBitsOfList(x.points, y.points) || !SameFillBits(x.fill, y.fill) ||
            !SameFillBits(x.stroke.fill, y.stroke.fill) ||
            !SameBits(&x.stroke.width, &y.stroke.width, sizeof(double)) ||
            !SameBits(&x.stroke.miterLimit, &y.stroke.miterLimit, sizeof(double)) || x.stroke.cap != y.stroke.cap ||
            x.stroke.join != y.stroke.join)
            return false;
    }
    return true;
}

// Asks for what hashing or comparing a model's shape reads, one pointer
// deeper at each step: the model, its shape, the shape's first sub-paths,
// their lists. A step reads the addresses the step before asked for, so
// the steps are taken for models ever closer to the one at hand. Inlined
// by force: to the optimiser a function that only prefetches has no
// effects, and a call to it may be dropped.
constexpr int kContentPrefetchSteps = 4;
constexpr size_t kContentPrefetchSpacing = 2;
constexpr size_t kContentPrefetchSubPaths = 4;

[[gnu::always_inline]] inline void PrefetchShapeContent(const ShapeModel& model, int step)
{
    if (step == 0) {
        __builtin_prefetch(&model);
        __builtin_prefetch(&model.GetLOD(0) + 1);
        return;
    }
    const Shape2D* shape = model.GetShape().get();
    if (step == 1) {
        __builtin_prefetch(shape);
        __builtin_prefetch(reinterpret_cast<const char*>(shape) + sizeof(Shape2D) - 1);
        return;
    }
    const std::vector<SubPath>& subs = shape->GetSubPaths();
    const size_t count = std::min(subs.size(), kContentPrefetchSubPaths);
    for (size_t n = 0; n < count; ++n) {
        const SubPath& sub = subs[n];
        if (step == 2) {
            const char* bytes = reinterpret_cast<const char*>(&sub);
            for (size_t offset = 0; offset < sizeof(SubPath); offset += 64)
                __builtin_prefetch(bytes + offset);
        } else {
            __builtin_prefetch(sub.commands.data());
            __builtin_prefetch(sub.points.data());
            __builtin_prefetch(sub.fill.stops.data());
            __builtin_prefetch(sub.stroke.fill.stops.data());
        }
    }
}

// Takes the prefetch steps for the models ahead of `i` in [begin, end).
[[gnu::always_inline]] inline void PrefetchAhead(const std::vector<ShapeModel*>& models, size_t i, size_t end)
{
    for (int step = 0; step < kContentPrefetchSteps; ++step) {
        const size_t ahead = i + kContentPrefetchSpacing * size_t(kContentPrefetchSteps - step);
        if (ahead < end)
            PrefetchShapeContent(*models[ahead], step);
    }
}

// For each model of a batch, the model whose level it takes: itself, or the
// last later model whose shape has the same content hash (the last of its
// kind, which the hand-out reaches first). The tessellating threads check
// that the shapes are alike before they rely on it (a hash collision only
// loses the share). Models that have level 0 already keep it and lend it
// to none, as it may have been made from an earlier form of their shape.
void FindLevelSources(const std::vector<uint64_t>& hashes, const std::vector<uint8_t>& made,
                      std::vector<uint32_t>& sources)
{
    const size_t count = hashes.size();
    std::unordered_map<uint64_t, uint32_t> lastOfKind;
    lastOfKind.reserve(count);
    for (size_t i = count; i-- > 0;) {
        sources[i] = uint32_t(i);
        if (!made[i])
            sources[i] = lastOfKind.try_emplace(hashes[i], uint32_t(i)).first->second;
    }
}

} // namespace

void ShapeModel::SetVertexBufferCache(VertexBufferCache* cache) { gVertexBufferCache = cache; }

VertexBufferCache* ShapeModel::GetVertexBufferCache() { return gVertexBufferCache; }

ShapeModel::ShapeModel() : shape(std::make_shared<Shape2D>()) {}

ShapeModel::ShapeModel(const std::shared_ptr<Shape2D>& shape_)
    : shape(shape_ ? shape_ : std::make_shared<Shape2D>())
{
}

ShapeModel::~ShapeModel() { ReleaseLODs(); }

void ShapeModel::CopyReadyLevels(const ShapeModel& other)
{
    for (int i = 0; i < kLODCount; ++i) {
        lods[size_t(i)].vertexBufferId = other.lods[size_t(i)].vertexBufferId;
        lods[size_t(i)].batches = other.lods[size_t(i)].batches;
        lods[size_t(i)].jobId = 0;
    }
}

ShapeModel::ShapeModel(const ShapeModel& other) : shape(other.shape) { CopyReadyLevels(other); }

ShapeModel& ShapeModel::operator=(const ShapeModel& other)
{
    if (this != &other) {
        ReleaseLODs();
        shape = other.shape;
        CopyReadyLevels(other);
    }
    return *this;
}

ShapeModel::ShapeModel(ShapeModel&& other) noexcept : shape(other.shape)
{
    CopyReadyLevels(other);
    other.ReleaseLODs(); // its jobs would complete into the old address
}

ShapeModel& ShapeModel::operator=(ShapeModel&& other) noexcept
{
    if (this != &other) {
        ReleaseLODs();
        shape = other.shape;
        CopyReadyLevels(other);
        other.ReleaseLODs();
    }
    return *this;
}

bool ShapeModel::ValidLevel(int level)
{
    if (level >= 0 && level < kLODCount)
        return true;
    Log(kLogError, "zavra_log:render", StringFormat("ShapeModel: level %d does not exist", level));
    return false;
}

bool ShapeModel::HasLOD(int level)
{
    if (!ValidLevel(level))
        return false;
    LOD& lod = lods[size_t(level)];
    if (lod.vertexBufferId == 0)
        return false;
    VertexBufferCache* cache = gVertexBufferCache;
    if (cache && cache->lru.Contains(lod.vertexBufferId, lod.cacheSlot))
        return true;
    lod.vertexBufferId = 0;
    lod.batches = {};
    return false;
}

bool ShapeModel::HasAnyLOD()
{
    for (int i = 0; i < kLODCount; ++i)
        if (HasLOD(i))
            return true;
    return false;
}

void ShapeModel::GenerateLOD(int level)
{
    if (!ValidLevel(level))
        return;
    Deliver(level, TessellatorJob::Tessellate(*shape, double(kLODScales[level])));
}

void ShapeModel::GenerateLODAsync(int level)
{
    if (!ValidLevel(level) || lods[size_t(level)].jobId != 0)
        return;
    TessellatorJobInput input{*shape, kLODScales[level]};
    auto completion = [this, level](int32_t, TessellatorResult result) { Deliver(level, std::move(result)); };
    const int32_t id = GetJobSystem().Submit(
        kTessellationJobQueue, MakeJobHolder<TessellatorJob>(std::move(input), std::move(completion)),
        kTessellationJobKind);
    lods[size_t(level)].jobId = id > 0 ? uint32_t(id) : 0;
}

void ShapeModel::ReleaseLODs()
{
    bool emptied = false;
    for (const LOD& lod : lods)
        emptied = emptied || lod.vertexBufferId != 0 || lod.jobId != 0;
    if (emptied)
        releaseSerial.fetch_add(1, std::memory_order_relaxed);
    for (LOD& lod : lods) {
        lod.vertexBufferId = 0;
        lod.batches = {};
        if (lod.jobId != 0) {
            GetJobSystem().Cancel(int32_t(lod.jobId));
            lod.jobId = 0;
        }
    }
}

void ShapeModel::RequestBaseLOD()
{
    if (HasLOD(0))
        return;
    if (gBaseLODBatch != nullptr)
        gBaseLODBatch->models_.push_back(this);
    else
        GenerateLOD(0);
}

ShapeModel::BaseLODBatch::BaseLODBatch() : outer_(gBaseLODBatch) { gBaseLODBatch = this; }

ShapeModel::BaseLODBatch::~BaseLODBatch()
{
    Finish();
    gBaseLODBatch = outer_;
}

int ShapeModel::BaseLODBatch::ThreadCount(size_t models)
{
    // Asked once: the answer is read from the system's files each time.
    static const size_t cores = UsableProcessors();
    return int(std::clamp<size_t>(models / kModelsPerThread, 1, cores));
}

void ShapeModel::BaseLODBatch::Finish()
{
    std::vector<ShapeModel*> models;
    models.swap(models_);
    if (models.empty())
        return;
    // Chunks of models are claimed from the last to the first, first to
    // hash their shapes, then to tessellate them. The workers only read the
    // shapes (a shape shared by several models is read by several threads
    // at once) and write their own chunks' slots; this thread finds which
    // models share levels once every chunk is hashed, then hands the chunks
    // out in claim order, tessellating a chunk itself while the next one to
    // hand out is not ready.
    const size_t count = models.size();
    const size_t chunks = (count + kModelsPerClaim - 1) / kModelsPerClaim;
    // Whether a model has level 0 already: only a model whose level names a
    // buffer may (HasLOD asks the cache, on this thread); the hashing
    // threads note those.
    std::vector<uint8_t> made(count);
    std::vector<uint8_t> named(count);
    std::vector<uint64_t> hashes(count);
    std::vector<uint32_t> sources(count);
    // Made only for the models whose level is tessellated (few, where many
    // shapes are alike).
    std::vector<std::unique_ptr<PreparedLevel>> prepared(count);
    std::vector<std::atomic<bool>> ready(chunks);
    std::atomic<size_t> nextHash{0};
    std::atomic<size_t> hashed{0};
    std::atomic<bool> sourcesFound{false};
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    const auto range = [&](size_t chunk) {
        const size_t end = count - chunk * kModelsPerClaim;
        return std::pair<size_t, size_t>(end > kModelsPerClaim ? end - kModelsPerClaim : 0, end);
    };
    const auto hashChunks = [&] {
        RecentShapeHashes hash;
        for (size_t chunk = nextHash.fetch_add(1); chunk < chunks; chunk = nextHash.fetch_add(1)) {
            const auto [begin, end] = range(chunk);
            for (size_t i = begin; i < end; ++i) {
                PrefetchAhead(models, i, end);
                named[i] = models[i]->lods[0].vertexBufferId != 0;
                hashes[i] = named[i] ? 0 : hash.Of(*models[i]->shape);
            }
            hashed.fetch_add(1, std::memory_order_release);
        }
    };
    const auto tessellate = [&](size_t chunk) {
        const auto [begin, end] = range(chunk);
        for (size_t i = begin; i < end; ++i) {
            if (made[i])
                continue;
            if (sources[i] != i)
                PrefetchAhead(models, i, end);
            if (sources[i] != i && !SameShapeBits(*models[i]->shape, *models[sources[i]]->shape))
                sources[i] = uint32_t(i);
            if (sources[i] == i)
                prepared[i] = std::make_unique<PreparedLevel>(
                    PrepareLevel(TessellatorJob::Tessellate(*models[i]->shape, double(kLODScales[0]))));
        }
        ready[chunk].store(true, std::memory_order_release);
    };
    // The workers stay a few chunks per thread ahead of the hand-out, so
    // that nothing is made far beyond the point where the budget is full.
    const int threads = ThreadCount(count);
    const size_t ahead = size_t(threads) * kChunksAheadPerThread;
    std::atomic<size_t> handing{0};
    const auto work = [&] {
        hashChunks();
        while (!sourcesFound.load(std::memory_order_acquire))
            std::this_thread::yield();
        while (!stop.load(std::memory_order_relaxed)) {
            size_t chunk = next.load();
            if (chunk >= chunks)
                return;
            if (chunk >= handing.load(std::memory_order_relaxed) + ahead)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            else if (next.compare_exchange_weak(chunk, chunk + 1))
                tessellate(chunk);
        }
    };
    // This thread's part: its share of the hashing, then the hand-out. When
    // it fails the helpers stop at their next look, before the rethrow.
    const auto handOut = [&] {
        hashChunks();
        while (hashed.load(std::memory_order_acquire) < chunks)
            std::this_thread::yield();
        for (size_t i = 0; i < count; ++i) {
            if (!named[i])
                continue;
            made[i] = models[i]->HasLOD(0);
            if (!made[i])
                hashes[i] = ShapeContentHash().Of(*models[i]->shape);
        }
        FindLevelSources(hashes, made, sources);
        sourcesFound.store(true, std::memory_order_release);

        // Buffers are made on this thread, the GL context's. Levels of earlier
        // scenes make room first; once the budget holds only this batch's
        // levels, handing out stops before a level would push one of them out.
        VertexBufferCache* cache = gVertexBufferCache;
        BudgetWatch budget(cache);
        for (size_t chunk = 0; chunk < chunks && !stop; ++chunk) {
            handing.store(chunk, std::memory_order_relaxed);
            while (!ready[chunk].load(std::memory_order_acquire)) {
                const size_t claimed = next.fetch_add(1);
                if (claimed < chunks)
                    tessellate(claimed);
                else
                    std::this_thread::yield();
            }
            const auto [begin, end] = range(chunk);
            for (size_t i = end; i-- > begin && !stop;) {
                // The models are handed out from the last to the first.
                if (i >= kHandOutPrefetchDistance)
                    __builtin_prefetch(&models[i - kHandOutPrefetchDistance]->lods[0], 1);
                ShapeModel& model = *models[i];
                if (made[i] || model.HasLOD(0))
                    continue; // made before, or noted twice
                if (sources[i] != i) {
                    // The level of the model alike, handed out before this one:
                    // one buffer more in use, none more in the budget.
                    const LOD& source = models[sources[i]]->lods[0];
                    model.lods[0].vertexBufferId = source.vertexBufferId;
                    model.lods[0].batches = source.batches;
                    model.lods[0].jobId = 0;
                    continue;
                }
                if (budget.Full()) {
                    stop = true;
                    break;
                }
                budget.Before();
                model.Install(0, std::move(*prepared[i]));
                budget.After(model.lods[0].vertexBufferId);
            }
        }
    };
    const auto own = [&] {
        try {
            handOut();
        } catch (...) {
            stop = true;
            sourcesFound.store(true, std::memory_order_release);
            throw;
        }
        stop = true;
    };
    HelperThreads::Shared().Run(threads - 1, work, own);
}

ShapeModel::PreparedLevel ShapeModel::PrepareLevel(TessellatorResult&& result)
{
    PreparedLevel level;
    VertexBufferData& data = level.data;
    data.mesh = std::move(result.mesh);
    data.vertexKind = kVertexKindP;
    // Solid-colour and gradient triangles and lines are drawn merged, from the mesh the buffer keeps;
    // only a level with other batches needs its GPU stores now.
    data.keepMesh = std::any_of(result.batches.begin(), result.batches.end(), IsMergedBatch);
    data.upload = !std::all_of(result.batches.begin(), result.batches.end(), IsMergedBatch);
    // The batches go when the buffer goes, so its budget bounds them.
    auto records = std::make_shared<LevelBatches>(std::move(result.batches));
    level.batches = records->batches;
    data.records = std::move(records);
    return level;
}

void ShapeModel::Install(int level, PreparedLevel&& prepared)
{
    LOD& lod = lods[size_t(level)];
    lod.jobId = 0;
    VertexBufferCache* cache = gVertexBufferCache;
    if (lod.vertexBufferId != 0 && cache != nullptr && cache->lru.Holds(lod.vertexBufferId))
        return; // the level was filled meanwhile; keep it
    lod.vertexBufferId = NewVertexBufferId();
    lod.batches = {};
    // A buffer that could not be made, or that alone exceeds the budget,
    // leaves the level without batches.
    if (cache != nullptr && cache->Load(lod.vertexBufferId, std::move(prepared.data)) != nullptr)
        lod.batches = prepared.batches;
}

void ShapeModel::Deliver(int level, TessellatorResult result) { Install(level, PrepareLevel(std::move(result))); }

} // namespace zavra::render
