#include "render/shapes/ShapeModel.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "render/backend/MeshData.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/shapes/FillMaterial.h"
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

// The batch array as the allocator hands it out. The fills are shared
// (SharedFill) and not the level's to count.
uint64_t BatchBytes(const std::vector<TessellatorBatch>& batches)
{
    return HeapBlockBytes(batches.capacity() * sizeof(TessellatorBatch));
}

// Solid colours and two-stop gradients, which the renderer gathers.
bool IsMergedBatch(const TessellatorBatch& batch)
{
    const int32_t program = SelectFillProgram(batch.fill);
    return (batch.primitive == TessellatorBatch::kTriangles || batch.primitive == TessellatorBatch::kLines) &&
           (program == ProgramId::TextCanvas || program == ProgramId::LinearGradient ||
            program == ProgramId::RadialGradient);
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

int ShapeModel::LODForScale(double scale)
{
    for (int i = 0; i < kLODCount; ++i)
        if (double(kLODScales[i]) > scale)
            return i;
    return kLODCount - 1;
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
    if (cache && cache->lru.Contains(lod.vertexBufferId))
        return true;
    lod.vertexBufferId = 0;
    std::vector<TessellatorBatch>().swap(lod.batches);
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
    for (LOD& lod : lods) {
        lod.vertexBufferId = 0;
        std::vector<TessellatorBatch>().swap(lod.batches);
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
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return int(std::clamp<size_t>(models / kModelsPerThread, 1, cores));
}

void ShapeModel::BaseLODBatch::Finish()
{
    std::vector<ShapeModel*> models;
    models.swap(models_);
    if (models.empty())
        return;
    // The workers only read the shapes (a shape shared by several models is
    // read by several threads at once) and write their own result slots.
    std::vector<TessellatorResult> results(models.size());
    std::atomic<size_t> next{0};
    const double scale = double(kLODScales[0]);
    const auto work = [&] {
        for (size_t begin = next.fetch_add(kModelsPerClaim); begin < models.size();
             begin = next.fetch_add(kModelsPerClaim)) {
            const size_t end = std::min(begin + kModelsPerClaim, models.size());
            for (size_t i = begin; i < end; ++i)
                results[i] = TessellatorJob::Tessellate(*models[i]->shape, scale);
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < ThreadCount(models.size()); ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    // Buffers are made on this thread, the GL context's.
    for (size_t i = 0; i < models.size(); ++i) {
        if (!models[i]->HasLOD(0))
            models[i]->Deliver(0, std::move(results[i]));
    }
}

void ShapeModel::Deliver(int level, TessellatorResult result)
{
    LOD& lod = lods[size_t(level)];
    lod.jobId = 0;
    if (!lod.batches.empty())
        return; // the level was filled meanwhile; keep it
    lod.vertexBufferId = NewVertexBufferId();
    VertexBufferData data;
    data.mesh = std::move(result.mesh);
    data.vertexKind = kVertexKindP;
    // Solid-colour and gradient triangles and lines are drawn merged, from the mesh the buffer keeps;
    // only a level with other batches needs its GPU stores now.
    data.keepMesh = std::any_of(result.batches.begin(), result.batches.end(), IsMergedBatch);
    data.upload = !std::all_of(result.batches.begin(), result.batches.end(), IsMergedBatch);
    // The batches go when the buffer goes (HasLOD), so its budget bounds them.
    data.recordBytes = BatchBytes(result.batches);
    if (gVertexBufferCache)
        gVertexBufferCache->Load(lod.vertexBufferId, std::move(data));
    lod.batches = std::move(result.batches);
}

} // namespace zavra::render
