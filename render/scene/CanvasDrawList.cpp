/*
 * Flattens the chosen levels of a set of shapes into one reusable list of draw items. Build goes
 * over the batches twice: first to add up sizes, then to fill one block with shape records, items,
 * vertices and indices, in that order. Small gathered batches are copied into the block, larger
 * ones point into the mesh kept by their vertex buffer, and the remaining drawable ones hold a
 * material. Matches tells whether the list still fits a choice of levels; UpdateSlots refreshes
 * the cache slots, which Matches does not compare.
 */
#include "render/scene/CanvasDrawList.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "render/backend/MeshData.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/VertexBufferObject.h"

namespace zavra::render {
namespace {

constexpr uint32_t kPositionBytes = 8;  // two floats per kept vertex
// Solid batches whose vertices and indices take at most this many bytes are
// copied into the list, so that drawing a small shape reads one block.
constexpr uint64_t kInlineBytes = 512;
// An allowance per heap allocation in the byte totals; it does not change how much is requested.
constexpr uint64_t kHeapBlock = 16;
// A material's shared owner: its counts and deleter, a block of their own.
constexpr uint64_t kOwnerBytes = 32;

// Where a solid batch's vertices lie in its kept mesh; false when its
// ranges do not fit the mesh.
struct SolidRange {
    const float* positions = nullptr;
    const uint16_t* indices = nullptr;
    uint32_t low = 0;
    uint32_t vertexCount = 0;
};

// Covers the vertices from the lowest to the highest index used: firstVertex 100 with indices 4 to
// 9 gives positions at vertex 104 and a count of 6. An empty batch is refused early because
// minmax_element would have no element to return.
bool FindSolidRange(const TessellatorBatch& batch, const VertexBufferObject* buffer, SolidRange& range) {
    const MeshData* mesh = buffer != nullptr ? buffer->GetKeptMesh() : nullptr;
    if (mesh == nullptr || mesh->vertexSize != kPositionBytes || batch.indexCount == 0) return false;
    const uint64_t meshIndices = mesh->indexBytes.size() / sizeof(uint16_t);
    const uint64_t meshVertices = mesh->vertexBytes.size() / kPositionBytes;
    if (uint64_t(batch.firstIndex) + batch.indexCount > meshIndices) return false;
    const uint16_t* source = reinterpret_cast<const uint16_t*>(mesh->indexBytes.data()) + batch.firstIndex;
    const auto [low, high] = std::minmax_element(source, source + batch.indexCount);
    if (uint64_t(batch.firstVertex) + *high >= meshVertices) return false;
    range.positions =
        reinterpret_cast<const float*>(mesh->vertexBytes.data() + (uint64_t(batch.firstVertex) + *low) * kPositionBytes);
    range.indices = source;
    range.low = *low;
    range.vertexCount = uint32_t(*high - *low) + 1;
    return true;
}

// Batches of these programs are gathered from their vertices.
bool IsGathered(int32_t program, int32_t primitive) {
    return (program == ProgramId::TextCanvas || program == ProgramId::LinearGradient ||
            program == ProgramId::RadialGradient) &&
           (primitive == Primitive::Triangles || primitive == Primitive::Lines);
}

// 40 vertices and 60 indices take 320 + 120 = 440 bytes and are copied; 50 and 72 take 544 and are
// not.
uint64_t InlineBytes(const TessellatorBatch& batch, const SolidRange& range) {
    return uint64_t(range.vertexCount) * kPositionBytes + uint64_t(batch.indexCount) * sizeof(uint16_t);
}

size_t AlignUp(size_t bytes, size_t alignment) { return (bytes + alignment - 1) / alignment * alignment; }

}  // namespace

// The block and the materials go together, since items hold bare pointers to materials.
// colorGeneration_ keeps its value, but Matches fails on the null block first.
void CanvasDrawList::Clear() {
    streamRecord_ = StreamRecord();
    block_.reset();
    blockBytes_ = 0;
    materialBytes_ = 0;
    shapes_ = nullptr;
    items_ = nullptr;
    shapeCount_ = 0;
    itemCount_ = 0;
    drawnShapes_ = 0;
    level_ = -1;
    complete_ = false;
    materials_.clear();
}

bool CanvasDrawList::Matches(std::span<const ShapeLevelChoice> levels, uint32_t colorGeneration) const {
    if (block_ == nullptr || colorGeneration != colorGeneration_ || levels.size() != shapeCount_) return false;
    for (size_t i = 0; i < levels.size(); ++i) {
        const uint64_t id = levels[i].lod != nullptr ? levels[i].lod->vertexBufferId : 0;
        if (shapes_[i].bufferId != id || shapes_[i].buffer != levels[i].buffer) return false;
    }
    return true;
}

// Pairs shapes with levels by position, so it suits a list that Matches has accepted for the same
// levels.
void CanvasDrawList::UpdateSlots(std::span<const ShapeLevelChoice> levels) {
    for (size_t i = 0; i < levels.size() && i < shapeCount_; ++i) {
        if (levels[i].lod != nullptr) shapes_[i].slot = levels[i].lod->cacheSlot;
    }
}

// Both passes must pick the same batches: one that is copied but was not counted would run past
// its region. Larger batches are not copied, so the kept meshes must outlive the use of this list.
void CanvasDrawList::Build(std::span<const ShapeLevelChoice> levels, const ColorTransform* colors,
                           uint32_t colorGeneration) {
    Clear();
    colorGeneration_ = colorGeneration;
    // First the sizes: items, and the floats and indices copied in.
    size_t itemCount = 0;
    uint64_t floatBytes = 0, indexBytes = 0;
    for (const ShapeLevelChoice& choice : levels) {
        if (choice.lod == nullptr) continue;
        itemCount += choice.lod->batches.size();
        for (const TessellatorBatch& batch : choice.lod->batches) {
            SolidRange range;
            if (!IsGathered(SelectFillProgram(batch.fill), batch.primitive) ||
                !FindSolidRange(batch, choice.buffer, range) || InlineBytes(batch, range) > kInlineBytes)
                continue;
            floatBytes += uint64_t(range.vertexCount) * kPositionBytes;
            indexBytes += uint64_t(batch.indexCount) * sizeof(uint16_t);
        }
    }
    // Offsets into the block, rounded up to the alignment of what follows: AlignUp(20, 8) is 24.
    const size_t itemsAt = AlignUp(levels.size() * sizeof(ShapeRef), alignof(Item));
    const size_t floatsAt = AlignUp(itemsAt + itemCount * sizeof(Item), alignof(float));
    const size_t indicesAt = AlignUp(floatsAt + floatBytes, alignof(uint16_t));
    const size_t bytes = std::max<size_t>(indicesAt + indexBytes, 1);
    block_ = std::make_unique<std::byte[]>(bytes);
    blockBytes_ = bytes + kHeapBlock;
    // The algorithm returns the end of what it constructed, so the count is subtracted to get back
    // to the first record.
    shapes_ = std::uninitialized_value_construct_n(reinterpret_cast<ShapeRef*>(block_.get()), levels.size()) - levels.size();
    items_ = reinterpret_cast<Item*>(block_.get() + itemsAt);
    std::uninitialized_value_construct_n(items_, itemCount);
    shapeCount_ = uint32_t(levels.size());
    itemCount_ = uint32_t(itemCount);
    auto* floats = reinterpret_cast<float*>(block_.get() + floatsAt);
    auto* indices = reinterpret_cast<uint16_t*>(block_.get() + indicesAt);

    Item* item = items_;
    for (size_t s = 0; s < levels.size(); ++s) {
        const ShapeLevelChoice& choice = levels[s];
        // A shape without a level keeps its value-constructed record, so shapes_ and levels stay
        // in step by position.
        if (choice.lod == nullptr) continue;
        shapes_[s] = ShapeRef{choice.lod->vertexBufferId, choice.buffer, choice.lod->cacheSlot, choice.level};
        ++drawnShapes_;
        for (const TessellatorBatch& batch : choice.lod->batches) {
            Item& out = *item++;
            out.shape = uint16_t(s);
            out.primitive = uint8_t(batch.primitive);
            out.vertexOffset = batch.firstVertex * kPositionBytes;
            out.firstIndex = batch.firstIndex;
            out.indexCount = batch.indexCount;
            // The colour comes from the same material a draw on its own
            // would use, so merged and separate draws paint alike.
            int32_t program = 0;
            FillMaterialPtr material = CreateBatchMaterial(batch, colors, program);
            // The item stays in the list with its ranges set but no material, so the count from
            // the first pass still holds.
            if (material == nullptr || choice.buffer == nullptr) continue;  // Skip
            SolidRange range;
            if (IsGathered(program, batch.primitive) && FindSolidRange(batch, choice.buffer, range)) {
                if (program == ProgramId::TextCanvas) {
                    out.kind = ItemKind::Solid;
                    // The colour is copied, so a solid item needs no entry in materials_.
                    std::memcpy(out.color, material->As<TextCanvasUniforms>()->color, sizeof(out.color));
                } else {
                    out.kind = ItemKind::Gradient;
                    // The pointer is taken before the move empties material. It stays valid when
                    // materials_ grows, because the vector moves the owners and not the objects.
                    out.material = material.get();
                    materialBytes_ += sizeof(FillMaterial) + kOwnerBytes + 2 * kHeapBlock;
                    materials_.push_back(std::move(material));
                }
                out.vertexCount = range.vertexCount;
                if (InlineBytes(batch, range) <= kInlineBytes) {
                    std::memcpy(floats, range.positions, range.vertexCount * kPositionBytes);
                    // Indices are rebased to the copied vertices: 40 to 43 with a low of 40 become
                    // 0 to 3.
                    for (uint32_t i = 0; i < batch.indexCount; ++i) indices[i] = uint16_t(range.indices[i] - range.low);
                    out.positions = floats;
                    out.indices = indices;
                    floats += range.vertexCount * 2;
                    indices += batch.indexCount;
                } else {
                    // These point into the kept mesh. The indices keep their mesh values while
                    // positions starts at the lowest vertex, so indexBase has to be subtracted
                    // before looking up a position.
                    out.positions = range.positions;
                    out.indices = range.indices;
                    out.indexBase = range.low;
                }
                continue;
            }
            // Reached by batches that are not gathered, and by those whose mesh is not kept or
            // does not fit their ranges.
            out.kind = ItemKind::Material;
            out.material = material.get();
            materialBytes_ += sizeof(FillMaterial) + kOwnerBytes + 2 * kHeapBlock;
            materials_.push_back(std::move(material));
        }
    }
    if (!materials_.empty()) materialBytes_ += materials_.capacity() * sizeof(materials_[0]) + kHeapBlock;
}

// Finds the shared owner behind an item's bare pointer. The search starts at next and wraps round,
// so asking in list order succeeds at the first step. After the last entry next equals the size,
// and the modulo brings it back to 0. An unknown material gives null and leaves next unchanged.
std::shared_ptr<FillMaterial> CanvasDrawList::ShareMaterial(const FillMaterial* material, size_t& next) const {
    for (size_t k = 0; k < materials_.size(); ++k) {
        const size_t i = (next + k) % materials_.size();
        if (materials_[i].get() == material) {
            next = i + 1;
            return materials_[i];
        }
    }
    return nullptr;
}

}  // namespace zavra::render
